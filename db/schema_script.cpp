#include "db/schema_script.h"

#include "base/text.h"
#include "db/connection.h"
#include "db/operator_sql.h"
#include "db/query.h"

#include <optional>
#include <sstream>
#include <stdexcept>

namespace db {

namespace {

// Whether a schema's statement opens its transaction: BEGIN, or BEGIN
// TRANSACTION / WORK, with nothing else.
bool OpensTransaction(const std::string& statement) {
  std::istringstream words(statement);
  std::string first, second, more;
  words >> first >> second >> more;
  return SameText(first, "BEGIN") && more.empty() &&
         (second.empty() || SameText(second, "TRANSACTION") || SameText(second, "WORK"));
}

// After a CREATE TABLE IF NOT EXISTS, which leaves a table made by an
// earlier schema as it was: adds the columns that the schema defines and
// the table lacks, with the schema's definitions, so that the rows there
// take their defaults. What cannot be added fails as any statement does.
void AddMissingColumns(Connection& connection, Query& query, const std::string& statement) {
  const std::optional<TableColumns> table = ColumnsOfCreateTable(statement);
  const char* column_exists = OperatorSqlOf(connection).column_exists;
  if (!table || !column_exists) return;
  for (const TableColumns::Column& column : table->columns) {
    if (query.LookupSql(column_exists, {Param::Text(table->table), Param::Text(column.name)}) == "1")
      continue;
    query.SetSql("ALTER TABLE " + table->table + " ADD COLUMN " + column.definition);
    query.ExecSQL();
  }
}

}  // namespace

// Runs a schema's statements in order; a failure names the line. The
// schema holds its own transaction, which a failure rolls back. Its BEGIN
// takes the write lock at once, as korvan-db's own transactions do: an
// upgrade reads the schema before it writes, while pages go on writing.
void RunSchemaScript(Connection& connection, const std::string& schema_path,
                     const std::vector<ScriptStatement>& statements) {
  Query query(connection);
  for (const ScriptStatement& statement : statements) {
    try {
      if (OpensTransaction(statement.text)) {
        connection.BeginWrite();
        continue;
      }
      query.SetSql(statement.text);
      query.ExecSQL();
      AddMissingColumns(connection, query, statement.text);
    } catch (const std::exception& e) {
      try {
        query.SetSql("ROLLBACK");
        query.ExecSQL();
      } catch (const std::exception&) {
        // No transaction was open.
      }
      throw std::runtime_error(schema_path + ":" + std::to_string(statement.line) + ": " + e.what());
    }
  }
}

}  // namespace db
