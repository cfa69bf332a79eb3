// Splitting an SQL script (such as db/schema/sqlite.sql) into statements,
// so that the database layer, which runs one statement at a time, can run it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvan_db {

struct ScriptStatement {
  int line = 0;  // line of the statement's first character
  std::string text;
};

// Splits at every ";" that stands outside quotes ('...', "...",
// PostgreSQL's $$...$$ and $tag$...$tag$) and comments (-- to the line
// end, /* ... */). Statements that hold nothing
// but blanks and comments are dropped. A CREATE TRIGGER runs to the ";"
// after its END, whatever ";" its body holds.
std::vector<ScriptStatement> SplitSqlScript(std::string_view script);

// The table and column of an ALTER TABLE ... ADD [COLUMN] statement,
// names as written (unquoted); nothing for any other statement. SQLite
// has no ADD COLUMN IF NOT EXISTS: an upgrade asks whether the column is
// there before it runs one.
struct AddedColumn {
  std::string table, column;
};
std::optional<AddedColumn> ColumnAddedBy(const std::string& statement);

}  // namespace korvan_db
