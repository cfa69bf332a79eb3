// korvan-db as an operator runs it: the tool's process on a real SQLite
// file, its output and exit code, and the rows it leaves behind.
#include "db/sqlite/write_lock_holder.h"
#include "tests/support/test_cluster.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <pwd.h>
#include <regex>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using namespace std::string_literals;

namespace {

struct ToolResult {
  int exit_code = -1;
  std::string out, err;
};

std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void Spit(const fs::path& path, const std::string& content) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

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

enum class Backend { Sqlite, Postgres };

std::string NameOf(Backend backend) { return backend == Backend::Sqlite ? "SQLite" : "PostgreSQL"; }

// "<case>_<backend>": the name of a row of a table test run on both backends.
template <typename Case>
std::string CaseOnBackendName(const ::testing::TestParamInfo<std::tuple<Backend, Case>>& param_info) {
  return std::string(std::get<1>(param_info.param).name) + "_" + NameOf(std::get<0>(param_info.param));
}

using korvan_test::PgHost;
using korvan_test::PgLink;
using korvan_test::PgPort;
using korvan_test::PgUser;
using korvan_test::ShellQuoted;

// psql on a database of the cluster: its output, or nullopt when it fails.
// Fields are separated by \x1f and rows by \x1e, so that a value's line
// breaks stay inside it. Notices are left out.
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

const char* const kTables[] = {"make", "VehicleModel", "Vehicle", "PublicationSection", "Vehicle_PublicationSection",
                               "VehicleValue", "MileageBand", "MileageAdjustment", "ConditionAdjustment", "kv_Client"};

// korvan-db run on a database of its own: a SQLite file in a folder of the
// test's, or a database made for the test on the cluster (and dropped
// after it), reached by a connection line.
class ToolTest : public ::testing::Test {
 protected:
  explicit ToolTest(Backend backend) : backend_(backend) {}

  void SetUp() override {
    if (postgres() && PgHost().empty()) GTEST_SKIP() << "no cluster: KORVAN_TEST_PGHOST is not set";
    char pattern[] = "/tmp/korvan-db-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    database_ = NewDatabase("korvan");
    ToolResult created = Tool({"create"});
    ASSERT_EQ(created.exit_code, 0) << created.err;
  }
  void TearDown() override {
    if (!dir_.empty()) fs::remove_all(dir_);
    for (const std::string& name : server_databases_)
      Psql("postgres", "DROP DATABASE IF EXISTS " + name + " WITH (FORCE)");
  }

  bool postgres() const { return backend_ == Backend::Postgres; }

  // The test's database, as korvan-db's first argument.
  const std::string& db() const { return database_; }

  // Another database, empty (for SQLite, a file not there yet).
  std::string NewDatabase(const std::string& name) {
    if (!postgres()) return (dir_ / (name + ".db")).string();
    static int made = 0;
    std::string server_name = "korvan_tool_" + std::to_string(getpid()) + "_" + std::to_string(++made) + "_" + name;
    if (!Psql("postgres", "CREATE DATABASE " + server_name)) return "";
    server_databases_.push_back(server_name);
    return PgLink(server_name);
  }

  // The text each backend gives when a row repeats a key of `table`.
  std::string Unique(const std::string& table) const {
    return postgres() ? "duplicate key value violates unique constraint \"" + Lower(table) + "_pkey\""
                      : "UNIQUE constraint failed: " + table;
  }

  // Runs korvan-db on the test's database with the given command.
  ToolResult Tool(std::vector<std::string> command) const {
    command.insert(command.begin(), db());
    return Run(command);
  }

  ToolResult Run(const std::vector<std::string>& args) const {
    fs::path out = dir_ / "stdout", err = dir_ / "stderr";
    pid_t pid = fork();
    if (pid == 0) {
      if (!freopen(out.c_str(), "w", stdout) || !freopen(err.c_str(), "w", stderr)) _exit(127);
      std::vector<char*> argv{const_cast<char*>(KORVAN_DB_TOOL)};
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(KORVAN_DB_TOOL, argv.data());
      _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, Slurp(out), Slurp(err)};
  }

  // Writes a catalogue folder: the good files, with some replaced or
  // (for an empty content) left out.
  fs::path Catalogue(const std::string& name, const std::map<std::string, std::string>& changes = {}) const {
    fs::path folder = dir_ / name;
    std::map<std::string, std::string> files = kGoodCatalogue;
    for (const auto& [file, content] : changes) files[file] = content;
    for (const auto& [file, content] : files)
      if (!content.empty()) Spit(folder / file, content);
    return folder;
  }

