// The SQL script splitter (db/sql_script.h), by tables of scripts: the
// statements it gives, each with the line it begins on, as the schema
// runner and korvan-db run them; and the columns that an upgrade reads
// from a schema's CREATE TABLE.
#include "db/sql_script.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Statements as one text, "LINE: TEXT" each, the text escaped as gtest
// prints a string.
std::string Shown(const std::vector<db::ScriptStatement>& statements) {
  std::string shown;
  for (const db::ScriptStatement& statement : statements)
    shown += std::to_string(statement.line) + ": " + ::testing::PrintToString(statement.text) + "\n";
  return shown;
}

TEST(SplitSqlScript, EndsAStatementAtEachSemicolonOutsideQuotesAndComments) {
  const struct {
    const char* name;
    std::string script;
    std::vector<db::ScriptStatement> statements;
  } cases[] = {
      {"one a line", "CREATE TABLE a (x);\nCREATE TABLE b (y);\n", {{1, "CREATE TABLE a (x)"}, {2, "CREATE TABLE b (y)"}}},
      {"the last without a semicolon", "SELECT 1;\nSELECT 2", {{1, "SELECT 1"}, {2, "SELECT 2"}}},
      {"blanks before the semicolon stay", "SELECT 1 ;", {{1, "SELECT 1 "}}},
      {"nothing but blanks and comments", " ;;\n-- only a comment\n;/* and; another */;\n", {}},
      {"an empty script", "", {}},
      {"single quotes", "INSERT INTO t VALUES ('a;b', 'c');", {{1, "INSERT INTO t VALUES ('a;b', 'c')"}}},
      {"double quotes", "CREATE TABLE \"b;c\" (y);", {{1, "CREATE TABLE \"b;c\" (y)"}}},
      {"a doubled quote stays inside", "SELECT 'it''s; fine', \"a\"\"; b\";",
       {{1, "SELECT 'it''s; fine', \"a\"\"; b\""}}},
      {"dashes inside quotes are no comment", "SELECT '-- not; a comment', 2;",
       {{1, "SELECT '-- not; a comment', 2"}}},
      {"a line comment with a semicolon", "SELECT 1 -- not; the end\n, 2;", {{1, "SELECT 1 \n, 2"}}},
      {"a block comment with a semicolon", "SELECT /* not; the end */ 1;", {{1, "SELECT  1"}}},
      {"a comment before the statement is left out", "-- about t;\nCREATE TABLE t (x);",
       {{2, "CREATE TABLE t (x)"}}},
      {"an unclosed quote runs to the end", "SELECT 'a; b", {{1, "SELECT 'a; b"}}},
      {"$$ quotes", "CREATE FUNCTION f() RETURNS int LANGUAGE sql AS $$ SELECT 1; $$;\nSELECT f();",
       {{1, "CREATE FUNCTION f() RETURNS int LANGUAGE sql AS $$ SELECT 1; $$"}, {2, "SELECT f()"}}},
      {"$tag$ quotes around $$ and quotes", "DO $body$ BEGIN PERFORM $$;$$; RAISE NOTICE '; '''; END $body$; SELECT 1;",
       {{1, "DO $body$ BEGIN PERFORM $$;$$; RAISE NOTICE '; '''; END $body$"}, {1, "SELECT 1"}}},
      {"a dollar quote closes only on its own tag", "SELECT $a$ x $b$; $a$; SELECT 2;",
       {{1, "SELECT $a$ x $b$; $a$"}, {1, "SELECT 2"}}},
      {"comment marks inside a dollar quote", "SELECT $$ -- ; /* ; $$, 2;", {{1, "SELECT $$ -- ; /* ; $$, 2"}}},
      {"$1 is a placeholder, not a quote", "SELECT $1; SELECT $2;", {{1, "SELECT $1"}, {1, "SELECT $2"}}},
      {"no tag begins with a digit", "SELECT $1$; SELECT $1$;", {{1, "SELECT $1$"}, {1, "SELECT $1$"}}},
      {"a $ inside a name is not a quote", "SELECT a$b$c; SELECT 2;", {{1, "SELECT a$b$c"}, {1, "SELECT 2"}}},
      {"an unclosed dollar quote runs to the end", "SELECT $$ a; b", {{1, "SELECT $$ a; b"}}},
  };
  for (const auto& c : cases) EXPECT_EQ(Shown(db::SplitSqlScript(c.script)), Shown(c.statements)) << c.name;
}

