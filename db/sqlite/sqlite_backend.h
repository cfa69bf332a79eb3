// The SQLite backend.
#pragma once

#include "db/backend.h"

#include <memory>
#include <string>

namespace db {

// Opens the SQLite file at `path` read-write (it must exist), in WAL mode,
// with a busy timeout. `shown_name` is how messages name the file.
std::unique_ptr<Backend> OpenSqliteBackend(const std::string& path, const std::string& shown_name);

// The statements' texts in SQLite's dialect.
const char* SqliteStatementText(Statement id);

}  // namespace db
