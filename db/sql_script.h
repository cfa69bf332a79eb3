// Splitting an SQL script (such as db/schema/sqlite.sql) into statements,
// so that the database layer, which runs one statement at a time, can run it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace db {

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

// The columns that a CREATE TABLE statement defines, each by its name and
// its definition as written ("Pages TEXT DEFAULT 'classic'"); table
// constraints (PRIMARY KEY (...), UNIQUE, CHECK, FOREIGN KEY, CONSTRAINT)
// are left out. Nothing for any other statement, nor for a table whose
// name is in quotes. An upgrade adds those a
// table made by an earlier schema lacks: SQLite has no ADD COLUMN IF NOT
// EXISTS, and its schema must run as it stands in the sqlite3 shell too.
struct TableColumns {
  std::string table;
  struct Column {
    std::string name, definition;
  };
  std::vector<Column> columns;
};
std::optional<TableColumns> ColumnsOfCreateTable(const std::string& statement);

}  // namespace db
