// The SQLite backend.
#pragma once

#include "db/backend.h"
#include "db/connection.h"
#include "db/operator_sql.h"

#include <memory>
#include <string>

namespace db {

// Opens the SQLite database file at `path` (see db/sqlite/sqlite_file.h for
// how), with the waits and clean-up that `usage` calls for. `shown_name` is
// how messages name the file. Throws DatabaseError.
// `new_file`: the file was just made for a new database and may be empty.
std::unique_ptr<Backend> OpenSqliteBackend(const std::string& path, const std::string& shown_name, Usage usage,
                                           bool new_file = false);

// The statements' texts in SQLite's dialect.
const char* SqliteStatementText(Statement id);
// The make list for a database without the table make_published.
const char* SqliteMakeListByProbing();
// korvan-db's SQL in SQLite's dialect, and its placeholder form.
const OperatorSql& SqliteOperatorSql();

}  // namespace db
