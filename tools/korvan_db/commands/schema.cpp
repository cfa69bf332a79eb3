// korvan-db create and upgrade: the database made from a schema, or
// brought up to it.
#include "base/text.h"
#include "db/connection.h"
#include "db/operator_sql.h"
#include "db/query.h"
#include "db/schema_script.h"
#include "db/sql_script.h"
#include "tools/korvan_db/commands/commands.h"
#include "tools/korvan_db/embedded_schema.h"
#include "tools/korvan_db/operator_connection.h"

#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <iostream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace korvan_db {

namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error(path + ": cannot be read");
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The schema that create and upgrade run: the file given, or the backend's
// own, built into the tool. Its name is what messages call it.
struct Schema {
  std::string name;
  std::vector<db::ScriptStatement> statements;
};

Schema SchemaOf(const Target& target, const Args& args) {
  if (!args.empty()) return {args[0], db::SplitSqlScript(ReadFile(args[0]))};
  const std::string name = db::OperatorSqlOf(target.settings.Get("Provider")).schema;
  for (const EmbeddedSchema& schema : EmbeddedSchemas())
    if (name == schema.path) return {name, db::SplitSqlScript(schema.text)};
  throw std::logic_error(name + " is not built into korvan-db");
}

// The tables a schema creates, by the names it gives them.
std::vector<std::string> TablesMadeBy(const std::vector<db::ScriptStatement>& statements) {
  std::vector<std::string> tables;
  for (const db::ScriptStatement& statement : statements) {
    std::istringstream words(statement.text);
    std::vector<std::string> w;
    for (std::string word; w.size() < 8 && words >> word;) w.push_back(word);
    size_t at = 0;
    if (w.size() < 3 || !SameText(w[at++], "CREATE")) continue;
    if (SameText(w[at], "UNLOGGED")) ++at;
    if (at >= w.size() || !SameText(w[at++], "TABLE")) continue;
    if (at + 2 < w.size() && SameText(w[at], "IF") && SameText(w[at + 1], "NOT") &&
        SameText(w[at + 2], "EXISTS"))
      at += 3;
    if (at >= w.size()) continue;
    std::string name = w[at].substr(0, w[at].find('('));
    if (!name.empty() && name.find_first_of(",'\"") == std::string::npos) tables.push_back(name);
  }
  return tables;
}

// On a database server the database exists before create: it refuses one
// that holds the schema's tables already, as it refuses a SQLite file that
// exists.
void RefuseExistingTables(db::Connection& connection, const Target& target,
                          const std::vector<db::ScriptStatement>& statements) {
  std::vector<std::string> tables = TablesMadeBy(statements);
  const char* existing_tables = db::OperatorSqlOf(connection).existing_tables;
  if (!existing_tables || tables.empty()) return;
  std::string names;
  for (const std::string& table : tables) names += (names.empty() ? "" : ",") + table;
  const std::string existing = db::Query(connection).LookupSql(existing_tables, {db::Param::Text(names)});
  if (!existing.empty())
    throw std::runtime_error("the database " + target.settings.Get("Initial Catalog") + " has the tables " + existing +
                             " already; upgrade brings it up to the schema, or drop them to start afresh");
}

int Create(const Target& target, const Args& args) {
  if (args.size() > 1) throw UsageError("create takes at most one schema file");
  const Schema schema = SchemaOf(target, args);
  const std::vector<db::ScriptStatement>& statements = schema.statements;

  // The program never creates a database file; for SQLite the tool makes
  // the empty file that the schema then fills.
  std::string created;
  if (SameText(target.settings.Get("Provider"), "SQLite")) {
    std::string source = target.settings.Get("Data Source");
    std::string path = !source.empty() && source[0] == '/' ? source : target.base_dir + source;
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd < 0) {
      struct stat info;
      if (stat(path.c_str(), &info) == 0) throw std::runtime_error(path + ": exists already; remove it to start afresh");
      throw std::runtime_error(path + ": cannot be created");
    }
    close(fd);
    created = path;
  }
  try {
    db::Connection connection;
    connection.SetConnectionString(target.connection_string);
    connection.OpenNew(target.base_dir);
    RefuseExistingTables(connection, target, statements);
    db::RunSchemaScript(connection, schema.name, statements);
  } catch (...) {
    if (!created.empty())
      for (const char* suffix : {"", "-wal", "-shm"}) std::remove((created + suffix).c_str());
    throw;
  }
  std::cout << "created the database from " << schema.name << " (" << statements.size() << " statements)\n";
  return 0;
}

// The schema creates only what is missing (IF NOT EXISTS, INSERT OR
// IGNORE) and fills the tables derived from others, so running it again
// brings an older database up to date.
int Upgrade(const Target& target, const Args& args) {
  if (args.size() > 1) throw UsageError("upgrade takes at most one schema file");
  const Schema schema = SchemaOf(target, args);
  db::Connection connection;
  OpenConnection(target, connection);
  db::RunSchemaScript(connection, schema.name, schema.statements);
  CloseConnection(connection);
  std::cout << "upgraded the database from " << schema.name << "\n";
  return 0;
}

}  // namespace

const Command kCreateCommand = {
    "create",
    "create [SCHEMA]",
    "create the database from SCHEMA (default: the\n"
    "backend's schema, db/schema/sqlite.sql or\n"
    "db/schema/postgresql.sql, built into the tool);\n"
    "a PostgreSQL database must exist, without the\n"
    "schema's tables",
    {},
    Create,
    nullptr,
};

const Command kUpgradeCommand = {
    "upgrade",
    "upgrade [SCHEMA]",
    "add what SCHEMA has and the database lacks (a\n"
    "database made by an earlier korvan-db), and\n"
    "keep the rest as it is",
    {},
    Upgrade,
    nullptr,
};

}  // namespace korvan_db
