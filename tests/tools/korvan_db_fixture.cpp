#include "tests/tools/korvan_db_fixture.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace korvan_db_test {

using korvan_test::PgPort;
using korvan_test::PgUser;

namespace {

// A small catalogue that imports cleanly: two makes, models, vehicles,
// sections, values in two periods, bands and adjustments.
const std::map<std::string, std::string> kGoodCatalogue = {
    {"makes.csv", "code,name\nABC,Alpha\nDEF,Delta\n"},
    {"models.csv", "Code,Name,Type_Code,Make_Code\n01,Roadster,A,ABC\n02,Hauler,B,DEF\n"},
    {"vehicles.csv",
     "QQCode,Type_Code,Make_Code,Model_Code,Name\n"
     "ABC0001,A,ABC,01,Roadster 1.6\n"
     "DEF0001,B,DEF,02,Hauler 2.2\n"},
    {"publication_sections.csv", "Publication_Code,Name\nQ,Quarterly\nB,Bulletin\nX,Internal\n"},
    {"vehicle_sections.csv", "QQCode,PublicationSection_Code\nABC0001,Q\nDEF0001,X\n"},
    {"values.csv",
     "QQCode,RegYear,Year,Month,Trade,Retail\n"
     "ABC0001,2020,2024,6,10000,12000\n"
     "ABC0001,2020,2023,6,11000,13000\n"
     "DEF0001,2020,2024,6,,\n"},
    {"mileage_bands.csv",
     "Type_Code,AgeFrom,AgeTo,Seq,Label,Lower,Upper,Exact\n"
     "A,0,9,1,LOW,1,20000,L\n"
     "A,0,9,2,AVERAGE,20001,60000,M\n"},
    {"mileage_adjustments.csv", "Exact,Percent\nL,5\nM,0\n"},
    {"condition_adjustments.csv", "Code,Percent\nPO,-15\nAV,-5\nGO,0\nVG,5\n,0\n"},
};

const char* const kTables[] = {"make", "VehicleModel", "Vehicle", "PublicationSection", "Vehicle_PublicationSection",
                               "VehicleValue", "MileageBand", "MileageAdjustment", "ConditionAdjustment", "kv_Client"};

struct BackendNamer {
  std::string operator()(const ::testing::TestParamInfo<Backend>& info) const { return NameOf(info.param); }
};

}  // namespace

std::string NameOf(Backend backend) { return backend == Backend::Sqlite ? "SQLite" : "PostgreSQL"; }

