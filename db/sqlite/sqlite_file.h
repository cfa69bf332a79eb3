// Opening the database file. The program never creates, converts or
// repairs it: a path that is not an SQLite database fails with a clear
// message before SQLite touches it, and a file that this process may not
// write is opened read-only, so that its pages are still served.
#pragma once

#include <sqlite3.h>
#include <string>
#include <sys/types.h>

namespace db::sqlite {

struct OpenedFile {
  sqlite3* db = nullptr;
  bool read_only = false;
  bool wal = false;  // the file is in WAL mode
  // The file as found at its path just before SQLite opened it: a file
  // moved over the path, or the path removed, no longer matches.
  dev_t device = 0;
  ino_t inode = 0;
};

// Opens the file at `path`; `shown_name` names it in messages. Throws
// DatabaseError when it does not exist, is not a regular file, cannot be
// read, or does not begin with the SQLite header (a 0-byte file included,
// unless `new_file` says that it was just made for a new database).
OpenedFile OpenDatabaseFile(const std::string& path, const std::string& shown_name, bool new_file = false);

// Whether `path` still names the file that `file` has open. One stat.
bool StillAtPath(const OpenedFile& file, const std::string& path);

// Percent-encodes `path` for a "file:" URI.
std::string FileUri(const std::string& path);

}  // namespace db::sqlite