// A trigger's body holds statements of its own: the trigger ends at the
// ";" after the END that closes its BEGIN.
TEST(SplitSqlScript, RunsACreateTriggerToTheSemicolonAfterItsEnd) {
  const struct {
    const char* name;
    std::string script;
    std::vector<db::ScriptStatement> statements;
  } cases[] = {
      {"two statements in the body",
       "CREATE TRIGGER t AFTER INSERT ON a BEGIN\n  INSERT INTO b VALUES (1);\n  DELETE FROM c;\nEND;\nSELECT 1;",
       {{1, "CREATE TRIGGER t AFTER INSERT ON a BEGIN\n  INSERT INTO b VALUES (1);\n  DELETE FROM c;\nEND"},
        {5, "SELECT 1"}}},
      {"a CASE ... END inside it",
       "CREATE TRIGGER t AFTER INSERT ON a BEGIN INSERT INTO b VALUES (CASE WHEN new.x > 1 THEN 'big' ELSE 'small' END); "
       "END; SELECT 2;",
       {{1, "CREATE TRIGGER t AFTER INSERT ON a BEGIN INSERT INTO b VALUES (CASE WHEN new.x > 1 THEN 'big' ELSE "
            "'small' END); END"},
        {1, "SELECT 2"}}},
      {"END inside a quoted text",
       "CREATE TRIGGER t AFTER INSERT ON a BEGIN INSERT INTO log VALUES ('big; END'); END;\nSELECT 3;",
       {{1, "CREATE TRIGGER t AFTER INSERT ON a BEGIN INSERT INTO log VALUES ('big; END'); END"}, {2, "SELECT 3"}}},
      {"a temporary trigger, in small letters",
       "create temp trigger t after delete on a begin delete from b; end; select 4;",
       {{1, "create temp trigger t after delete on a begin delete from b; end"}, {1, "select 4"}}},
      {"IF NOT EXISTS and a WHEN clause",
       "CREATE TRIGGER IF NOT EXISTS t AFTER UPDATE OF n ON a WHEN NEW.n > OLD.n BEGIN UPDATE b SET m = 1; END;",
       {{1, "CREATE TRIGGER IF NOT EXISTS t AFTER UPDATE OF n ON a WHEN NEW.n > OLD.n BEGIN UPDATE b SET m = 1; END"}}},
      {"PostgreSQL's trigger runs a function and has no body",
       "CREATE TRIGGER t AFTER INSERT ON a FOR EACH ROW EXECUTE FUNCTION f(); SELECT 5;",
       {{1, "CREATE TRIGGER t AFTER INSERT ON a FOR EACH ROW EXECUTE FUNCTION f()"}, {1, "SELECT 5"}}},
      {"BEGIN of a transaction is no trigger", "BEGIN; SELECT 6; COMMIT;",
       {{1, "BEGIN"}, {1, "SELECT 6"}, {1, "COMMIT"}}},
      {"a table named trigger_log", "CREATE TABLE trigger_log (x); SELECT 7;",
       {{1, "CREATE TABLE trigger_log (x)"}, {1, "SELECT 7"}}},
  };
  for (const auto& c : cases) EXPECT_EQ(Shown(db::SplitSqlScript(c.script)), Shown(c.statements)) << c.name;
}

