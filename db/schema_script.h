// Running a schema script (db/schema/*.sql) on a connection: its statements
// in order, the transaction it opens taken as a writer's, and the columns
// that a newer schema gives an existing table added to it.
#pragma once

#include "db/sql_script.h"

#include <string>
#include <vector>

namespace db {

class Connection;

// Runs the statements in order. The schema holds its own transaction
// (BEGIN ... COMMIT), whose BEGIN takes the write lock at once; after each
// CREATE TABLE the columns it defines that the table lacks are added.
// Throws std::runtime_error naming `schema_path` and the failing
// statement's line, after rolling back what the script had begun.
void RunSchemaScript(Connection& connection, const std::string& schema_path,
                     const std::vector<ScriptStatement>& statements);

}  // namespace db
