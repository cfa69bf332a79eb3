// What the pages need of a database is declared once (db/database_needs.h)
// and korvan-db check holds a site to it. These tests hold the statements
// to the declaration: every table and column that a named statement or a
// procedure body of the pages reads or writes must be declared, so that a
// statement added tomorrow cannot read what no check looks for.
#include "db/database_needs.h"
#include "db/published_sections.h"
#include "db/sqlite/sqlite_backend.h"
#include "db/statements.h"
#include "wizard/client_columns.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sqlite3.h>
#include <sstream>
#include <string>
#include <vector>

namespace korvan_test {
namespace {

std::string FileText(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::set<std::string> Words(const char* list) {
  std::set<std::string> words;
  std::istringstream in(list);
  for (std::string word; std::getline(in, word, ',');) {
    word.erase(0, word.find_first_not_of(' '));
    words.insert(word);
  }
  return words;
}

// The columns declared for each table: those read, and those written.
std::map<std::string, std::set<std::string>> DeclaredColumns() {
  std::map<std::string, std::set<std::string>> declared;
  for (const db::TableUse& use : db::kTablesThePagesUse) {
    declared[use.table] = Words(use.columns);
    std::istringstream writes(use.writes);
    for (std::string write; std::getline(writes, write, ';');) {
      write.erase(0, write.find_first_not_of(' '));
      for (const std::string& column : Words(write.substr(write.find(' ') + 1).c_str()))
        declared[use.table].insert(column);
    }
  }
  for (const char* column : db::kClientColumnsAddedLater) declared["kv_Client"].insert(column);
  return declared;
}

// The tables and columns a statement touches, as SQLite's authorizer
// reports them when the statement is prepared, the triggers it fires
// among them: "table.column" for a column read or updated, "table" for a
// row inserted or deleted.
class Touches {
 public:
  Touches() {
    EXPECT_EQ(sqlite3_open(":memory:", &db_), SQLITE_OK);
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(db_, FileText(KORVAN_SCHEMA_SQL).c_str(), nullptr, nullptr, &error), SQLITE_OK)
        << (error ? error : "");
    sqlite3_free(error);
  }
  ~Touches() { sqlite3_close(db_); }

  std::set<std::string> Of(const std::string& sql) {
    touched_.clear();
    sqlite3_set_authorizer(db_, &Touches::Record, this);
    sqlite3_stmt* stmt = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr), SQLITE_OK)
        << sqlite3_errmsg(db_) << "\n" << sql;
    sqlite3_finalize(stmt);
    sqlite3_set_authorizer(db_, nullptr, nullptr);
    return touched_;
  }

  std::string ProcedureBody(const std::string& name) {
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db_, "SELECT body FROM kv_procedure WHERE name = ?1", -1, &stmt, nullptr);
    sqlite3_bind_text(stmt, 1, name.c_str(), -1, SQLITE_TRANSIENT);
    std::string body;
    if (sqlite3_step(stmt) == SQLITE_ROW) body = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
    sqlite3_finalize(stmt);
    return body;
  }

 private:
  static int Record(void* self, int action, const char* a, const char* b, const char* database, const char*) {
    auto& touched = static_cast<Touches*>(self)->touched_;
    const bool main = database && std::string(database) == "main";
    if (!main || !a || std::string(a).rfind("sqlite_", 0) == 0) return SQLITE_OK;
    if ((action == SQLITE_READ || action == SQLITE_UPDATE) && b && *b) touched.insert(std::string(a) + "." + b);
    if (action == SQLITE_INSERT || action == SQLITE_DELETE) touched.insert(a);
    return SQLITE_OK;
  }
  sqlite3* db_ = nullptr;
  std::set<std::string> touched_;
};