std::optional<std::string> Psql(const std::string& database, const std::string& sql) {
  std::string command = "PGOPTIONS='-c client_min_messages=warning' psql -X -q -A -t -v ON_ERROR_STOP=1 -F '\x1f' -R '\x1e' -P null=NULL -h " +
                        ShellQuoted(PgHost()) + " -p " + ShellQuoted(PgPort()) + " -U " + ShellQuoted(PgUser()) +
                        " -d " + ShellQuoted(database) + " -c " + ShellQuoted(sql) + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return std::nullopt;
  std::string out;
  char buffer[4096];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  if (pclose(pipe) != 0) {
    ADD_FAILURE() << sql << "\n" << out;
    return std::nullopt;
  }
  if (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  if (text.empty()) return parts;
  size_t from = 0;
  for (size_t at; (at = text.find(separator, from)) != std::string::npos; from = at + 1)
    parts.push_back(text.substr(from, at - from));
  parts.push_back(text.substr(from));
  return parts;
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

void ToolTest::SetUp() {
  if (postgres() && PgHost().empty()) GTEST_SKIP() << "no cluster: KORVAN_TEST_PGHOST is not set";
  char pattern[] = "/tmp/korvan-db-test-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  dir_ = pattern;
  database_ = NewDatabase("korvan");
  ToolResult created = Tool({"create"});
  ASSERT_EQ(created.exit_code, 0) << created.err;
}

void ToolTest::TearDown() {
  if (!dir_.empty()) fs::remove_all(dir_);
  for (const std::string& name : server_databases_)
    Psql("postgres", "DROP DATABASE IF EXISTS " + name + " WITH (FORCE)");
}

std::string ToolTest::NewDatabase(const std::string& name) {
  if (!postgres()) return (dir_ / (name + ".db")).string();
  static int made = 0;
  std::string server_name = "korvan_tool_" + std::to_string(getpid()) + "_" + std::to_string(++made) + "_" + name;
  if (!Psql("postgres", "CREATE DATABASE " + server_name)) return "";
  server_databases_.push_back(server_name);
  return PgLink(server_name);
}

std::string ToolTest::Unique(const std::string& table) const {
  return postgres() ? "duplicate key value violates unique constraint \"" + Lower(table) + "_pkey\""
                    : "UNIQUE constraint failed: " + table;
}

ToolResult ToolTest::Tool(std::vector<std::string> command) const {
  command.insert(command.begin(), db());
  return Run(command);
}

ToolResult ToolTest::Run(const std::vector<std::string>& args) const {
  ToolRun run = RunKorvanDbCommand(ShellWords(args), ToolStreams::Apart);
  return {run.status, run.output, run.err};
}

fs::path ToolTest::Catalogue(const std::string& name, const std::map<std::string, std::string>& changes) const {
  fs::path folder = dir_ / name;
  std::map<std::string, std::string> files = kGoodCatalogue;
  for (const auto& [file, content] : changes) files[file] = content;
  for (const auto& [file, content] : files)
    if (!content.empty()) WriteFileBytes(folder / file, content);
  return folder;
}

std::optional<std::vector<std::string>> ToolTest::Query(const std::string& sql, const std::string& database) const {
  if (postgres()) {
    std::string name = database.substr(database.find("Initial Catalog=") + 16);
    std::optional<std::string> out = Psql(name.substr(0, name.find(';')), sql);
    if (!out) return std::nullopt;
    return Split(*out, '\x1e');
  }
  sqlite3* handle = nullptr;
  std::optional<std::vector<std::string>> rows;
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_open_v2(database.c_str(), &handle, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
      sqlite3_prepare_v2(handle, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK) {
    rows.emplace();
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
      std::string row;
      for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
        const unsigned char* text = sqlite3_column_text(stmt, c);
        row += (c ? "\x1f" : "") + (text ? std::string(reinterpret_cast<const char*>(text)) : std::string("NULL"));
      }
      rows->push_back(row);
    }
    if (rc != SQLITE_DONE) rows.reset();
  }
  sqlite3_finalize(stmt);
  sqlite3_close(handle);
  return rows;
}

std::string ToolTest::Rows(const std::string& sql, const std::string& database) const {
  auto rows = Query(sql, database.empty() ? db() : database);
  if (!rows) return "<error>";
  std::string joined;
  for (const std::string& row : *rows) joined += (joined.empty() ? "" : "|") + row;
  std::replace(joined.begin(), joined.end(), '\x1f', '|');
  return joined;
}

std::string ToolTest::Value(const std::string& sql) const {
  auto rows = Query(sql, db());
  if (!rows) return "<error>";
  if (rows->empty()) return "";
  std::string first = rows->front();
  first = first.substr(0, first.find('\x1f'));
  return first == "NULL" ? "" : first;
}

std::string ToolTest::Dump() const {
  std::vector<std::string> lines;
  for (const char* table : kTables) {
    auto rows = Query(std::string("SELECT * FROM ") + table, db());
    EXPECT_TRUE(rows) << table;
    if (rows)
      for (std::string row : *rows) {
        std::replace(row.begin(), row.end(), '\x1f', '|');
        lines.push_back(std::string(table) + "|" + row);
      }
  }
  std::sort(lines.begin(), lines.end());
  std::string dump;
  for (const std::string& line : lines) dump += line + "\n";
  return dump;
}

std::string ToolTest::Schema() const {
  const char* sql =
      postgres()
          ? "SELECT 'index|' || indexname || '|' || tablename || '|' || indexdef FROM pg_indexes "
            "WHERE schemaname = current_schema() UNION ALL "
            "SELECT 'table|' || tablename FROM pg_tables WHERE schemaname = current_schema() UNION ALL "
            "SELECT 'trigger|' || tgname || '|' || tgrelid::regclass || '|' || pg_get_triggerdef(oid) "
            "FROM pg_trigger WHERE NOT tgisinternal ORDER BY 1"
          : "SELECT type || '|' || name || '|' || tbl_name || '|' || coalesce(sql, 'NULL') "
            "FROM sqlite_master ORDER BY type, name";
  std::string schema;
  auto rows = Query(sql, db());
  EXPECT_TRUE(rows);
  if (rows)
    for (const std::string& row : *rows) schema += row + "\n";
  return schema;
}

INSTANTIATE_TEST_SUITE_P(Backends, KorvanDbTest, ::testing::Values(Backend::Sqlite, Backend::Postgres), BackendNamer());

}  // namespace korvan_db_test