  // Each row of a query's result, its fields joined by \x1f, NULL for a
  // null; nullopt when the query fails. `database` is one of db() and
  // NewDatabase()'s.
  std::optional<std::vector<std::string>> Query(const std::string& sql, const std::string& database) const {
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

  // The rows of a query, joined by "|"; "<error>" when it fails.
  std::string Rows(const std::string& sql, const std::string& database = "") const {
    auto rows = Query(sql, database.empty() ? db() : database);
    if (!rows) return "<error>";
    std::string joined;
    for (const std::string& row : *rows) joined += (joined.empty() ? "" : "|") + row;
    std::replace(joined.begin(), joined.end(), '\x1f', '|');
    return joined;
  }

  // The first value of a query's result ("" when it has no row, also for
  // a statement that gives none); "<error>" when it fails.
  std::string Value(const std::string& sql) const {
    auto rows = Query(sql, db());
    if (!rows) return "<error>";
    if (rows->empty()) return "";
    std::string first = rows->front();
    first = first.substr(0, first.find('\x1f'));
    return first == "NULL" ? "" : first;
  }

  // Every row of the catalogue and client tables, one line each, so that
  // one comparison tells whether anything changed.
  std::string Dump() const {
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

  // The tables, indexes, triggers and views the database has (SQLite's
  // pages aside), one line per entry.
  std::string Schema() const {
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

  fs::path dir_;

 private:
  Backend backend_;
  std::string database_;
  std::vector<std::string> server_databases_;
};

// The tests that hold for every backend.
class KorvanDbTest : public ToolTest, public ::testing::WithParamInterface<Backend> {
 protected:
  KorvanDbTest() : ToolTest(GetParam()) {}
};

// The tests of what only a SQLite file has.
class SqliteFileTest : public ToolTest {
 protected:
  SqliteFileTest() : ToolTest(Backend::Sqlite) {}
};

// The tests of the command line itself, which no backend changes: on a
// SQLite file.
class KorvanDbCommandLineTest : public ToolTest {
 protected:
  KorvanDbCommandLineTest() : ToolTest(Backend::Sqlite) {}
};

struct BackendNamer {
  std::string operator()(const ::testing::TestParamInfo<Backend>& info) const { return NameOf(info.param); }
};

TEST_F(SqliteFileTest, CreateMakesTheSchemaAndRefusesAnExistingFile) {
  // The pages' four, the API's counter and the value history.
  EXPECT_EQ(Value("SELECT count(*) FROM kv_procedure"), "6");
  EXPECT_EQ(Value("PRAGMA journal_mode"), "wal");
  std::string before = Slurp(db());
  ToolResult again = Tool({"create"});
  EXPECT_EQ(again.exit_code, 1);
  EXPECT_NE(again.err.find("exists already"), std::string::npos) << again.err;
  EXPECT_EQ(Slurp(db()), before);
}

// On a server the database is there before create: create refuses one
// that holds the schema's tables, and changes nothing of it.
TEST_P(KorvanDbTest, CreateRefusesADatabaseThatHasTheSchema) {
  ASSERT_EQ(Tool({"import", Catalogue("good").string()}).exit_code, 0);
  const std::string rows = Dump(), schema = Schema();
  ToolResult again = Tool({"create"});
  EXPECT_EQ(again.exit_code, 1);
  EXPECT_NE(again.err.find(postgres() ? "has the tables make, VehicleModel, Vehicle," : "exists already"),
            std::string::npos)
      << again.err;
  EXPECT_EQ(Dump(), rows);
  EXPECT_EQ(Schema(), schema);
  // The procedures are there: the pages' four, the API's counter and the
  // value history.
  EXPECT_EQ(Value(postgres() ? "SELECT count(*) FROM pg_proc WHERE proname IN ('kv_updatecounter', 'kv_getmileage', "
                               "'kv_getexactrange', 'getestimatedtradeandretail', 'kv_updatecounterapi', "
                               "'getvaluehistory')"
                             : "SELECT count(*) FROM kv_procedure"),
            "6");
}

TEST_P(KorvanDbTest, ASchemaThatFailsNamesTheLine) {
  // Each in its backend's words: a ";" in a comment or a quoted name ends
  // no statement.
  Spit(dir_ / "broken.sql", postgres() ? "CREATE TABLE a (x integer);\n-- a comment; with a semicolon\n"
                                         "CREATE TABLE \"b;c\" (y text DEFAULT 'd;e');\nCREATE TABLE a (z integer);\n"
                                       : "CREATE TABLE a (x);\n-- a comment; with a semicolon\n"
                                         "CREATE TABLE 'b;c' (y);\nCREATE TABLE a (z);\n");
  std::string other = NewDatabase("other");
  ToolResult result = Run({other, "create", (dir_ / "broken.sql").string()});
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_NE(result.err.find(postgres() ? "broken.sql:4: relation \"a\" already exists"
                                       : "broken.sql:4: table a already exists"),
            std::string::npos)
      << result.err;
  // A SQLite file that the schema could not fill is not left behind.
  if (!postgres()) {
    EXPECT_FALSE(fs::exists(other));
  }
}

TEST_P(KorvanDbTest, ImportsEveryFileOfAFolder) {
  ToolResult result = Tool({"import", Catalogue("good").string()});
  ASSERT_EQ(result.exit_code, 0) << result.err;
  EXPECT_NE(result.out.find("values.csv: 3 rows"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("imported 23 rows"), std::string::npos) << result.out;
  EXPECT_EQ(Value("SELECT Retail FROM VehicleValue WHERE QQCode = 'ABC0001' AND Year = 2023"), "13000");
  // An empty amount is NULL; an empty condition code is the empty text.
  EXPECT_EQ(Value("SELECT count(*) FROM VehicleValue WHERE Trade IS NULL AND Retail IS NULL"), "1");
  EXPECT_EQ(Value("SELECT Percent FROM ConditionAdjustment WHERE Code = ''"), "0");
}

TEST_P(KorvanDbTest, ReadsQuotedFieldsUtf8AndCrLf) {
  // A byte-order mark, CR LF line ends, columns in another order and case,
  // a comma, a doubled quote, a line break inside quotes and UTF-8 letters.
  fs::path folder = Catalogue("quoted", {{"makes.csv",
                                          "\xEF\xBB\xBFNAME,Code\r\n"
                                          "\"Alpha, \"\"the first\"\"\",ABC\r\n"
                                          "\"Citro\xC3\xABn\nO'Brien & Sons\",DEF\r\n"}});
  ToolResult result = Tool({"import", folder.string()});
  ASSERT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(Value("SELECT name FROM make WHERE code = 'ABC'"), "Alpha, \"the first\"");
  EXPECT_EQ(Value("SELECT name FROM make WHERE code = 'DEF'"), "Citro\xC3\xABn\nO'Brien & Sons");
}

TEST_P(KorvanDbTest, ReadsAFileLargerThanItsBufferRecordByRecord) {
  // The file is read in pieces of 64 KiB: records, quoted line breaks,
  // doubled quotes and CR LF pairs fall across the pieces' edges.
  std::string makes = "code,name\r\n";
  const char* digits = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  int rows = 0;
  for (int i = 0; makes.size() < 200000; ++i, ++rows) {
    std::string code = {digits[i / 1296 % 36], digits[i / 36 % 36], digits[i % 36]};
    makes += code + ",\"Make " + std::string(static_cast<size_t>(i % 7), 'x') + " \"\"" + code + "\"\"\r\nline two\"\r\n";
  }
  Spit(dir_ / "large" / "makes.csv", makes);
  ToolResult result = Tool({"import", (dir_ / "large" / "makes.csv").string()});
  ASSERT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(Value("SELECT count(*) FROM make"), std::to_string(rows));
  // Every row as it was written, in code order.
  std::string expected;
  for (int i = 0; i < rows; ++i) {
    std::string code = {digits[i / 1296 % 36], digits[i / 36 % 36], digits[i % 36]};
    expected += (i ? "|" : "") + code + "|Make " + std::string(static_cast<size_t>(i % 7), 'x') + " \"" + code +
                "\"\r\nline two";
  }
  EXPECT_EQ(Rows("SELECT code, name FROM make ORDER BY code"), expected);
}

struct BadFile {
  const char* name;
  std::string file;
  std::string content;  // replaces the good file; empty removes it
  std::string expected;  // the start of the message
  std::string postgres_expected = "";  // where PostgreSQL words it differently
  bool whole = false;  // `expected` is the message's whole first line
};

void PrintTo(const BadFile& bad, std::ostream* os) { *os << bad.name; }

class BadImportTest : public ToolTest, public ::testing::WithParamInterface<std::tuple<Backend, BadFile>> {
 protected:
  BadImportTest() : ToolTest(std::get<0>(GetParam())) {}
};

TEST_P(BadImportTest, RefusesTheFileSaysWhereAndChangesNothing) {
  // A first import, then a second one with one bad file among good ones:
  // nothing of the second one may stay, the good files' rows included.
  ASSERT_EQ(Tool({"import", Catalogue("first").string()}).exit_code, 0);
  ASSERT_EQ(Tool({"client", "Acme", "--trade"}).exit_code, 0);
  std::string before = Dump();
  std::string schema = Schema();

  const BadFile& bad = std::get<1>(GetParam());
  const std::string& expected = postgres() && !bad.postgres_expected.empty() ? bad.postgres_expected : bad.expected;
  std::map<std::string, std::string> changes = {{bad.file, bad.content}};
  ToolResult result = Tool({"import", "--replace", Catalogue("second", changes).string()});
  EXPECT_EQ(result.exit_code, 1);
  std::string first_line = result.err.substr(0, result.err.find('\n'));
  std::string path_start = (dir_ / "second").string() + "/";
  EXPECT_EQ(first_line.substr(0, path_start.size() + expected.size()), path_start + expected) << result.err;
  if (bad.whole) {
    EXPECT_EQ(first_line, path_start + expected);
  }
  EXPECT_NE(result.err.find("nothing was imported"), std::string::npos);
  EXPECT_EQ(Dump(), before);
  // The indexes and triggers that the import takes off while it loads
  // are back as they were.
  EXPECT_EQ(Schema(), schema);
}

const BadFile kBadFiles[] = {
    {"UnknownMake", "models.csv", "Code,Name,Type_Code,Make_Code\n01,Roadster,A,ABC\n03,Ghost,A,XYZ\n",
     "models.csv:3: the make code 'XYZ' is in no make row"},
    {"NotAWholeNumber", "values.csv", "QQCode,RegYear,Year,Month,Trade,Retail\nABC0001,2020,20x4,6,1,2\n",
     "values.csv:2: the column Year holds '20x4', not a whole number"},
    {"UnclosedQuote", "makes.csv", "code,name\nABC,Alpha\nDEF,\"Delta\nGHI,Gamma\n",
     "makes.csv:3: a quoted field is not closed"},
    {"TextAfterQuote", "makes.csv", "code,name\nABC,\"Alpha\"x\n", "makes.csv:2: a character follows the closing quote"},
    {"FieldCount", "vehicles.csv",
     "QQCode,Type_Code,Make_Code,Model_Code,Name\nABC0001,A,ABC,01,Roadster 1.6\nDEF0001,B,DEF,02\n",
     "vehicles.csv:3: 4 fields, but the header has 5"},
    {"LineAfterMultiLineField", "makes.csv", "code,name\nABC,\"Two\nlines\"\nDEFG,Delta\n",
     "makes.csv:4: a make code has 3 characters, not 'DEFG'"},
    {"NotUtf8", "makes.csv", "code,name\nABC,Alpha\nDEF,Citro\xEBn\n", "makes.csv:3: the text is not UTF-8"},
    // A NUL byte would cut the field where the database reads it back as a
    // C string (or refuse it, on PostgreSQL): the file is refused instead,
    // wherever in a field the NUL stands, quoted or not, text or number.
    {"NulInsideField", "makes.csv", "code,name\nABC,Alpha\nDEF,Ze\0ta\n"s,
     "makes.csv:3: the column name holds a NUL byte", "", true},
    {"NulAtFieldStart", "makes.csv", "code,name\nABC,Alpha\n\0DEF,Delta\n"s,
     "makes.csv:3: the column code holds a NUL byte", "", true},
    {"NulAtQuotedFieldEnd", "vehicles.csv",
     "QQCode,Type_Code,Make_Code,Model_Code,Name\nABC0001,A,ABC,01,\"Roadster\n1.6\0\"\nDEF0001,B,DEF,02,Hauler\n"s,
     "vehicles.csv:2: the column Name holds a NUL byte", "", true},
    {"NulInWholeNumber", "values.csv", "QQCode,RegYear,Year,Month,Trade,Retail\nABC0001,2020,2024,6,10000\0,12000\n"s,
     "values.csv:2: the column Trade holds a NUL byte", "", true},
    {"DuplicateKey", "makes.csv", "code,name\nABC,Alpha\nDEF,Delta\nABC,Again\n",
     "makes.csv:4: UNIQUE constraint failed: make.code",
     "makes.csv:4: duplicate key value violates unique constraint \"make_pkey\""},
    {"CodeWithoutMakePrefix", "vehicles.csv",
     "QQCode,Type_Code,Make_Code,Model_Code,Name\nABC0001,A,ABC,01,Roadster 1.6\nDEF0001,B,ABC,,Stray\n",
     "vehicles.csv:3: the vehicle code 'DEF0001' does not begin with its make code 'ABC'"},
    {"UnknownModel", "vehicles.csv",
     "QQCode,Type_Code,Make_Code,Model_Code,Name\nABC0001,A,ABC,01,Roadster 1.6\nDEF0001,B,DEF,09,Hauler\n",
     "vehicles.csv:3: the model '09' of make 'DEF' and type 'B' is in no model row"},
    {"BadTypeCode", "models.csv", "Code,Name,Type_Code,Make_Code\n01,Roadster,P,ABC\n",
     "models.csv:2: the type code 'P' is not one of A, B, M, C, H"},
    {"ValueOfUnknownVehicle", "values.csv", "QQCode,RegYear,Year,Month,Trade,Retail\nABC9999,2020,2024,6,1,2\n",
     "values.csv:2: the vehicle code 'ABC9999' is in no vehicle row"},
    {"MissingColumn", "values.csv", "QQCode,RegYear,Year,Trade,Retail\nABC0001,2020,2024,1,2\n",
     "values.csv:1: the header lacks the column Month"},
    {"UnknownColumn", "makes.csv", "code,name,colour\nABC,Alpha,red\n", "makes.csv:1: no such column: colour",
     "makes.csv:1: column \"colour\" does not exist"},
    {"EmptyRequiredField", "makes.csv", "code,name\nABC,\n", "makes.csv:2: the column name is empty"},
    {"ParenthesisInBand", "mileage_bands.csv",
     "Type_Code,AgeFrom,AgeTo,Seq,Label,Lower,Upper,Exact\nA,0,9,1,AVERAGE (CITY),1,20000,L\n",
     "mileage_bands.csv:2: the label 'AVERAGE (CITY)' holds a parenthesis"},
    {"NoAverageBand", "mileage_bands.csv", "Type_Code,AgeFrom,AgeTo,Seq,Label,Lower,Upper,Exact\nA,0,9,1,LOW,1,20000,L\n",
     "mileage_bands.csv: no band of type A, ages 0 to 9 has AVERAGE in its label"},
    {"BadConditionCode", "condition_adjustments.csv", "Code,Percent\nPO,-15\nEX,10\n",
     "condition_adjustments.csv:3: the condition code 'EX' is not one of PO, AV, GO, VG or empty"},
    {"NotACatalogueFile", "prices.csv", "a,b\n1,2\n", "prices.csv: is not a catalogue file"},
};

INSTANTIATE_TEST_SUITE_P(Files, BadImportTest,
                         ::testing::Combine(::testing::Values(Backend::Sqlite, Backend::Postgres),
                                            ::testing::ValuesIn(kBadFiles)),
                         CaseOnBackendName<BadFile>);

TEST_P(KorvanDbTest, ImportsLeaveTheSchemaAsCreated) {
  // An import into empty tables, a replacing one, and one that replaces
  // the makes alone: each loads its tables (on SQLite without their
  // indexes and triggers), which must all be there afterwards, as the
  // schema made them.
  const std::string created = Schema();
  ASSERT_NE(Lower(created).find("index|vehiclevalue_by_period|vehiclevalue|create index"), std::string::npos)
      << created;
  ASSERT_NE(created.find("\ntrigger|"), std::string::npos) << created;

  ASSERT_EQ(Tool({"import", Catalogue("first").string()}).exit_code, 0);
  EXPECT_EQ(Schema(), created);

  ToolResult replaced = Tool({"import", "--replace", Catalogue("second").string()});
  ASSERT_EQ(replaced.exit_code, 0) << replaced.err;
  EXPECT_EQ(Schema(), created);

  fs::path makes = dir_ / "third" / "makes.csv";
  Spit(makes, "code,name\nABC,Alpha Motors\nDEF,Delta\n");
  ToolResult renamed = Tool({"import", "--replace", makes.string()});
  ASSERT_EQ(renamed.exit_code, 0) << renamed.err;
  EXPECT_EQ(Schema(), created);
  EXPECT_EQ(Value("SELECT name FROM make WHERE code = 'ABC'"), "Alpha Motors");
}

TEST_P(KorvanDbTest, ImportsKeepThePublishedMakesRight) {
  // Loads into empty tables, which on SQLite go in without their
  // triggers, and into tables that have rows, whose triggers follow them.
  const std::string published = "SELECT Type_Code || code || name FROM make_published ORDER BY 1";
  ASSERT_EQ(Tool({"import", Catalogue("first").string()}).exit_code, 0);
  EXPECT_EQ(Rows(published), "AABCAlpha");  // DEF0001 is only in section X

  fs::path sections = dir_ / "second" / "vehicle_sections.csv";
  Spit(sections, "QQCode,PublicationSection_Code\nDEF0001,B\n");
  ASSERT_EQ(Tool({"import", sections.string()}).exit_code, 0);
  EXPECT_EQ(Rows(published), "AABCAlpha|BDEFDelta");

  Spit(sections, "QQCode,PublicationSection_Code\nDEF0001,Q\n");
  ASSERT_EQ(Tool({"import", "--replace", sections.string()}).exit_code, 0);
  EXPECT_EQ(Rows(published), "BDEFDelta");

  fs::path makes = dir_ / "third" / "makes.csv";
  Spit(makes, "code,name\nABC,Alpha\nDEF,Delta Motors\n");
  ASSERT_EQ(Tool({"import", "--replace", makes.string()}).exit_code, 0);
  EXPECT_EQ(Rows(published), "BDEFDelta Motors");
}

// An import into the good catalogue, which has rows: what it changes of
// the published makes. The import works out only the pairs of type and make
// its rows touched (all of them when it empties a table or changes the
// sections): what it leaves must be what the catalogue gives from scratch.
struct PublishedCase {
  const char* name;
  std::map<std::string, std::string> files;  // imported from one folder
  bool replace;
  std::string published;  // make_published afterwards: type, code and name of each
  std::vector<std::string> before = {};  // SQL run before the import, as another writer would
};

void PrintTo(const PublishedCase& c, std::ostream* os) { *os << c.name; }

const PublishedCase kPublishedCases[] = {
    {"NewMakeWithVehicles",
     {{"makes.csv", "code,name\nGHI,Gamma\n"},
      {"vehicles.csv",
       "QQCode,Type_Code,Make_Code,Model_Code,Name\nGHI0001,A,GHI,,One\nGHI0002,C,GHI,,Two\nGHI0003,C,GHI,,Three\n"},
      {"vehicle_sections.csv", "QQCode,PublicationSection_Code\nGHI0001,X\nGHI0002,X\nGHI0003,B\n"}},
     false, "AABCAlpha|CGHIGamma"},
    {"VehiclesOfMakesThere",
     {{"vehicles.csv", "QQCode,Type_Code,Make_Code,Model_Code,Name\nABC0002,B,ABC,,Van\nDEF0002,B,DEF,,Bus\n"},
      {"vehicle_sections.csv", "QQCode,PublicationSection_Code\nABC0002,B\nDEF0002,X\n"}},
     false, "AABCAlpha|BABCAlpha"},
    {"VehiclesWithoutSections",
     {{"vehicles.csv", "QQCode,Type_Code,Make_Code,Model_Code,Name\nDEF0002,B,DEF,,Bus\n"}}, false, "AABCAlpha"},
    {"SectionOfAVehicleThere", {{"vehicle_sections.csv", "QQCode,PublicationSection_Code\nDEF0001,B\n"}}, false,
     "AABCAlpha|BDEFDelta"},
    {"ReplacedSections", {{"vehicle_sections.csv", "QQCode,PublicationSection_Code\nABC0001,X\nDEF0001,Q\n"}}, true,
     "BDEFDelta"},
    {"ReplacedMakes", {{"makes.csv", "code,name\nABC,Alpha Motors\nDEF,Delta\n"}}, true, "AABCAlpha Motors"},
    {"ReplacedVehicles",
     {{"vehicles.csv", "QQCode,Type_Code,Make_Code,Model_Code,Name\nABC0001,C,ABC,,Roadster\nDEF0001,B,DEF,,Hauler\n"}},
     true, "CABCAlpha"},
    {"MakeOfVehiclesThere", {{"makes.csv", "code,name\nGHI,Gamma\n"}}, false, "AABCAlpha|AGHIGamma",
     {"INSERT INTO Vehicle VALUES ('GHI0001', 'A', 'GHI', NULL, 'Written before its make')",
      "INSERT INTO Vehicle_PublicationSection VALUES ('GHI0001', 'Q')"}},
    {"AddedPublicationSection", {{"publication_sections.csv", "Publication_Code,Name\nP,Proofs\n"}}, false,
     "AABCAlpha"},
    {"PublishedSectionGone", {{"publication_sections.csv", "Publication_Code,Name\nB,Bulletin\nX,Internal\n"}}, true,
     ""},
};

class PublishedImportTest : public ToolTest,
                            public ::testing::WithParamInterface<std::tuple<Backend, PublishedCase>> {
 protected:
  PublishedImportTest() : ToolTest(std::get<0>(GetParam())) {}
};

const char kPublished[] = "SELECT Type_Code || code || name FROM make_published ORDER BY 1";
// make_published as its definition gives it, from the catalogue's rows.
const char kPublishedFromScratch[] =
    "SELECT DISTINCT v.Type_Code || m.code || m.name FROM make m "
    "JOIN Vehicle v ON v.Make_Code = m.code "
    "JOIN Vehicle_PublicationSection s ON s.QQCode = v.QQCode "
    "JOIN PublicationSection p ON p.Publication_Code = s.PublicationSection_Code "
    "WHERE p.Publication_Code IN ('Q', 'B') ORDER BY 1";

TEST_P(PublishedImportTest, LeavesWhatTheCatalogueGivesFromScratch) {
  const PublishedCase& c = std::get<1>(GetParam());
  ASSERT_EQ(Tool({"import", Catalogue("good").string()}).exit_code, 0);
  ASSERT_EQ(Rows(kPublished), "AABCAlpha");
  const std::string schema = Schema();
  for (const std::string& sql : c.before) ASSERT_EQ(Value(sql), "") << sql;

  fs::path folder = dir_ / "change";
  for (const auto& [file, content] : c.files) Spit(folder / file, content);
  std::vector<std::string> command = {"import", folder.string()};
  if (c.replace) command.insert(command.begin() + 1, "--replace");
  ToolResult result = Tool(command);
  ASSERT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(Rows(kPublished), c.published);
  EXPECT_EQ(Rows(kPublished), Rows(kPublishedFromScratch));
  // The triggers that the import set aside are back, as they were.
  EXPECT_EQ(Schema(), schema);
}

INSTANTIATE_TEST_SUITE_P(Imports, PublishedImportTest,
                         ::testing::Combine(::testing::Values(Backend::Sqlite, Backend::Postgres),
                                            ::testing::ValuesIn(kPublishedCases)),
                         CaseOnBackendName<PublishedCase>);

TEST_P(KorvanDbTest, AFailedImportLeavesTheUpkeepOfThePublishedMakesOn) {
  ASSERT_EQ(Tool({"import", Catalogue("good").string()}).exit_code, 0);
  const std::string schema = Schema();
  fs::path folder = dir_ / "bad";
  Spit(folder / "vehicles.csv", "QQCode,Type_Code,Make_Code,Model_Code,Name\nDEF0002,A,DEF,,Coupe\n");
  Spit(folder / "vehicle_sections.csv", "QQCode,PublicationSection_Code\nDEF0002,Q\nXYZ0001,Q\n");
  ToolResult failed = Tool({"import", folder.string()});
  ASSERT_EQ(failed.exit_code, 1);
  EXPECT_NE(failed.err.find("vehicle_sections.csv:3: the vehicle code 'XYZ0001' is in no vehicle row"),
            std::string::npos)
      << failed.err;
  EXPECT_EQ(Schema(), schema);
  EXPECT_EQ(Rows(kPublished), "AABCAlpha");
  // Other writers' changes are followed row by row, as before.
  Value("INSERT INTO Vehicle_PublicationSection VALUES ('DEF0001', 'B')");
  EXPECT_EQ(Rows(kPublished), "AABCAlpha|BDEFDelta");
}

TEST_P(KorvanDbTest, AnImportIntoAnEarlierSchemaKeepsItsTriggersAndSaysSo) {
  if (!postgres()) GTEST_SKIP() << "SQLite's import takes the triggers off: no schema of its has to know";
  ASSERT_EQ(Tool({"import", Catalogue("good").string()}).exit_code, 0);
  // The trigger functions of a database made before the import could set
  // their work aside: they always do it.
  ASSERT_EQ(Value("DO $$ DECLARE f text; BEGIN "
                  "FOR f IN SELECT pg_get_functiondef(oid) FROM pg_proc WHERE proname LIKE 'make\\_published\\_on\\_%' LOOP "
                  "EXECUTE replace(f, 'IF make_published_deferred() THEN', 'IF false THEN'); END LOOP; "
                  "DROP FUNCTION make_published_deferred(); END $$"),
            "");
  fs::path sections = dir_ / "more" / "vehicle_sections.csv";
  Spit(sections, "QQCode,PublicationSection_Code\nDEF0001,B\n");
  ToolResult older = Tool({"import", sections.string()});
  ASSERT_EQ(older.exit_code, 0) << older.err;
  EXPECT_NE(older.err.find("korvan-db upgrade brings them up to date"), std::string::npos) << older.err;
  EXPECT_EQ(Rows(kPublished), "AABCAlpha|BDEFDelta");

  ASSERT_EQ(Tool({"upgrade"}).exit_code, 0);
  Spit(sections, "QQCode,PublicationSection_Code\nDEF0001,Q\n");
  ToolResult upgraded = Tool({"import", sections.string()});
  ASSERT_EQ(upgraded.exit_code, 0) << upgraded.err;
  EXPECT_EQ(upgraded.err, "");
  EXPECT_EQ(Rows(kPublished), "AABCAlpha|BDEFDelta");
}

TEST_P(KorvanDbTest, AFaultAmongManyValueRowsIsPutDownToItsLine) {
  // Value rows go in several to a statement; the fault reported must still
  // be the first one in the file, at its own line, whether the row at
  // fault is in a full statement or among the last few rows, and whether
  // the database or a check finds it.
  ASSERT_EQ(Tool({"import", Catalogue("first").string()}).exit_code, 0);
  const std::string before = Dump(), schema = Schema();

  // Line n (from 2) holds registration year 2000 + (n - 2) / 12, month
  // 1 + (n - 2) % 12: 240 rows, all different.
  auto row = [](int line) {
    return "ABC0001," + std::to_string(2000 + (line - 2) / 12) + ",2024," + std::to_string(1 + (line - 2) % 12) + ",100,120";
  };
  struct Case {
    const char* what;
    std::map<int, std::string> lines;  // lines that differ from row(line)
    std::string expected;
  };
  const std::string repeated = Unique("VehicleValue");
  const Case cases[] = {
      {"a row equal to the one before it", {{150, row(149)}}, "values.csv:150: " + repeated},
      {"a row equal to the first, near the end", {{230, row(2)}}, "values.csv:230: " + repeated},
      {"the last row equal to the first", {{241, row(2)}}, "values.csv:241: " + repeated},
      {"a repeated row before a refused one", {{140, row(139)}, {145, "ABC0001,2020,2024,13,1,2"}},
       "values.csv:140: " + repeated},
      {"a repeated row before a broken record", {{140, row(139)}, {145, "ABC0001,20\"20,2024,6,1,2"}},
       "values.csv:140: " + repeated},
      {"a repeated row before a short record", {{140, row(139)}, {145, "ABC0001,2020"}},
       "values.csv:140: " + repeated},
      {"a refused row before a repeated one", {{135, "ABC0001,2020,2024,13,1,2"}, {140, row(139)}},
       "values.csv:135: the month 13 is not 1 to 12"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string values = "QQCode,RegYear,Year,Month,Trade,Retail\n";
    for (int line = 2; line <= 241; ++line) values += (c.lines.count(line) ? c.lines.at(line) : row(line)) + "\n";
    fs::path file = dir_ / "many" / "values.csv";
    Spit(file, values);
    ToolResult result = Tool({"import", "--replace", file.string()});
    EXPECT_EQ(result.exit_code, 1);
    std::string first_line = result.err.substr(0, result.err.find('\n'));
    std::string expected = (dir_ / "many").string() + "/" + c.expected;
    EXPECT_EQ(first_line.substr(0, expected.size()), expected) << result.err;
    EXPECT_EQ(Dump(), before);
    EXPECT_EQ(Schema(), schema);
  }

  // Without a fault all 240 rows go in.
  std::string values = "QQCode,RegYear,Year,Month,Trade,Retail\n";
  for (int line = 2; line <= 241; ++line) values += row(line) + "\n";
  Spit(dir_ / "many" / "values.csv", values);
  ToolResult result = Tool({"import", "--replace", (dir_ / "many" / "values.csv").string()});
  ASSERT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(Value("SELECT count(*) || ' ' || sum(RegYear * 100 + Month) FROM VehicleValue"),
            "240 48229560");
}

TEST_P(KorvanDbTest, AKeyThatExistsIsAnErrorUnlessReplacing) {
  ASSERT_EQ(Tool({"import", Catalogue("first").string()}).exit_code, 0);
  fs::path makes = Catalogue("again") / "makes.csv";
  ToolResult again = Tool({"import", makes.string()});
  EXPECT_EQ(again.exit_code, 1);
  EXPECT_NE(again.err.find("makes.csv:2: " + Unique("make")), std::string::npos) << again.err;

  Spit(makes, "code,name\nABC,Alpha Motors\n");
  ToolResult replaced = Tool({"import", "--replace", makes.string()});
  ASSERT_EQ(replaced.exit_code, 0) << replaced.err;
  EXPECT_EQ(Rows("SELECT code || '=' || name FROM make ORDER BY 1"), "ABC=Alpha Motors");
  EXPECT_EQ(Value("SELECT count(*) FROM Vehicle"), "2");  // other tables untouched
}

TEST_P(KorvanDbTest, AddsAClientThenChangesOnlyWhatIsGiven) {
  ToolResult added = Tool({"client", "Acme", "--title", "Acme's Cars & Bikes", "--disclaimer", "--logo", "--trade"});
  ASSERT_EQ(added.exit_code, 0) << added.err;
  EXPECT_EQ(added.out, "added client 1 Acme\n");
  const std::string row = "SELECT Title||'|'||Disclaimer||Logo||QQLogo||StyleSheet||ShowTrade||ShowRetail FROM kv_Client WHERE Name = 'Acme'";
  EXPECT_EQ(Value(row), "Acme's Cars & Bikes|110010");

  ToolResult updated = Tool({"client", "Acme", "--no-disclaimer", "--retail"});
  ASSERT_EQ(updated.exit_code, 0) << updated.err;
  EXPECT_EQ(updated.out, "updated client 1 Acme\n");
  EXPECT_EQ(Value(row), "Acme's Cars & Bikes|010011");

  // With an id the row of that id changes, its name included; a new id adds one.
  ASSERT_EQ(Tool({"client", "Acme Motors", "--id", "1"}).exit_code, 0);
  EXPECT_EQ(Value("SELECT Name FROM kv_Client WHERE ID = 1"), "Acme Motors");
  ToolResult seven = Tool({"client", "Zenith", "--id", "7", "--qqlogo"});
  EXPECT_EQ(seven.out, "added client 7 Zenith\n");
  EXPECT_EQ(Value("SELECT count(*) FROM kv_Client"), "2");
}

TEST_P(KorvanDbTest, RefusesBadClientArguments) {
  EXPECT_EQ(Tool({"client", "Acme", "--colour"}).exit_code, 2);
  EXPECT_EQ(Tool({"client", "--trade"}).exit_code, 2);
  EXPECT_EQ(Tool({"client", "Acme", "--id", "seven"}).exit_code, 1);
  EXPECT_EQ(Value("SELECT count(*) FROM kv_Client"), "0");
}

// Each fault of a command line is told in the same words, the first on the
// line, before anything is written: an argument is an option only when it
// begins with "--", and then only by its whole name (no part of it, no
// --NAME=VALUE, no "--" that ends the options).
TEST_F(KorvanDbCommandLineTest, TellsTheFirstFault) {
  const struct {
    std::vector<std::string> args;
    int exit_code;
    std::string message;
  } cases[] = {
      {{"client"}, 2, "client needs a name"},
      {{"client", "a", "b"}, 2, "client takes one name"},
      {{"client", "a", ""}, 2, "client takes one name"},
      {{"client", "a", "b", "--bogus"}, 2, "client takes one name"},
      {{"client", "--bogus", "a", "b"}, 2, "client has no option --bogus"},
      {{"client", "a", "--tit", "X"}, 2, "client has no option --tit"},
      {{"client", "a", "--title=X"}, 2, "client has no option --title=X"},
      {{"client", "--", "a"}, 2, "client has no option --"},
      {{"client", "a", "--no-id", "3"}, 2, "client has no option --no-id"},
      {{"client", "a", "--title"}, 2, "--title needs a value"},
      {{"client", "a", "--id", "x", "--bogus"}, 1,
       "--id takes a client id in decimal digits, from 1 to 2147483647, not 'x'"},
      {{"client", "a", "--pages", "bogus", "--lang", "1x"}, 2, "--pages takes accessible or classic, not 'bogus'"},
      {{"import", "--re", "x"}, 2, "import has no option --re"},
      {{"import", "--replace"}, 2, "import needs a file or folder"},
      {{"apikey"}, 2, "apikey needs a client, by id or name"},
      {{"apikey", "-1", "b"}, 2, "apikey takes one client"},
      {{"apikey", "a", "--revoke"}, 2, "--revoke needs the id of a key (apikey CLIENT --list gives them)"},
      {{"apikey", "a", "--revoke", "-1"}, 2, "--revoke needs the id of a key (apikey CLIENT --list gives them)"},
      {{"apikey", "a", "--revoke", "1234567890"}, 2, "--revoke needs the id of a key (apikey CLIENT --list gives them)"},
      {{"apikey", "a", "--list", "--revoke", "1"}, 2, "apikey lists or revokes, not both"},
      {{"report", "x"}, 2, "report has no argument x"},
      {{"report", "--from=2026-01-01"}, 2, "report has no argument --from=2026-01-01"},
      {{"report", "--by"}, 2, "--by needs a value"},
      {{"report", "--by", "year"}, 2, "--by takes day, week or month"},
      {{"report", "--csv", "--html", "x.html"}, 2, "report writes CSV or HTML, not both"},
      {{"counters", "x"}, 2, "counters takes no arguments"},
      {{"create", "a", "b"}, 2, "create takes at most one schema file"},
      {{"check"}, 2, "unknown command check"},
  };
  for (const auto& c : cases) {
    ToolResult result = Tool(c.args);
    EXPECT_EQ(result.exit_code, c.exit_code) << c.args[0] << " " << c.message;
    EXPECT_EQ(result.err.substr(0, result.err.find('\n')), "korvan-db: " + c.message) << c.args[0];
    // A fault of the line is followed by the usage; one of a value is not.
    EXPECT_EQ(result.err.find("\n\nusage: korvan-db DATABASE COMMAND") != std::string::npos, c.exit_code == 2)
        << c.message;
    EXPECT_EQ(result.out, "") << c.message;
  }
  // check names a site folder in the database's place.
  const struct {
    std::vector<std::string> args;
    std::string message;
  } check_cases[] = {
      {{"check"}, "check needs the site folder"},
      {{"check", "--user"}, "--user needs a user name"},
      {{"check", "--user", "nobody"}, "check needs the site folder"},
      {{"check", "a", "b"}, "check takes one site folder"},
      {{"check", "--", "a"}, "check has no option --"},
  };
  for (const auto& c : check_cases) {
    ToolResult result = Run(c.args);
    EXPECT_EQ(result.exit_code, 2) << c.message;
    EXPECT_EQ(result.err.substr(0, result.err.find('\n')), "korvan-db: " + c.message);
  }
  EXPECT_EQ(Value("SELECT count(*) FROM kv_Client"), "0");
}

// A name or a value that begins with a single "-", or a value that begins
// with "--", is taken as it is.
TEST_F(KorvanDbCommandLineTest, TakesNamesAndValuesThatBeginWithAHyphen) {
  ToolResult added = Tool({"client", "-1", "--title", "--logo"});
  EXPECT_EQ(added.out, "added client 1 -1\n") << added.err;
  EXPECT_EQ(Tool({"client", "-x", "--no-trade"}).out, "added client 2 -x\n");
  EXPECT_EQ(Rows("SELECT ID || '=' || Name || '=' || coalesce(Title, '') || '=' || Logo || ShowTrade FROM kv_Client "
                 "ORDER BY ID"),
            "1=-1=--logo=00|2=-x==00");
  ToolResult issued = Tool({"apikey", "-1"});
  EXPECT_EQ(issued.exit_code, 0) << issued.err;
  EXPECT_NE(issued.err.find("issued API key 1 for client 1 (-1)"), std::string::npos) << issued.err;
}

TEST_P(KorvanDbTest, RefusesClientNamesThatAreNotPlainFileNames) {
  // A client's name is the name of its style sheet, logo and disclaimer
  // file: it must not reach another folder.
  for (const char* name : {"../Dev2", "a/b", "a\\b", ".", "..", "tab\tname", "line\nbreak"}) {
    ToolResult result = Tool({"client", name});
    EXPECT_EQ(result.exit_code, 1) << name;
    EXPECT_NE(result.err.find("is not a plain file name"), std::string::npos) << name << ": " << result.err;
  }
  EXPECT_EQ(Value("SELECT count(*) FROM kv_Client"), "0");
  for (const char* name : {"O'Brien & Sons", "..dots..", "Acme v2.1"}) EXPECT_EQ(Tool({"client", name}).exit_code, 0) << name;
}

// The pages read a client text that reads as an integer (other than -1) as
// an id, and anything else as a name: a client named like an id could never
// be reached by its name, its entry link showing another client's pages. So
// client refuses such a name for a new row, or as a row's new name, says
// why, and writes nothing.
TEST_P(KorvanDbTest, RefusesANewClientNameThatThePagesReadAsAnId) {
  ASSERT_EQ(Tool({"client", "Acme"}).exit_code, 0);
  const std::string before = Dump();
  const struct {
    const char* name;
    const char* id;  // as the pages read it
  } refused[] = {{"X1", "1"}, {"x1F", "31"}, {"$20", "32"}, {"0x1E", "30"}, {" 7", "7"},
                 {"12", "12"}, {"+3", "3"},  {"-5", "-5"},  {"0", "0"}};
  for (const auto& c : refused) {
    ToolResult added = Tool({"client", c.name, "--logo"});
    EXPECT_EQ(added.exit_code, 1) << "'" << c.name << "'";
    EXPECT_NE(added.err.find("the client name '" + std::string(c.name) + "' reads as the client id " + c.id),
              std::string::npos)
        << "'" << c.name << "': " << added.err;
    ToolResult renamed = Tool({"client", c.name, "--id", "1"});
    EXPECT_EQ(renamed.exit_code, 1) << "'" << c.name << "'";
    EXPECT_NE(renamed.err.find("reads as the client id"), std::string::npos) << renamed.err;
    EXPECT_EQ(Dump(), before) << "'" << c.name << "'";
  }
  // Names that no integer is read from: -1 means "no id", a trailing blank
  // or a number past 32 bits makes a text a name.
  for (const char* name : {"-1", "7 ", "Arven", "2147483648", "x", "X1Y", "1.5"}) {
    ToolResult added = Tool({"client", name});
    EXPECT_EQ(added.exit_code, 0) << "'" << name << "': " << added.err;
    EXPECT_EQ(Value("SELECT count(*) FROM kv_Client WHERE Name = '" + std::string(name) + "'"), "1") << name;
  }
  // A row that holds such a name already (written by other means) still
  // takes changes by it, as the check's remedies give them.
  ASSERT_NE(Value("INSERT INTO kv_Client (ID, Name) VALUES (90, 'X1')"), "<error>");
  ToolResult changed = Tool({"client", "X1", "--logo"});
  EXPECT_EQ(changed.exit_code, 0) << changed.err;
  EXPECT_EQ(changed.out, "updated client 90 X1\n");
}

// --id takes a client id as the pages' counter holds it: decimal digits,
// 1 to 2147483647. Anything else is refused, and nothing is written.
TEST_P(KorvanDbTest, IdTakesDecimalDigitsFromOneToTheLargestCounterId) {
  const struct {
    const char* given;
    const char* stored;  // the id of the row added; nullptr for a refusal
  } cases[] = {
      {"1", "1"},         {"42", "42"},    {"0009", "9"},  {"2147483647", "2147483647"},
      {"0", nullptr},     {"-1", nullptr}, {"+5", nullptr}, {"0x1E", nullptr}, {"$20", nullptr},
      {"x1", nullptr},    {"2147483648", nullptr},          {"99999999999", nullptr},
      {"", nullptr},      {" 5", nullptr}, {"5 ", nullptr}, {"1e3", nullptr},  {"seven", nullptr},
  };
  int added = 0;
  for (const auto& c : cases) {
    const std::string name = "Client" + std::to_string(added + 1) + (c.stored ? "" : "x");
    ToolResult result = Tool({"client", name, "--id", c.given});
    if (c.stored) {
      EXPECT_EQ(result.exit_code, 0) << "'" << c.given << "': " << result.err;
      EXPECT_EQ(result.out, "added client " + std::string(c.stored) + " " + name + "\n") << c.given;
      ++added;
    } else {
      EXPECT_EQ(result.exit_code, 1) << "'" << c.given << "'";
      EXPECT_NE(result.err.find("--id takes a client id in decimal digits, from 1 to 2147483647, not '" +
                                std::string(c.given) + "'"),
                std::string::npos)
          << "'" << c.given << "': " << result.err;
    }
    EXPECT_EQ(Value("SELECT count(*) FROM kv_Client"), std::to_string(added)) << c.given;
  }
}

// The largest id taken, one more would not fit the counter's id: a new
// client gets the smallest free id instead.
TEST_P(KorvanDbTest, ANewClientGetsAFreeIdWhenTheLargestIsTaken) {
  ASSERT_EQ(Tool({"client", "Acme"}).out, "added client 1 Acme\n");
  ToolResult top = Tool({"client", "Top", "--id", "2147483647"});
  ASSERT_EQ(top.exit_code, 0) << top.err;
  EXPECT_EQ(top.out, "added client 2147483647 Top\n");
  ASSERT_EQ(Tool({"client", "Three", "--id", "3"}).exit_code, 0);
  for (const char* name : {"New2", "New4"}) {
    ToolResult added = Tool({"client", name});
    EXPECT_EQ(added.exit_code, 0) << added.err;
    EXPECT_EQ(added.out, std::string("added client ") + name[3] + " " + name + "\n");
  }
  EXPECT_EQ(Rows("SELECT ID || '=' || Name FROM kv_Client ORDER BY ID"), "1=Acme|2=New2|3=Three|4=New4|2147483647=Top");
}

TEST_F(SqliteFileTest, LeavesNoJournalFilesBehind) {
  // Run as root, files it left would belong to root, and the web server's
  // user could no longer write the database.
  for (const std::vector<std::string>& command :
       {std::vector<std::string>{"import", Catalogue("good").string()}, {"client", "Acme", "--trade"}, {"counters"}}) {
    ASSERT_EQ(Tool(command).exit_code, 0) << command[0];
    for (const char* suffix : {"-wal", "-shm", "-journal"})
      EXPECT_FALSE(fs::exists(db() + suffix)) << command[0] << " left " << suffix;
  }
}

// The output of a command run on a terminal of its own (script's pseudo-
// terminal), standard output and error as the terminal shows them.
std::string OnATerminal(const std::string& command) {
  FILE* pipe = popen(("script -qec " + ShellQuoted(command) + " /dev/null < /dev/null 2>&1").c_str(), "r");
  if (!pipe) return "<no script>";
  std::string out;
  char buffer[4096];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  pclose(pipe);
  return out;
}

TEST_F(SqliteFileTest, DrawsTheProgressOfAnImportOnATerminalOnly) {
  // KORVAN_DB_PROGRESS_AFTER=0 draws it from the first rows on, as a long
  // import does after its first seconds.
  ASSERT_EQ(Tool({"import", Catalogue("good").string()}).exit_code, 0);
  std::string vehicles = "QQCode,Type_Code,Make_Code,Model_Code,Name\n";
  for (int i = 1000; i < 1200; ++i) vehicles += "ABC" + std::to_string(i) + ",A,ABC,,Roadster\n";
  fs::path file = dir_ / "many" / "vehicles.csv";
  Spit(file, vehicles);
  setenv("KORVAN_DB_PROGRESS_AFTER", "0", 1);
  ToolResult logged = Tool({"import", "--replace", file.string()});
  std::string shown = OnATerminal(std::string(KORVAN_DB_TOOL) + " " + ShellQuoted(db()) + " import --replace " +
                                  ShellQuoted(file.string()));
  unsetenv("KORVAN_DB_PROGRESS_AFTER");

  ASSERT_EQ(logged.exit_code, 0) << logged.err;
  EXPECT_EQ(logged.err, "");
  EXPECT_EQ(logged.out, file.string() + ": 200 rows\nimported 200 rows\n");
  // The line is drawn over in place and wiped before the summary.
  EXPECT_TRUE(std::regex_search(shown, std::regex("\rvehicles\\.csv: 64 rows, [0-9,]+ rows/s, [0-9]+ % read\x1b\\[K")))
      << shown;
  EXPECT_NE(shown.find("\r\x1b[K" + file.string() + ": 200 rows"), std::string::npos) << shown;
}

TEST_P(KorvanDbTest, PrintsTheHitCounters) {
  ASSERT_EQ(Tool({"client", "Acme"}).exit_code, 0);
  ASSERT_EQ(Tool({"client", "Brightwater Motors"}).exit_code, 0);
  Value("UPDATE kv_Client SET HitCount = 41 WHERE Name = 'Brightwater Motors'");
  ToolResult result = Tool({"counters"});
  ASSERT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(result.out,
            "    ID  Name                Hits\n"
            "     1  Acme                0\n"
            "     2  Brightwater Motors  41\n");
}

TEST_P(KorvanDbTest, ReachesTheDatabaseThroughADataLinkFile) {
  // A relative Data Source is taken from the data link's own folder, as the
  // program beside it does.
  Spit(dir_ / "Dev2.udl", "[oledb]\n; Everything after this line is an OLE DB initstring\n" +
                              (postgres() ? db() : "Provider=SQLite;Data Source=korvan.db") + "\n");
  ASSERT_EQ(Tool({"client", "Acme"}).exit_code, 0);
  ToolResult result = Run({(dir_ / "Dev2.udl").string(), "counters"});
  ASSERT_EQ(result.exit_code, 0) << result.err;
  EXPECT_NE(result.out.find("1  Acme"), std::string::npos) << result.out;
}

TEST_P(KorvanDbTest, TriggersInASchemaKeepTheirBodies) {
  // A ";" inside a trigger's body, in a quoted text, or after a CASE's END
  // does not end the trigger; nor, on PostgreSQL, one inside a function's
  // dollar-quoted body, nor "$1" inside it.
  Spit(dir_ / "triggers.sql",
       postgres() ? "CREATE TABLE a (x integer);\nCREATE TABLE log (y text);\n"
                    "CREATE FUNCTION a_log() RETURNS trigger LANGUAGE plpgsql AS $body$\n"
                    "BEGIN\n"
                    "  INSERT INTO log VALUES (CASE WHEN NEW.x > 1 THEN 'big; END' ELSE 'small' END);\n"
                    "  INSERT INTO log VALUES ($$again$$ || ';');\n"
                    "  RETURN NEW;\n"
                    "END\n"
                    "$body$;\n"
                    "CREATE TRIGGER a_log AFTER INSERT ON a FOR EACH ROW EXECUTE FUNCTION a_log();\n"
                    "CREATE FUNCTION twice(integer) RETURNS integer LANGUAGE sql AS 'SELECT $1 * 2';\n"
                    "INSERT INTO a VALUES (twice(1));\n"
                  : "CREATE TABLE a (x);\nCREATE TABLE log (y);\n"
                    "CREATE TRIGGER a_log AFTER INSERT ON a BEGIN\n"
                    "  INSERT INTO log VALUES (CASE WHEN new.x > 1 THEN 'big; END' ELSE 'small' END);\n"
                    "  INSERT INTO log VALUES ('again;');\n"
                    "END;\n"
                    "INSERT INTO a VALUES (2);\n");
  std::string other = NewDatabase("other");
  ToolResult result = Run({other, "create", (dir_ / "triggers.sql").string()});
  ASSERT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(Rows("SELECT y FROM log ORDER BY y", other), "again;|big; END");
}

// A database made before the value history: the upgrade adds its
// procedure, which then values the catalogue's periods.
TEST_P(KorvanDbTest, UpgradeAddsTheValueHistoryToADatabaseMadeBeforeIt) {
  const std::string exists = postgres() ? "SELECT count(*) FROM pg_proc WHERE proname = 'getvaluehistory'"
                                        : "SELECT count(*) FROM kv_procedure WHERE name = 'GetValueHistory'";
  Value(postgres() ? "DROP FUNCTION GetValueHistory(text, text, text, text, text)"
                   : "DELETE FROM kv_procedure WHERE name = 'GetValueHistory'");
  ASSERT_EQ(Value(exists), "0");
  ToolResult result = Tool({"upgrade"});
  ASSERT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(Value(exists), "1");
  if (postgres()) {
    Value("INSERT INTO VehicleValue VALUES ('ABC0001', 2020, 2025, 6, 1001, 1201), "
          "('ABC0001', 2020, 2026, 1, 2000, 3000)");
    EXPECT_EQ(Rows("SELECT * FROM GetValueHistory('ABC0001', '2020', 'XX', '', '36')"),
              "2025|6|951.00|1051.00|1141.00|1261.00|2026|1|1900.00|2100.00|2850.00|3150.00");
  }
}

TEST_P(KorvanDbTest, UpgradeBringsADatabaseOfAnEarlierSchemaUpToDate) {
  ASSERT_EQ(Tool({"import", Catalogue("good").string()}).exit_code, 0);
  // What a database made before the table of published makes looks like,
  // with a procedure body of the operator's own.
  // What a database made before the table of published makes looks like,
  // with a procedure body of the operator's own.
  const std::string own_body = postgres() ? "UPDATE kv_Client SET HitCount = HitCount + 2 WHERE ID = $1::bigint"
                                          : "UPDATE kv_Client SET HitCount = HitCount + 2 WHERE ID = ?1";
  const std::string body = postgres() ? "SELECT prosrc FROM pg_proc WHERE proname = 'kv_updatecounter'"
                                      : "SELECT body FROM kv_procedure WHERE name = 'KV_UpdateCounter'";
  if (postgres()) {
    EXPECT_EQ(Value("DROP TABLE make_published; DROP INDEX Vehicle_by_make; "
                    "DROP FUNCTION make_published_on_vehicle, make_published_on_section_entry, make_published_on_make, "
                    "make_published_on_all, make_published_rebuild, make_published_refresh, make_published_deferred CASCADE; "
                    "CREATE OR REPLACE FUNCTION KV_UpdateCounter(text) RETURNS SETOF void LANGUAGE sql AS '" +
                    own_body + "'"),
              "");
  } else {
    std::string older = Value(
        "SELECT group_concat('DROP ' || type || ' IF EXISTS ' || name, ';') FROM sqlite_schema "
        "WHERE type IN ('trigger', 'view', 'table') AND name LIKE 'make_%' OR name = 'Vehicle_by_make'");
    older += ";UPDATE kv_procedure SET body = '" + own_body + "' WHERE name = 'KV_UpdateCounter';";
    sqlite3* handle = nullptr;
    ASSERT_EQ(sqlite3_open_v2(db().c_str(), &handle, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(handle, older.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(handle);
    sqlite3_close(handle);
  }
  std::string before = Dump();

  for (int run = 0; run < 2; ++run) {
    ToolResult result = Tool({"upgrade"});
    ASSERT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(Dump(), before);
    EXPECT_EQ(Rows("SELECT Type_Code || code || name FROM make_published ORDER BY 1"), "AABCAlpha");
    EXPECT_EQ(Value(body), own_body);
  }
  // The triggers came with it.
  Value("INSERT INTO Vehicle_PublicationSection VALUES ('DEF0001', 'B')");
  EXPECT_EQ(Rows("SELECT Type_Code || code || name FROM make_published ORDER BY 1"), "AABCAlpha|BDEFDelta");
}

TEST_P(KorvanDbTest, ReportsAKnownHistoryByteForByte) {
  ASSERT_EQ(Tool({"client", "Acme"}).exit_code, 0);
  ASSERT_EQ(Tool({"client", "Bright \"Motors\", Ltd"}).exit_code, 0);
  // Acme: a steady 3 a day for a week, then 50 on one day; Bright: a few.
  std::string rows;
  for (int day = 2; day <= 8; ++day) rows += "(1, '2026-03-0" + std::to_string(day) + "', 3),";
  rows += "(1, '2026-03-09', 50), (1, '2026-04-30', 7), (1, '2026-05-01', 1000), (2, '2026-02-28', 9), "
          "(2, '2026-04-01', 4)";
  Value("INSERT INTO kv_HitDay (ClientID, Day, Hits) VALUES " + rows);
  struct Case {
    std::vector<std::string> args;
    std::string csv;
  };
  const std::string head = "ID,Client,Period,Hits,Unusual days\r\n";
  const std::string bright = "2,\"Bright \"\"Motors\"\", Ltd\",";
  const std::string all = ",All clients,";  // the total of every client, last
  const Case cases[] = {
      {{"--from", "2026-03-01", "--to", "2026-04-30"},
       head + "1,Acme,2026-03,71,1\r\n1,Acme,2026-04,7,\r\n1,Acme,total,78,1\r\n" + bright + "2026-03,0,\r\n" + bright +
           "2026-04,4,\r\n" + bright + "total,4,\r\n" + all + "2026-03,71,\r\n" + all + "2026-04,11,\r\n" + all +
           "total,82,\r\n"},
      {{"--from", "2026-03-08", "--to", "2026-03-16", "--by", "week"},
       // 8 March 2026 is a Sunday: the end of ISO week 10.
       head + "1,Acme,2026-W10,3,\r\n1,Acme,2026-W11,50,1\r\n1,Acme,2026-W12,0,\r\n1,Acme,total,53,1\r\n" + bright +
           "2026-W10,0,\r\n" + bright + "2026-W11,0,\r\n" + bright + "2026-W12,0,\r\n" + bright + "total,0,\r\n" +
           all + "2026-W10,3,\r\n" + all + "2026-W11,50,\r\n" + all + "2026-W12,0,\r\n" + all + "total,53,\r\n"},
      {{"--from", "2026-03-08", "--to", "2026-03-10", "--by", "day"},
       head + "1,Acme,2026-03-08,3,\r\n1,Acme,2026-03-09,50,1\r\n1,Acme,2026-03-10,0,\r\n1,Acme,total,53,1\r\n" +
           bright + "2026-03-08,0,\r\n" + bright + "2026-03-09,0,\r\n" + bright + "2026-03-10,0,\r\n" + bright +
           "total,0,\r\n" + all + "2026-03-08,3,\r\n" + all + "2026-03-09,50,\r\n" + all + "2026-03-10,0,\r\n" + all +
           "total,53,\r\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> command = {"report", "--csv"};
    command.insert(command.end(), c.args.begin(), c.args.end());
    ToolResult result = Tool(command);
    ASSERT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(result.out, c.csv) << c.args[1];
  }
  // The text: the total of every client in a section of its own, last.
  ToolResult text_report = Tool({"report", "--from", "2026-03-01", "--to", "2026-04-30"});
  ASSERT_EQ(text_report.exit_code, 0) << text_report.err;
  const std::string all_text = "\nAll clients\n  2026-03             71\n  2026-04             11\n  total               82  API 0 %\n";
  EXPECT_EQ(text_report.out.substr(text_report.out.size() - std::min(text_report.out.size(), all_text.size())), all_text)
      << text_report.out;
  // The page: a chart for each client and one of them all, the unusual
  // period marked.
  const std::string page = (dir_ / "report.html").string();
  ToolResult html = Tool({"report", "--from", "2026-03-01", "--to", "2026-04-30", "--html", page});
  ASSERT_EQ(html.exit_code, 0) << html.err;
  const std::string text = Slurp(page);
  EXPECT_EQ(Split(text, '\n').size() > 10, true);
  size_t charts = 0;
  for (size_t at = 0; (at = text.find("<svg ", at)) != std::string::npos; ++at) ++charts;
  EXPECT_EQ(charts, 3u);
  EXPECT_NE(text.find("<h2>All clients: 82 hits, <span class=\"api-share\">API 0 %</span></h2>"), std::string::npos);
  EXPECT_NE(text.find("<rect class=\"bar unusual\""), std::string::npos);
  EXPECT_NE(text.find("Bright &quot;Motors&quot;, Ltd"), std::string::npos);
  for (const char* load : {"src=", "href=", "<link", "<script", "url("})
    EXPECT_EQ(text.find(load), std::string::npos) << "the page loads nothing: " << load;
}

// The API's share of each client's hits, from the history's rows of the
// API: rounded to whole percents, yet never shown as none or all while
// both the pages and the API had some.
TEST_P(KorvanDbTest, ReportsTheApisShareOfEachClientsHits) {
  struct Case {
    const char* client;
    long long hits, api;
    std::string share;  // what follows the client's total in the text ("" for nothing)
  };
  const Case cases[] = {
      {"TwoOfThree", 3, 2, "  API 67 %"}, {"OneInAThousand", 1000, 1, "  API <1 %"},
      {"AllButOne", 1000, 999, "  API >99 %"}, {"PagesOnly", 4, 0, "  API 0 %"},
      {"ApiOnly", 5, 5, "  API 100 %"}, {"NoHits", 0, 0, ""},
  };
  std::string days, api_days;
  for (size_t i = 0; i < std::size(cases); ++i) {
    ASSERT_EQ(Tool({"client", cases[i].client}).exit_code, 0);
    const std::string id = std::to_string(i + 1);
    // Split over two days and two months, to add up across periods.
    if (cases[i].hits)
      days += "(" + id + ", '2026-03-31', 1), (" + id + ", '2026-04-01', " + std::to_string(cases[i].hits - 1) + "),";
    if (cases[i].api) api_days += "(" + id + ", '2026-04-01', " + std::to_string(cases[i].api) + "),";
  }
  days.pop_back();
  api_days.pop_back();
  Value("INSERT INTO kv_HitDay (ClientID, Day, Hits) VALUES " + days);
  Value("INSERT INTO kv_ApiHitDay (ClientID, Day, Hits) VALUES " + api_days);
  // A row of the API outside the period does not count.
  Value("INSERT INTO kv_ApiHitDay (ClientID, Day, Hits) VALUES (1, '2026-05-01', 7)");

  ToolResult text = Tool({"report", "--from", "2026-03-01", "--to", "2026-04-30"});
  ASSERT_EQ(text.exit_code, 0) << text.err;
  for (const Case& c : cases) {
    char total[64];
    std::snprintf(total, sizeof total, "  %-10s  %10lld", "total", c.hits);
    const size_t section = text.out.find(std::string("  ") + c.client + "\n");
    ASSERT_NE(section, std::string::npos) << c.client;
    const size_t line = text.out.find(total, section);
    EXPECT_EQ(text.out.substr(line, text.out.find('\n', line) - line), total + c.share) << c.client;
  }
  // All clients: 1007 of 2012.
  const size_t all = text.out.find("\nAll clients\n");
  ASSERT_NE(all, std::string::npos);
  EXPECT_NE(text.out.find("      2012  API 50 %\n", all), std::string::npos) << text.out.substr(all);

  const std::string page = (dir_ / "report.html").string();
  ToolResult html = Tool({"report", "--from", "2026-03-01", "--to", "2026-04-30", "--html", page});
  ASSERT_EQ(html.exit_code, 0) << html.err;
  const std::string out = Slurp(page);
  EXPECT_NE(out.find("<h2>1 TwoOfThree: 3 hits, <span class=\"api-share\">API 67 %</span></h2>"), std::string::npos);
  EXPECT_NE(out.find("<h2>2 OneInAThousand: 1000 hits, <span class=\"api-share\">API &lt;1 %</span></h2>"),
            std::string::npos);
  EXPECT_NE(out.find("<h2>6 NoHits: 0 hits</h2>"), std::string::npos);
  // TwoOfThree's months: the API's hits in April alone.
  EXPECT_NE(out.find("<tr><td>2026-03</td><td>1</td><td>0</td></tr>\n<tr><td>2026-04</td><td>2</td><td>2</td></tr>\n"
                     "<tr><th>Total</th><th>3</th><th>2</th></tr>"),
            std::string::npos)
      << out;
}

// A database made before the history told the API's hits apart: the
// report says the share is unknown instead of showing none; the upgrade
// adds the API's counter, and its hits from then on are told apart.
TEST_P(KorvanDbTest, UpgradeAddsTheApisShareToAnEarlierDatabase) {
  ASSERT_EQ(Tool({"client", "Acme"}).exit_code, 0);
  Value("UPDATE kv_Client SET HitCount = HitCount + 1 WHERE ID = 1");
  if (postgres()) {
    Value("DROP FUNCTION KV_UpdateCounterApi(text)");
  } else {
    Value("DELETE FROM kv_procedure WHERE name = 'KV_UpdateCounterApi'");
    Value("DROP VIEW kv_api_hit");
  }
  Value("DROP TABLE kv_ApiHitDay");
  const std::vector<std::string> today = {"report", "--by", "day", "--from", Value(postgres() ? "SELECT CAST(now() AT TIME ZONE 'UTC' AS date)" : "SELECT date('now')")};
  ToolResult before = Tool(today);
  ASSERT_EQ(before.exit_code, 0) << before.err;
  EXPECT_NE(before.out.find("The API's share is unknown"), std::string::npos) << before.out;
  EXPECT_EQ(before.out.find("API 0 %"), std::string::npos) << before.out;
  const std::string page = (dir_ / "report.html").string();
  std::vector<std::string> html_command = today;
  html_command.insert(html_command.end(), {"--html", page});
  ASSERT_EQ(Tool(html_command).exit_code, 0);
  EXPECT_NE(Slurp(page).find("<h2>1 Acme: 1 hits</h2>"), std::string::npos);
  EXPECT_EQ(Slurp(page).find("<th>API</th>"), std::string::npos);

  ToolResult upgrade = Tool({"upgrade"});
  ASSERT_EQ(upgrade.exit_code, 0) << upgrade.err;
  Value(postgres() ? "SELECT count(*) FROM KV_UpdateCounterApi('1')" : "INSERT INTO kv_api_hit (ClientID) VALUES (1)");
  EXPECT_EQ(Value("SELECT HitCount FROM kv_Client WHERE ID = 1"), "2");
  ToolResult after = Tool(today);
  ASSERT_EQ(after.exit_code, 0) << after.err;
  EXPECT_EQ(after.out.find("unknown"), std::string::npos) << after.out;
  EXPECT_NE(after.out.find("API 50 %"), std::string::npos) << after.out;
}

// A client's usual day counts from its first hit: a client that began in
// the period is not weighed against the days before it existed, and one
// that had hits before the period is weighed against all of it.
TEST_P(KorvanDbTest, AUsualDayCountsFromTheClientsFirstHit) {
  struct Case {
    std::string client, rows;
    std::vector<std::string> marks;  // its lines of unusual days
  };
  auto days = [](int client, int from, int to, int hits) {
    std::string rows;
    for (int day = from; day <= to; ++day)
      rows += "(" + std::to_string(client) + ", '2026-03-" + (day < 10 ? "0" : "") + std::to_string(day) + "', " +
              std::to_string(hits) + "),";
    return rows;
  };
  const std::vector<Case> cases = {
      {"Newcomer", "(1, '2026-03-20', 60)," + days(1, 21, 31, 20), {}},
      {"Launch", "(2, '2026-03-25', 30)," + days(2, 26, 31, 2),
       {"  ! 2026-03-25: 30 hits, against a usual day of 2"}},
      {"Veteran", "(3, '2026-01-05', 1), (3, '2026-03-31', 25),",
       {"  ! 2026-03-31: 25 hits, against a usual day of 0"}},
      {"Later", "(4, '2026-04-02', 500),", {}},
  };
  std::string rows;
  for (const Case& c : cases) {
    ASSERT_EQ(Tool({"client", c.client}).exit_code, 0);
    rows += c.rows;
  }
  rows.pop_back();
  Value("INSERT INTO kv_HitDay (ClientID, Day, Hits) VALUES " + rows);
  ToolResult report = Tool({"report", "--from", "2026-03-01", "--to", "2026-03-31"});
  ASSERT_EQ(report.exit_code, 0) << report.err;
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].client);
    const std::string heading = "\n" + std::to_string(i + 1) + "  " + cases[i].client + "\n";
    const size_t start = report.out.find(heading);
    ASSERT_NE(start, std::string::npos) << report.out;
    std::vector<std::string> marks;
    for (const std::string& line : Split(report.out.substr(start + 1, report.out.find("\n\n", start + 1) - start - 1), '\n'))
      if (line.rfind("  ! 2026", 0) == 0) marks.push_back(line);
    EXPECT_EQ(marks, cases[i].marks) << report.out;
  }
}

TEST_P(KorvanDbTest, ReportRefusesBadArguments) {
  const std::vector<std::vector<std::string>> bad = {
      {"--from", "2026-02-30"}, {"--to", "yesterday"}, {"--by", "year"}, {"--from"},
      {"--csv", "--html", "x.html"}, {"--bogus"}, {"--from", "2026-05-01", "--to", "2026-04-01"},
  };
  for (const auto& args : bad) {
    std::vector<std::string> command = {"report"};
    command.insert(command.end(), args.begin(), args.end());
    ToolResult result = Tool(command);
    EXPECT_NE(result.exit_code, 0) << args[0];
    EXPECT_NE(result.err, "") << args[0];
    EXPECT_EQ(result.out, "") << args[0];
  }
}

// A database made before the hit history: the report says how to get
// one, and once upgraded every hit is counted by day as by the counter.
TEST_P(KorvanDbTest, UpgradeAddsTheHitHistoryToAnOlderDatabase) {
  ASSERT_EQ(Tool({"client", "Acme"}).exit_code, 0);
  Value(postgres() ? "DROP FUNCTION kv_hit_day CASCADE" : "DROP TRIGGER kv_hit_day");
  Value("DROP TABLE kv_HitDay");
  ToolResult before = Tool({"report"});
  EXPECT_EQ(before.exit_code, 1);
  EXPECT_NE(before.err.find("korvan-db upgrade adds it"), std::string::npos) << before.err;
  ASSERT_EQ(Tool({"upgrade"}).exit_code, 0);
  for (int hit = 0; hit < 2; ++hit) Value("UPDATE kv_Client SET HitCount = HitCount + 1 WHERE ID = 1");
  ToolResult after = Tool({"report", "--csv", "--by", "day", "--from", "2000-01-01"});
  ASSERT_EQ(after.exit_code, 0) << after.err;
  EXPECT_NE(after.out.find("1,Acme,total,2,\r\n"), std::string::npos) << after.out.substr(after.out.size() - 200);
  EXPECT_EQ(Value("SELECT HitCount FROM kv_Client WHERE ID = 1"), "2");
}

// A database whose hit history counted queued hits on the day they ran:
// upgrade makes its trigger anew, and the database then has the schema's
// shape. The day the trigger takes is kv_hit_queued_day's while it holds
// one (the connection that runs the queue sets it in its transaction),
// today's otherwise.
TEST_F(SqliteFileTest, UpgradeReplacesTheHitHistorysTrigger) {
  ASSERT_EQ(Tool({"client", "Acme"}).exit_code, 0);
  const std::string schema = Schema();
  Value("DROP TRIGGER kv_hit_day");
  Value("DROP TABLE kv_hit_queued_day");
  Value("CREATE TRIGGER kv_hit_day AFTER UPDATE OF HitCount ON kv_Client WHEN NEW.HitCount > OLD.HitCount BEGIN "
        "INSERT INTO kv_HitDay (ClientID, Day, Hits) VALUES (NEW.ID, date('now'), NEW.HitCount - OLD.HitCount) "
        "ON CONFLICT (ClientID, Day) DO UPDATE SET Hits = Hits + excluded.Hits; END");
  ToolResult upgrade = Tool({"upgrade"});
  ASSERT_EQ(upgrade.exit_code, 0) << upgrade.err;
  EXPECT_EQ(Schema(), schema);
  const std::string count = "UPDATE kv_Client SET HitCount = HitCount + 1 WHERE ID = 1";
  Value("INSERT INTO kv_hit_queued_day (Day) VALUES ('2000-03-01')");
  Value(count);
  Value(count);
  Value("DELETE FROM kv_hit_queued_day");
  Value(count);
  EXPECT_EQ(Rows("SELECT Day, Hits FROM kv_HitDay ORDER BY Day"), "2000-03-01|2|" + Value("SELECT date('now')") + "|1");
}

// The connection line's password is the operator's secret: no message
// of the tool shows it, whatever fails.
TEST(KorvanDbPostgres, NoMessageShowsThePassword) {
  char pattern[] = "/tmp/korvan-db-test-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string nobody_there = pattern, password = "Pa55-w0rd!";
  const std::string line = "Provider=PostgreSQL;Data Source=" + nobody_there +
                           ";Initial Catalog=korvan;User ID=korvan;Password=" + password;
  for (const std::vector<std::string>& command :
       {std::vector<std::string>{"create"}, {"counters"}, {"client", "Acme"}, {"import", nobody_there}}) {
    std::string out = nobody_there + "/out";
    std::string shell = std::string(KORVAN_DB_TOOL) + " " + ShellQuoted(line);
    for (const std::string& arg : command) shell += " " + ShellQuoted(arg);
    int status = std::system((shell + " >" + out + " 2>&1").c_str());
    std::string said = Slurp(out);
    EXPECT_NE(status, 0) << command[0];
    EXPECT_NE(said.find("PostgreSQL"), std::string::npos) << command[0] << ": " << said;
    EXPECT_EQ(said.find(password), std::string::npos) << command[0] << ": " << said;
  }
  fs::remove_all(nobody_there);
}

// Pages' writes on a SQLite file, from a thread of the test: small write
// transactions one after another, each counting a hit of client 1 as an
// estimate does, until stopped. A write that finds the lock taken for a
// quarter of a second is dropped, as a page would queue it.
class PageWrites {
 public:
  explicit PageWrites(const std::string& path) : thread_([this, path] { Write(path); }) {}
  ~PageWrites() { Stop(); }
  // Waits until the pages have committed once more (at most 10 s), so that
  // a command runs among writes however the machine schedules the thread.
  void WaitForAnotherCommit() const {
    const long before = commits_;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (commits_ == before && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // Stops the writes; gives how many committed.
  long Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    return commits_;
  }

 private:
  void Write(const std::string& path) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
      sqlite3_busy_timeout(db, 250);
      sqlite3_exec(db, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
      while (!stop_)
        if (sqlite3_exec(db, "UPDATE kv_Client SET HitCount = HitCount + 1 WHERE ID = 1", nullptr, nullptr,
                         nullptr) == SQLITE_OK)
          ++commits_;
    }
    sqlite3_close(db);
  }

  std::atomic<bool> stop_{false};
  std::atomic<long> commits_{0};
  std::thread thread_;
};

// Every command that writes, run while pages commit their hits beside it:
// each waits for the write lock and does its work, none is refused with
// "database is locked". Several rounds: a transaction that reads before
// it writes fails only when, as it comes to write, a page holds the lock or
// has committed since its first read.
TEST_F(SqliteFileTest, CommandsThatWriteWaitForPagesWrites) {
  ASSERT_EQ(Tool({"client", "Acme"}).exit_code, 0);
  const std::string catalogue = Catalogue("good").string();
  std::vector<std::vector<std::string>> commands = {{"import", catalogue}};
  for (int round = 1; round <= 3; ++round) {
    const std::string n = std::to_string(round);
    std::vector<std::vector<std::string>> more = {{"import", "--replace", catalogue},
                                                  {"client", "Acme", "--title", "Acme " + n},
                                                  {"client", "Newcomer " + n, "--trade"},
                                                  {"apikey", "Acme"},
                                                  {"apikey", "Acme", "--revoke", n},
                                                  {"upgrade"}};
    commands.insert(commands.end(), more.begin(), more.end());
  }
  PageWrites pages(db());
  for (const std::vector<std::string>& command : commands) {
    pages.WaitForAnotherCommit();
    ToolResult result = Tool(command);
    std::string named;
    for (const std::string& arg : command) named += arg + " ";
    EXPECT_EQ(result.exit_code, 0) << named << "\n" << result.err;
    EXPECT_EQ(result.err.find("locked"), std::string::npos) << named << "\n" << result.err;
  }
  pages.WaitForAnotherCommit();
  const long hits = pages.Stop();
  EXPECT_GT(hits, static_cast<long>(commands.size())) << "the pages did not write between the commands";
  EXPECT_EQ(Value("SELECT HitCount FROM kv_Client WHERE ID = 1"), std::to_string(hits));
  EXPECT_EQ(Value("SELECT count(*) FROM Vehicle"), "2");
  EXPECT_EQ(Value("SELECT Title FROM kv_Client WHERE ID = 1"), "Acme 3");
  EXPECT_EQ(Value("SELECT count(*) FROM kv_Client"), "4");
  EXPECT_EQ(Value("SELECT count(*) FROM kv_ApiKey WHERE Revoked IS NOT NULL"), "3");
}

// A writer that holds the lock for seconds, as a slow page or another
// tool might: the command waits it out and then makes its change, after
// the writer's.
TEST_F(SqliteFileTest, ACommandWaitsOutAWriterThatHoldsTheLock) {
  ASSERT_EQ(Tool({"client", "Acme"}).exit_code, 0);
  sqlite3* writer = nullptr;
  ASSERT_EQ(sqlite3_open(db().c_str(), &writer), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(writer, "BEGIN IMMEDIATE; UPDATE kv_Client SET Title = 'the writer''s'", nullptr, nullptr,
                         nullptr),
            SQLITE_OK);
  std::thread commit_later([writer] {
    std::this_thread::sleep_for(std::chrono::seconds(2));
    sqlite3_exec(writer, "COMMIT", nullptr, nullptr, nullptr);
  });
  ToolResult result = Tool({"client", "Acme", "--title", "the command's"});
  commit_later.join();
  sqlite3_close(writer);
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(Value("SELECT Title FROM kv_Client"), "the command's");
}

// The message of a command that waited too long names the process that
// holds the lock, as /proc/locks shows it, not this one.
TEST_F(SqliteFileTest, TheWriteLockNamesItsHolder) {
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t holder = fork();
  if (holder == 0) {
    sqlite3* writer = nullptr;
    sqlite3_open(db().c_str(), &writer);
    const bool held = sqlite3_exec(writer, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
    if (write(ready[1], held ? "y" : "n", 1) != 1) _exit(1);
    pause();
    _exit(0);
  }
  char held = 0;
  ASSERT_EQ(read(ready[0], &held, 1), 1);
  EXPECT_EQ(held, 'y');
  const std::string named = db::sqlite::WriteLockHolder(db(), true);
  kill(holder, SIGKILL);
  waitpid(holder, nullptr, 0);
  close(ready[0]);
  close(ready[1]);
  EXPECT_EQ(named.rfind("process " + std::to_string(holder) + " (", 0), 0u) << named;
  EXPECT_NE(named.find("korvan_db_tool_tests"), std::string::npos) << named;
  EXPECT_EQ(db::sqlite::WriteLockHolder(db(), true), "");
}

// Client names that did not come through korvan-db client (which refuses
// control characters): another tool's, an older database's, an attacker's
// with write access. Each output shows them without a raw control byte,
// each line bounded, and the CSV with no cell a spreadsheet would run.
struct HostileName {
  std::string name;
  std::string shown;     // as the text outputs show it ("" : not checked)
  std::string csv_cell;  // its CSV cell ("" : not checked)
};

const HostileName kHostileNames[] = {
    {"Esc\x1b[2J\x1b[31mRed", "Esc\\x1b[2J\\x1b[31mRed", "Esc\\x1b[2J\\x1b[31mRed"},
    {"Bell\a", "Bell\\x07", "Bell\\x07"},
    {"Two\r\nLines", "Two\\x0d\\x0aLines", "Two\\x0d\\x0aLines"},
    {"C1\xc2\x9b" "31m", "C1\\xc2\\x9b31m", ""},
    {"=HYPERLINK(\"http://x.example\")", "=HYPERLINK(\"http://x.example\")",
     "\"'=HYPERLINK(\"\"http://x.example\"\")\""},
    {"+1", "+1", "\"'+1\""},
    {"-2", "-2", "\"'-2\""},
    {"@a", "@a", "\"'@a\""},
    {std::string(100000, 'n'), std::string(59, 'n') + "\xE2\x80\xA6", ""},
    // The longest name shown whole, and one more character; an escape is
    // never cut in two.
    {std::string(60, 's'), std::string(60, 's'), ""},
    {std::string(61, 't'), std::string(59, 't') + "\xE2\x80\xA6", ""},
    {std::string(57, 'e') + "\x1b" + std::string(9, 'z'), std::string(57, 'e') + "\xE2\x80\xA6", ""},
};

// The lines of an output, each checked: no control byte but its line end,
// at most `most` bytes.
void ExpectSafeLines(const std::string& output, size_t most, const std::string& what) {
  for (const std::string& line : Split(output, '\n')) {
    const std::string text = !line.empty() && line.back() == '\r' ? line.substr(0, line.size() - 1) : line;
    EXPECT_LE(text.size(), most) << what << ": " << text.substr(0, 200);
    for (unsigned char c : text)
      if (c < 0x20 || c == 0x7f) {
        ADD_FAILURE() << what << ": a raw control byte " << int(c) << " in: " << text.substr(0, 200);
        break;
      }
    EXPECT_EQ(text.find("\xc2\x9b"), std::string::npos) << what;
  }
}

TEST_F(SqliteFileTest, OutputsShowHostileClientNamesSafely) {
  for (size_t i = 0; i < std::size(kHostileNames); ++i)
    ASSERT_NE(Value("INSERT INTO kv_Client (ID, Name, Logo, HitCount) VALUES (" + std::to_string(i + 1) + ", '" +
                    kHostileNames[i].name + "', 1, " + std::to_string(i) + ")"),
              "<error>");
  ToolResult counters = Tool({"counters"});
  ASSERT_EQ(counters.exit_code, 0) << counters.err;
  ExpectSafeLines(counters.out, 100, "counters");
  // The column of hits starts at the same character on every line.
  std::optional<size_t> hits_column;
  for (const std::string& line : Split(counters.out, '\n')) {
    if (line.empty()) continue;
    size_t characters = 0, at = line.find_last_of(' ') + 1;
    for (size_t i = 0; i < at; ++i) characters += (static_cast<unsigned char>(line[i]) & 0xC0) != 0x80;
    if (!hits_column) hits_column = characters;
    EXPECT_EQ(characters, *hits_column) << line;
  }

  ToolResult text = Tool({"report"});
  ASSERT_EQ(text.exit_code, 0) << text.err;
  ExpectSafeLines(text.out, 100, "report");
  ToolResult csv = Tool({"report", "--csv"});
  ASSERT_EQ(csv.exit_code, 0) << csv.err;
  // A CSV cell keeps the whole name: its lines are as long as that, and
  // no longer.
  ExpectSafeLines(csv.out, 100000 + 100, "report --csv");

  // The site check names each client whose files it misses.
  const fs::path site = dir_ / "site";
  Spit(site / "korvan.exe", "#!/bin/sh\n");
  fs::permissions(site / "korvan.exe", fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
  Spit(site / "Dev2.udl", "[oledb]\nProvider=SQLite;Data Source=" + db() + "\n");
  struct passwd* me = getpwuid(geteuid());
  ASSERT_NE(me, nullptr);
  ToolResult check = Run({"check", site.string(), "--user", me->pw_name});
  ExpectSafeLines(check.out, 600 + 2 * site.string().size() + db().size(), "check");

  for (const HostileName& hostile : kHostileNames) {
    const std::string& shown = hostile.shown;
    if (!shown.empty()) {
      EXPECT_NE(counters.out.find("  " + shown + " "), std::string::npos) << shown << "\n" << counters.out;
      EXPECT_NE(text.out.find("  " + shown + "\n"), std::string::npos) << shown;
      EXPECT_NE(check.out.find("(" + shown + ")"), std::string::npos) << shown << "\n" << check.out;
    }
    if (!hostile.csv_cell.empty()) {
      EXPECT_NE(csv.out.find("," + hostile.csv_cell + ","), std::string::npos) << hostile.csv_cell << "\n" << csv.out;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Backends, KorvanDbTest, ::testing::Values(Backend::Sqlite, Backend::Postgres), BackendNamer());

}  // namespace