// A statement's line is the line of its first character, however many
// lines the text, the comments and the blanks before it took.
TEST(SplitSqlScript, GivesEachStatementTheLineItBeginsOn) {
  const struct {
    const char* name;
    std::string script;
    std::vector<int> lines;
  } cases[] = {
      {"blank lines before", "\n\n  SELECT 1;", {3}},
      {"CR LF line ends", "\r\n\r\nSELECT 1;\r\nSELECT 2;\r\n", {3, 4}},
      {"after a statement over lines", "CREATE TABLE a (\n  x,\n  y\n);\nSELECT 1;", {1, 5}},
      {"after line comments", "-- one\n-- two\nSELECT 1; -- three\nSELECT 2;", {3, 4}},
      {"after a block comment over lines", "/* one;\ntwo;\nthree */ SELECT 1;\nSELECT 2;", {3, 4}},
      {"after a comment inside a statement", "SELECT /* a\nb */ 1;\nSELECT 2;", {1, 3}},
      {"after a quoted text over lines", "INSERT INTO t VALUES ('a\nb\nc');\nSELECT 2;", {1, 4}},
      {"after a dollar-quoted body over lines", "CREATE FUNCTION f() AS $body$\nBEGIN\nEND\n$body$;\n\nSELECT 2;", {1, 6}},
      {"after a trigger over lines", "CREATE TRIGGER t AFTER INSERT ON a BEGIN\nDELETE FROM b;\nEND;\nSELECT 2;", {1, 4}},
      {"two on one line, the next below", "SELECT 1; SELECT 2;\nSELECT 3;", {1, 1, 2}},
  };
  for (const auto& c : cases) {
    std::vector<int> lines;
    for (const db::ScriptStatement& statement : db::SplitSqlScript(c.script)) lines.push_back(statement.line);
    EXPECT_EQ(lines, c.lines) << c.name << "\n" << Shown(db::SplitSqlScript(c.script));
  }
}

TEST(ColumnsOfCreateTable, GivesEachColumnsNameAndDefinitionAndLeavesConstraintsOut) {
  const struct {
    const char* statement;
    const char* table;  // nullptr: no table made
    std::vector<std::pair<std::string, std::string>> columns;
  } cases[] = {
      {"CREATE TABLE IF NOT EXISTS kv_Client (\n  ID INTEGER PRIMARY KEY,\n  Pages TEXT DEFAULT 'a, (b)',\n"
       "  FrameAncestors TEXT\n)",
       "kv_Client",
       {{"ID", "ID INTEGER PRIMARY KEY"}, {"Pages", "Pages TEXT DEFAULT 'a, (b)'"}, {"FrameAncestors", "FrameAncestors TEXT"}}},
      {"create table kv_HitDay (ClientID INTEGER NOT NULL, Day TEXT, PRIMARY KEY (ClientID, Day)) WITHOUT ROWID",
       "kv_HitDay",
       {{"ClientID", "ClientID INTEGER NOT NULL"}, {"Day", "Day TEXT"}}},
      {"CREATE UNLOGGED TABLE t (Name text COLLATE \"C\", Amount numeric(10, 2), CONSTRAINT c CHECK (Amount > 0), "
       "UNIQUE (Name), FOREIGN KEY (Name) REFERENCES u (Name))",
       "t",
       {{"Name", "Name text COLLATE \"C\""}, {"Amount", "Amount numeric(10, 2)"}}},
      {"CREATE TABLE t (\"Quoted Name\" TEXT)", "t", {{"Quoted Name", "\"Quoted Name\" TEXT"}}},
      {"CREATE INDEX IF NOT EXISTS kv_Client_by_name ON kv_Client (Name)", nullptr, {}},
      {"CREATE TRIGGER t AFTER INSERT ON a BEGIN INSERT INTO b VALUES (1); END", nullptr, {}},
      {"ALTER TABLE kv_Client ADD COLUMN Pages TEXT", nullptr, {}},
      {"CREATE TABLE t AS SELECT 1", nullptr, {}},
      {"CREATE TABLE 'b;c' (y)", nullptr, {}},
      {"CREATE TABLE \"b c\" (y text)", nullptr, {}},
  };
  for (const auto& c : cases) {
    const std::optional<db::TableColumns> made = db::ColumnsOfCreateTable(c.statement);
    if (!c.table) {
      EXPECT_FALSE(made) << c.statement;
      continue;
    }
    ASSERT_TRUE(made) << c.statement;
    EXPECT_EQ(made->table, c.table) << c.statement;
    std::vector<std::pair<std::string, std::string>> columns;
    for (const auto& column : made->columns) columns.emplace_back(column.name, column.definition);
    EXPECT_EQ(columns, c.columns) << c.statement;
  }
}

}  // namespace