// A touch that the declaration does not cover, or "". A procedure's body
// may also touch the tables kept by the procedures themselves.
std::string Undeclared(const std::map<std::string, std::set<std::string>>& declared, const std::string& touch,
                       bool in_procedure = false) {
  const size_t dot = touch.find('.');
  if (in_procedure)
    for (const char* kept : db::kTablesOfTheProcedures)
      if (touch.substr(0, dot) == kept) return "";
  const auto table = declared.find(touch.substr(0, dot));
  if (table == declared.end()) return touch;
  if (dot != std::string::npos && !table->second.count(touch.substr(dot + 1))) return touch;
  return "";
}

TEST(DatabaseNeeds, EveryNamedStatementTouchesOnlyWhatIsDeclared) {
  Touches touches;
  const auto declared = DeclaredColumns();
  std::vector<std::pair<std::string, std::string>> statements;
  for (int id = 0; id <= static_cast<int>(db::kLastStatement); ++id)
    statements.push_back({"statement " + std::to_string(id), db::SqliteStatementText(static_cast<db::Statement>(id))});
  statements.push_back({"the make list by probing", db::SqliteMakeListByProbing()});
  for (const auto& [name, sql] : statements) {
    const std::set<std::string> touched = touches.Of(sql);
    EXPECT_FALSE(touched.empty()) << name;
    for (const std::string& touch : touched) EXPECT_EQ(Undeclared(declared, touch), "") << name << ": " << sql;
  }
}

TEST(DatabaseNeeds, EveryProcedureBodyTouchesOnlyWhatIsDeclared) {
  Touches touches;
  const auto declared = DeclaredColumns();
  std::vector<std::string> procedures(std::begin(db::kPageProcedures), std::end(db::kPageProcedures));
  procedures.insert(procedures.end(), std::begin(db::kApiProcedures), std::end(db::kApiProcedures));
  procedures.push_back(db::kApiCounter);
  for (const std::string& procedure : procedures) {
    const std::string body = touches.ProcedureBody(procedure);
    ASSERT_FALSE(body.empty()) << procedure << " is not in the schema";
    for (const std::string& touch : touches.Of(body))
      EXPECT_EQ(Undeclared(declared, touch, true), "") << procedure << ": " << body;
  }
}

// db/ stands below the wizard's core, so its declaration of the client's
// row cannot be made from the client columns' table: it is held to it
// here, column by column and in the table's order.
TEST(DatabaseNeeds, TheClientRowIsDeclaredAsTheClientColumnsHaveIt) {
  std::vector<std::string> every_database, added_later;
  std::string counted;
  for (const wizard::ClientColumn& column : wizard::kClientColumns) {
    (column.presence == wizard::Presence::Always ? every_database : added_later).push_back(column.name);
    if (column.kind == wizard::ColumnKind::Counter)
      counted += (counted.empty() ? "UPDATE " : ", ") + std::string(column.name);
  }
  const db::TableUse* client = nullptr;
  for (const db::TableUse& use : db::kTablesThePagesUse)
    if (std::string(use.table) == "kv_Client") client = &use;
  ASSERT_TRUE(client);
  std::vector<std::string> declared;
  std::istringstream columns(client->columns);
  for (std::string column; std::getline(columns, column, ',');)
    declared.push_back(column.substr(column.find_first_not_of(' ')));
  EXPECT_EQ(declared, every_database);
  EXPECT_EQ(client->writes, counted);
  EXPECT_EQ(std::vector<std::string>(std::begin(db::kClientColumnsAddedLater), std::end(db::kClientColumnsAddedLater)),
            added_later);
}

// The schemas spell the published sections in their upkeep of the
// published makes, as scripts cannot include the statements' text.
TEST(DatabaseNeeds, TheSchemasSpellThePublishedSectionsAsTheStatementsDo) {
  for (const char* schema : {KORVAN_SCHEMA_SQL, KORVAN_POSTGRES_SCHEMA_SQL})
    EXPECT_NE(FileText(schema).find(KORVAN_PUBLISHED_SECTIONS), std::string::npos) << schema;
}

}  // namespace
}  // namespace korvan_test
