// korvan-db as an operator runs it: the tool's process on a real SQLite
// file, its output and exit code, and the rows it leaves behind.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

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

class KorvanDbTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/korvan-db-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    ToolResult created = Tool({"create"});
    ASSERT_EQ(created.exit_code, 0) << created.err;
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string db() const { return (dir_ / "korvan.db").string(); }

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

  // Every row of the catalogue and client tables, one line each, so that
  // one comparison tells whether anything changed.
  std::string Dump() const {
    sqlite3* handle = nullptr;
    EXPECT_EQ(sqlite3_open_v2(db().c_str(), &handle, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    std::vector<std::string> lines;
    for (const char* table : {"make", "VehicleModel", "Vehicle", "PublicationSection", "Vehicle_PublicationSection",
                              "VehicleValue", "MileageBand", "MileageAdjustment", "ConditionAdjustment", "kv_Client"}) {
      sqlite3_stmt* stmt = nullptr;
      std::string sql = std::string("SELECT * FROM ") + table;
      EXPECT_EQ(sqlite3_prepare_v2(handle, sql.c_str(), -1, &stmt, nullptr), SQLITE_OK) << sql;
      while (sqlite3_step(stmt) == SQLITE_ROW) {
        std::string dump = table;
        for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
          const unsigned char* text = sqlite3_column_text(stmt, c);
          dump += "|" + (text ? std::string(reinterpret_cast<const char*>(text)) : std::string("NULL"));
        }
        lines.push_back(dump);
      }
      sqlite3_finalize(stmt);
    }
    sqlite3_close(handle);
    std::sort(lines.begin(), lines.end());
    std::string dump;
    for (const std::string& line : lines) dump += line + "\n";
    return dump;
  }

  // What sqlite_master holds (the pages aside), one line per entry: the
  // tables, indexes, triggers and views the database has.
  std::string Schema() const {
    sqlite3* handle = nullptr;
    EXPECT_EQ(sqlite3_open_v2(db().c_str(), &handle, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* stmt = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(handle,
                                 "SELECT type || '|' || name || '|' || tbl_name || '|' || coalesce(sql, 'NULL') "
                                 "FROM sqlite_master ORDER BY type, name",
                                 -1, &stmt, nullptr),
              SQLITE_OK);
    std::string schema;
    while (sqlite3_step(stmt) == SQLITE_ROW) schema += std::string(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0))) + "\n";
    sqlite3_finalize(stmt);
    sqlite3_close(handle);
    return schema;
  }

  std::string Value(const std::string& sql) const {
    sqlite3* handle = nullptr;
    sqlite3_open_v2(db().c_str(), &handle, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_stmt* stmt = nullptr;
    std::string value = "<error>";
    if (sqlite3_prepare_v2(handle, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK) {
      int rc = sqlite3_step(stmt);
      value = rc == SQLITE_ROW && sqlite3_column_text(stmt, 0)
                  ? reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0))
                  : (rc == SQLITE_ROW || rc == SQLITE_DONE ? "" : "<error>");
    }
    sqlite3_finalize(stmt);
    sqlite3_close(handle);
    return value;
  }

  fs::path dir_;
};

TEST_F(KorvanDbTest, CreateMakesTheSchemaAndRefusesAnExistingFile) {
  EXPECT_EQ(Value("SELECT count(*) FROM kv_procedure"), "4");
  EXPECT_EQ(Value("PRAGMA journal_mode"), "wal");
  std::string before = Slurp(db());
  ToolResult again = Tool({"create"});
  EXPECT_EQ(again.exit_code, 1);
  EXPECT_NE(again.err.find("exists already"), std::string::npos) << again.err;
  EXPECT_EQ(Slurp(db()), before);
}

TEST_F(KorvanDbTest, ASchemaThatFailsLeavesNoFileAndNamesTheLine) {
  Spit(dir_ / "broken.sql", "CREATE TABLE a (x);\n-- a comment; with a semicolon\nCREATE TABLE 'b;c' (y);\nCREATE TABLE a (z);\n");
  ToolResult result = Run({(dir_ / "other.db").string(), "create", (dir_ / "broken.sql").string()});
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_NE(result.err.find("broken.sql:4: table a already exists"), std::string::npos) << result.err;
  EXPECT_FALSE(fs::exists(dir_ / "other.db"));
}

