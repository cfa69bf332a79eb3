#include "db/sqlite/write_lock_holder.h"

#include <fstream>
#include <iterator>
#include <sstream>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace db::sqlite {

namespace {

// SQLite's lock bytes (os_unix.c): the WAL write lock is the first of the
// -shm file's lock bytes, which begin at 120; in rollback-journal mode a
// writer holds the RESERVED byte, just after the PENDING byte at 1 GiB.
constexpr unsigned long long kWalWriteByte = 120;
constexpr unsigned long long kReservedByte = 0x40000001;

// A file as /proc/locks names it: MAJOR:MINOR:INODE, the device numbers
// in hexadecimal.
struct FileId {
  unsigned long long major = 0, minor = 0, inode = 0;
  bool operator==(const FileId& other) const {
    return major == other.major && minor == other.minor && inode == other.inode;
  }
};

bool IdOf(const std::string& path, FileId& id) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0) return false;
  id = {major(info.st_dev), minor(info.st_dev), info.st_ino};
  return true;
}

bool ParseId(const std::string& text, FileId& id) {
  char colon1 = 0, colon2 = 0;
  std::istringstream in(text);
  in >> std::hex >> id.major >> colon1 >> id.minor >> colon2 >> std::dec >> id.inode;
  return in && colon1 == ':' && colon2 == ':';
}

std::string CommandLine(long pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  while (!text.empty() && text.back() == '\0') text.pop_back();
  for (char& c : text)
    if (c == '\0') c = ' ';
  return text;
}

// The process that holds a write lock over `byte` of the file `id`, or 0.
// A line reads "1: POSIX  ADVISORY  WRITE 1234 08:02:131 120 120"; a
// waiter's line has "->" after its number, and is no holder.
long HolderOf(const FileId& id, unsigned long long byte) {
  std::ifstream locks("/proc/locks");
  for (std::string line; std::getline(locks, line);) {
    std::istringstream fields(line);
    std::string number, kind, advisory, mode, file, start, end;
    long pid = 0;
    if (!(fields >> number >> kind >> advisory >> mode >> pid >> file >> start >> end)) continue;
    FileId locked;
    if (kind != "POSIX" || mode != "WRITE" || pid == getpid() || !ParseId(file, locked) || !(locked == id)) continue;
    if (std::stoull(start) <= byte && (end == "EOF" || byte <= std::stoull(end))) return pid;
  }
  return 0;
}

}  // namespace

std::string WriteLockHolder(const std::string& database_path, bool wal) {
  FileId id;
  if (!IdOf(wal ? database_path + "-shm" : database_path, id)) return "";
  const long pid = HolderOf(id, wal ? kWalWriteByte : kReservedByte);
  if (pid == 0) return "";
  const std::string command = CommandLine(pid);
  return "process " + std::to_string(pid) + (command.empty() ? "" : " (" + command + ")");
}

}  // namespace db::sqlite
