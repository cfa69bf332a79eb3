#include "db/sqlite/sqlite_file.h"

#include "base/errors.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace db::sqlite {

namespace {

// Settings of the library itself, made once before the first connection.
// A process of korvan lives for one request, so what SQLite does for
// long-lived programs costs more than it saves here.
void ConfigureLibrary() {
  static const bool configured = [] {
    // Without the statistics of memory use, an allocation takes no lock;
    // and a connection, only ever used by one thread at a time, takes none
    // on each call (a list of ten thousand makes makes forty thousand).
    sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    sqlite3_config(SQLITE_CONFIG_MULTITHREAD);
    // No page cache slots laid out in advance: a request reads a few dozen
    // pages, and setting up the default twenty touches as many fresh
    // memory pages, each a page fault.
    sqlite3_config(SQLITE_CONFIG_PAGECACHE, nullptr, 0, 0);
    return true;
  }();
  (void)configured;
}

constexpr char kHeader[] = "SQLite format 3";  // and its NUL: 16 bytes

struct Header {
  bool valid = false;
  bool wal = false;
};

std::string Quoted(const std::string& name) { return "'" + name + "'"; }

// A database file that cannot be opened is, for the program, a database it
// cannot reach.
DatabaseError OpenError(const std::string& message) {
  return DatabaseError(message, DatabaseError::Category::Connection);
}

// Reads the first 100 bytes, the database header.
Header ReadHeader(const std::string& path, const std::string& shown_name) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0)
    throw OpenError("Cannot open the SQLite database " + Quoted(shown_name) + ": " + std::strerror(errno));
  unsigned char bytes[100];
  ssize_t got = pread(fd, bytes, sizeof bytes, 0);
  close(fd);
  Header header;
  header.valid = got == static_cast<ssize_t>(sizeof bytes) && std::memcmp(bytes, kHeader, sizeof kHeader) == 0;
  // The file format's read and write versions are 2 in WAL mode.
  header.wal = header.valid && bytes[18] == 2 && bytes[19] == 2;
  return header;
}

bool Exists(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0;
}

bool IsEmptyOrMissing(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) != 0 || info.st_size == 0;
}

bool MayWrite(const std::string& path) { return faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0; }

std::string FolderOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

std::string FileUri(const std::string& path) {
  static const char* const kHex = "0123456789ABCDEF";
  std::string uri = "file:";
  for (unsigned char c : path) {
    if (c == '%' || c == '?' || c == '#' || c <= 32 || c >= 127) {
      uri += '%';
      uri += kHex[c >> 4];
      uri += kHex[c & 15];
    } else {
      uri += static_cast<char>(c);
    }
  }
  return uri;
}

bool StillAtPath(const OpenedFile& file, const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && info.st_dev == file.device && info.st_ino == file.inode;
}

OpenedFile OpenDatabaseFile(const std::string& path, const std::string& shown_name, bool new_file) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0) {
    if (errno == ENOENT || errno == ENOTDIR)
      throw OpenError("The SQLite database " + Quoted(shown_name) + " does not exist");
    throw OpenError("Cannot open the SQLite database " + Quoted(shown_name) + ": " + std::strerror(errno));
  }
  if (!S_ISREG(info.st_mode)) throw OpenError("The SQLite database " + Quoted(shown_name) + " is not a file");
  // SQLite would take a 0-byte file for an empty database, and write one.
  Header header = ReadHeader(path, shown_name);
  if (!header.valid && !(new_file && info.st_size == 0))
    throw OpenError("The SQLite database " + Quoted(shown_name) + " is not a SQLite database file");

  OpenedFile opened;
  // Taken before the open: should the path change in between, the file
  // open is not the one remembered, and the next check opens it afresh.
  opened.device = info.st_dev;
  opened.inode = info.st_ino;
  opened.wal = header.wal;
  opened.read_only = !MayWrite(path);
  std::string name = path;
  int flags = opened.read_only ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE;
  // A WAL database needs its -shm file. When there is none and none can be
  // made, the file itself is the whole database as long as no -wal file
  // holds changes: it is read as unchanging, and never written.
  if (header.wal && !Exists(path + "-shm") && !MayWrite(FolderOf(path))) {
    if (!IsEmptyOrMissing(path + "-wal"))
      throw OpenError("The SQLite database " + Quoted(shown_name) +
                          " cannot be read: it is in WAL mode, its -shm file is missing and its folder is not "
                          "writable");
    name = FileUri(path) + "?mode=ro&immutable=1";
    flags = SQLITE_OPEN_READONLY | SQLITE_OPEN_URI;
    opened.read_only = true;
  }
  ConfigureLibrary();
  if (sqlite3_open_v2(name.c_str(), &opened.db, flags, nullptr) != SQLITE_OK) {
    std::string message = opened.db ? sqlite3_errmsg(opened.db) : "out of memory";
    sqlite3_close_v2(opened.db);
    throw OpenError("Cannot open the SQLite database " + Quoted(shown_name) + ": " + message);
  }
  return opened;
}

}  // namespace db::sqlite