TEST_F(KorvanDbTest, ImportsEveryFileOfAFolder) {
  ToolResult result = Tool({"import", Catalogue("good").string()});
  ASSERT_EQ(result.exit_code, 0) << result.err;
  EXPECT_NE(result.out.find("values.csv: 3 rows"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("imported 23 rows"), std::string::npos) << result.out;
  EXPECT_EQ(Value("SELECT Retail FROM VehicleValue WHERE QQCode = 'ABC0001' AND Year = 2023"), "13000");
  // An empty amount is NULL; an empty condition code is the empty text.
  EXPECT_EQ(Value("SELECT count(*) FROM VehicleValue WHERE Trade IS NULL AND Retail IS NULL"), "1");
  EXPECT_EQ(Value("SELECT Percent FROM ConditionAdjustment WHERE Code = ''"), "0");
}

TEST_F(KorvanDbTest, ReadsQuotedFieldsUtf8AndCrLf) {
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

TEST_F(KorvanDbTest, ReadsAFileLargerThanItsBufferRecordByRecord) {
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
  EXPECT_EQ(Value("SELECT count(*) FROM make WHERE name = 'Make ' || substr('xxxxxxx', 1, (instr('" +
                  std::string(digits) + "', substr(code, 3, 1)) - 1 + 36 * (instr('" + std::string(digits) +
                  "', substr(code, 2, 1)) - 1) + 1296 * (instr('" + std::string(digits) +
                  "', substr(code, 1, 1)) - 1)) % 7) || ' \"' || code || '\"' || char(13, 10) || 'line two'"),
            std::to_string(rows));
}

struct BadFile {
  const char* name;
  std::string file;
  std::string content;  // replaces the good file; empty removes it
  std::string expected;  // the start of the message
};

void PrintTo(const BadFile& bad, std::ostream* os) { *os << bad.name; }

class BadImportTest : public KorvanDbTest, public ::testing::WithParamInterface<BadFile> {};

TEST_P(BadImportTest, RefusesTheFileSaysWhereAndChangesNothing) {
  // A first import, then a second one with one bad file among good ones:
  // nothing of the second one may stay, the good files' rows included.
  ASSERT_EQ(Tool({"import", Catalogue("first").string()}).exit_code, 0);
  ASSERT_EQ(Tool({"client", "Acme", "--trade"}).exit_code, 0);
  std::string before = Dump();
  std::string schema = Schema();

  const BadFile& bad = GetParam();
  std::map<std::string, std::string> changes = {{bad.file, bad.content}};
  ToolResult result = Tool({"import", "--replace", Catalogue("second", changes).string()});
  EXPECT_EQ(result.exit_code, 1);
  std::string first_line = result.err.substr(0, result.err.find('\n'));
  std::string path_start = (dir_ / "second").string() + "/";
  EXPECT_EQ(first_line.substr(0, path_start.size() + bad.expected.size()), path_start + bad.expected) << result.err;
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
    {"DuplicateKey", "makes.csv", "code,name\nABC,Alpha\nDEF,Delta\nABC,Again\n",
     "makes.csv:4: UNIQUE constraint failed: make.code"},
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
    {"UnknownColumn", "makes.csv", "code,name,colour\nABC,Alpha,red\n", "makes.csv:1: no such column: colour"},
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

INSTANTIATE_TEST_SUITE_P(Files, BadImportTest, ::testing::ValuesIn(kBadFiles),
                         [](const ::testing::TestParamInfo<BadFile>& param_info) { return std::string(param_info.param.name); });

TEST_F(KorvanDbTest, ImportsLeaveTheSchemaAsCreated) {
  // An import into empty tables, a replacing one, and one that replaces
  // the makes alone: each loads its tables without their indexes and
  // triggers, which must all be back afterwards, as the schema made them.
  const std::string created = Schema();
  ASSERT_NE(created.find("index|VehicleValue_by_period|VehicleValue|CREATE INDEX"), std::string::npos) << created;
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

TEST_F(KorvanDbTest, ImportsKeepThePublishedMakesRight) {
  // Loads into empty tables, which go in without their triggers, and into
  // tables that have rows, whose triggers follow each row.
  const std::string published = "SELECT group_concat(Type_Code || code || name, '|') FROM make_published";
  ASSERT_EQ(Tool({"import", Catalogue("first").string()}).exit_code, 0);
  EXPECT_EQ(Value(published), "AABCAlpha");  // DEF0001 is only in section X

  fs::path sections = dir_ / "second" / "vehicle_sections.csv";
  Spit(sections, "QQCode,PublicationSection_Code\nDEF0001,B\n");
  ASSERT_EQ(Tool({"import", sections.string()}).exit_code, 0);
  EXPECT_EQ(Value(published), "AABCAlpha|BDEFDelta");

  Spit(sections, "QQCode,PublicationSection_Code\nDEF0001,Q\n");
  ASSERT_EQ(Tool({"import", "--replace", sections.string()}).exit_code, 0);
  EXPECT_EQ(Value(published), "BDEFDelta");

  fs::path makes = dir_ / "third" / "makes.csv";
  Spit(makes, "code,name\nABC,Alpha\nDEF,Delta Motors\n");
  ASSERT_EQ(Tool({"import", "--replace", makes.string()}).exit_code, 0);
  EXPECT_EQ(Value(published), "BDEFDelta Motors");
}

TEST_F(KorvanDbTest, AFaultAmongManyValueRowsIsPutDownToItsLine) {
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
  const Case cases[] = {
      {"a row equal to the one before it", {{150, row(149)}}, "values.csv:150: UNIQUE constraint failed: VehicleValue"},
      {"a row equal to the first, near the end", {{230, row(2)}}, "values.csv:230: UNIQUE constraint failed: VehicleValue"},
      {"the last row equal to the first", {{241, row(2)}}, "values.csv:241: UNIQUE constraint failed: VehicleValue"},
      {"a repeated row before a refused one", {{140, row(139)}, {145, "ABC0001,2020,2024,13,1,2"}},
       "values.csv:140: UNIQUE constraint failed: VehicleValue"},
      {"a repeated row before a broken record", {{140, row(139)}, {145, "ABC0001,20\"20,2024,6,1,2"}},
       "values.csv:140: UNIQUE constraint failed: VehicleValue"},
      {"a repeated row before a short record", {{140, row(139)}, {145, "ABC0001,2020"}},
       "values.csv:140: UNIQUE constraint failed: VehicleValue"},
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

TEST_F(KorvanDbTest, AKeyThatExistsIsAnErrorUnlessReplacing) {
  ASSERT_EQ(Tool({"import", Catalogue("first").string()}).exit_code, 0);
  fs::path makes = Catalogue("again") / "makes.csv";
  ToolResult again = Tool({"import", makes.string()});
  EXPECT_EQ(again.exit_code, 1);
  EXPECT_NE(again.err.find("makes.csv:2: UNIQUE constraint failed"), std::string::npos) << again.err;

  Spit(makes, "code,name\nABC,Alpha Motors\n");
  ToolResult replaced = Tool({"import", "--replace", makes.string()});
  ASSERT_EQ(replaced.exit_code, 0) << replaced.err;
  EXPECT_EQ(Value("SELECT group_concat(code || '=' || name) FROM make"), "ABC=Alpha Motors");
  EXPECT_EQ(Value("SELECT count(*) FROM Vehicle"), "2");  // other tables untouched
}

TEST_F(KorvanDbTest, AddsAClientThenChangesOnlyWhatIsGiven) {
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

TEST_F(KorvanDbTest, RefusesBadClientArguments) {
  EXPECT_EQ(Tool({"client", "Acme", "--colour"}).exit_code, 2);
  EXPECT_EQ(Tool({"client", "--trade"}).exit_code, 2);
  EXPECT_EQ(Tool({"client", "Acme", "--id", "seven"}).exit_code, 1);
  EXPECT_EQ(Value("SELECT count(*) FROM kv_Client"), "0");
}

TEST_F(KorvanDbTest, RefusesClientNamesThatAreNotPlainFileNames) {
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

TEST_F(KorvanDbTest, LeavesNoJournalFilesBehind) {
  // Run as root, files it left would belong to root, and the web server's
  // user could no longer write the database.
  for (const std::vector<std::string>& command :
       {std::vector<std::string>{"import", Catalogue("good").string()}, {"client", "Acme", "--trade"}, {"counters"}}) {
    ASSERT_EQ(Tool(command).exit_code, 0) << command[0];
    for (const char* suffix : {"-wal", "-shm", "-journal"})
      EXPECT_FALSE(fs::exists(db() + suffix)) << command[0] << " left " << suffix;
  }
}

TEST_F(KorvanDbTest, PrintsTheHitCounters) {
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

TEST_F(KorvanDbTest, ReachesTheDatabaseThroughADataLinkFile) {
  // A relative Data Source is taken from the data link's own folder, as the
  // program beside it does.
  Spit(dir_ / "Dev2.udl", "[oledb]\n; Everything after this line is an OLE DB initstring\nProvider=SQLite;Data Source=korvan.db\n");
  ASSERT_EQ(Tool({"client", "Acme"}).exit_code, 0);
  ToolResult result = Run({(dir_ / "Dev2.udl").string(), "counters"});
  ASSERT_EQ(result.exit_code, 0) << result.err;
  EXPECT_NE(result.out.find("1  Acme"), std::string::npos) << result.out;
}

TEST_F(KorvanDbTest, TriggersInASchemaKeepTheirBodies) {
  // A ";" inside a trigger's body, in a quoted text, or after a CASE's END
  // does not end the trigger.
  Spit(dir_ / "triggers.sql",
       "CREATE TABLE a (x);\nCREATE TABLE log (y);\n"
       "CREATE TRIGGER a_log AFTER INSERT ON a BEGIN\n"
       "  INSERT INTO log VALUES (CASE WHEN new.x > 1 THEN 'big; END' ELSE 'small' END);\n"
       "  INSERT INTO log VALUES ('again');\n"
       "END;\n"
       "INSERT INTO a VALUES (2);\n");
  ToolResult result = Run({(dir_ / "other.db").string(), "create", (dir_ / "triggers.sql").string()});
  ASSERT_EQ(result.exit_code, 0) << result.err;
  sqlite3* handle = nullptr;
  ASSERT_EQ(sqlite3_open_v2((dir_ / "other.db").c_str(), &handle, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  sqlite3_stmt* stmt = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(handle, "SELECT group_concat(y, '|') FROM log", -1, &stmt, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)), "big; END|again");
  sqlite3_finalize(stmt);
  sqlite3_close(handle);
}

TEST_F(KorvanDbTest, UpgradeBringsADatabaseOfAnEarlierSchemaUpToDate) {
  ASSERT_EQ(Tool({"import", Catalogue("good").string()}).exit_code, 0);
  // What a database made before the table of published makes looks like,
  // with a procedure body of the operator's own.
  std::string older = Value("SELECT group_concat('DROP ' || type || ' IF EXISTS ' || name, ';') FROM sqlite_schema "
                            "WHERE type IN ('trigger', 'view', 'table') AND name LIKE 'make_%' OR name = 'Vehicle_by_make'");
  older +=
      ";UPDATE kv_procedure SET body = 'UPDATE kv_Client SET HitCount = HitCount + 2 WHERE ID = ?1' "
      "WHERE name = 'KV_UpdateCounter';";
  sqlite3* handle = nullptr;
  ASSERT_EQ(sqlite3_open_v2(db().c_str(), &handle, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(handle, older.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(handle);
  sqlite3_close(handle);
  std::string before = Dump();

  for (int run = 0; run < 2; ++run) {
    ToolResult result = Tool({"upgrade"});
    ASSERT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(Dump(), before);
    EXPECT_EQ(Value("SELECT group_concat(Type_Code || code || name, '|') FROM make_published"), "AABCAlpha");
    EXPECT_EQ(Value("SELECT body FROM kv_procedure WHERE name = 'KV_UpdateCounter'"),
              "UPDATE kv_Client SET HitCount = HitCount + 2 WHERE ID = ?1");
  }
  // The triggers came with it.
  Value("INSERT INTO Vehicle_PublicationSection VALUES ('DEF0001', 'B')");
  EXPECT_EQ(Value("SELECT group_concat(Type_Code || code || name, '|') FROM make_published"), "AABCAlpha|BDEFDelta");
}

}  // namespace
