// Who holds a SQLite database's write lock, for a message that says what
// to wait for. SQLite takes its locks as POSIX record locks: the writer of
// a WAL database locks one byte of the -shm file, the writer of a database
// in rollback-journal mode a byte of the database file. Linux lists every
// such lock in /proc/locks with its process; reading the list opens none
// of the database's files, so this process's own locks on them stay as
// they are (closing any descriptor of a file would drop them all).
#pragma once

#include <string>

namespace db::sqlite {

// "process 1234 (korvan-db korvan.db import catalogue/)", or "process 1234"
// when its command line cannot be read; "" when no other process is seen
// holding the lock (it was just freed, or the system does not say).
std::string WriteLockHolder(const std::string& database_path, bool wal);

}  // namespace db::sqlite
