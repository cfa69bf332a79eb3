// korvan-db import: the catalogue's CSV files read as written, all or
// nothing, a bad file named with its line; the schema left as created, the
// published makes kept right, and the progress drawn on a terminal only.
#include "tests/tools/korvan_db_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <ostream>
#include <regex>
#include <string>
#include <tuple>
#include <vector>

namespace korvan_db_test {
namespace {

using namespace std::string_literals;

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
  WriteFileBytes(dir_ / "large" / "makes.csv", makes);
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
  WriteFileBytes(makes, "code,name\nABC,Alpha Motors\nDEF,Delta\n");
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
  WriteFileBytes(sections, "QQCode,PublicationSection_Code\nDEF0001,B\n");
  ASSERT_EQ(Tool({"import", sections.string()}).exit_code, 0);
  EXPECT_EQ(Rows(published), "AABCAlpha|BDEFDelta");

  WriteFileBytes(sections, "QQCode,PublicationSection_Code\nDEF0001,Q\n");
  ASSERT_EQ(Tool({"import", "--replace", sections.string()}).exit_code, 0);
  EXPECT_EQ(Rows(published), "BDEFDelta");

  fs::path makes = dir_ / "third" / "makes.csv";
  WriteFileBytes(makes, "code,name\nABC,Alpha\nDEF,Delta Motors\n");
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
  for (const auto& [file, content] : c.files) WriteFileBytes(folder / file, content);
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
  WriteFileBytes(folder / "vehicles.csv", "QQCode,Type_Code,Make_Code,Model_Code,Name\nDEF0002,A,DEF,,Coupe\n");
  WriteFileBytes(folder / "vehicle_sections.csv", "QQCode,PublicationSection_Code\nDEF0002,Q\nXYZ0001,Q\n");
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
  WriteFileBytes(sections, "QQCode,PublicationSection_Code\nDEF0001,B\n");
  ToolResult older = Tool({"import", sections.string()});
  ASSERT_EQ(older.exit_code, 0) << older.err;
  EXPECT_NE(older.err.find("korvan-db upgrade brings them up to date"), std::string::npos) << older.err;
  EXPECT_EQ(Rows(kPublished), "AABCAlpha|BDEFDelta");

  ASSERT_EQ(Tool({"upgrade"}).exit_code, 0);
  WriteFileBytes(sections, "QQCode,PublicationSection_Code\nDEF0001,Q\n");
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
    WriteFileBytes(file, values);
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
  WriteFileBytes(dir_ / "many" / "values.csv", values);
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

  WriteFileBytes(makes, "code,name\nABC,Alpha Motors\n");
  ToolResult replaced = Tool({"import", "--replace", makes.string()});
  ASSERT_EQ(replaced.exit_code, 0) << replaced.err;
  EXPECT_EQ(Rows("SELECT code || '=' || name FROM make ORDER BY 1"), "ABC=Alpha Motors");
  EXPECT_EQ(Value("SELECT count(*) FROM Vehicle"), "2");  // other tables untouched
}

TEST_F(SqliteFileTest, DrawsTheProgressOfAnImportOnATerminalOnly) {
  // KORVAN_DB_PROGRESS_AFTER=0 draws it from the first rows on, as a long
  // import does after its first seconds.
  ASSERT_EQ(Tool({"import", Catalogue("good").string()}).exit_code, 0);
  std::string vehicles = "QQCode,Type_Code,Make_Code,Model_Code,Name\n";
  for (int i = 1000; i < 1200; ++i) vehicles += "ABC" + std::to_string(i) + ",A,ABC,,Roadster\n";
  fs::path file = dir_ / "many" / "vehicles.csv";
  WriteFileBytes(file, vehicles);
  setenv("KORVAN_DB_PROGRESS_AFTER", "0", 1);
  ToolResult logged = Tool({"import", "--replace", file.string()});
  // On a terminal of its own, standard output and error as the terminal
  // shows them.
  std::string shown =
      RunKorvanDb(db(), "import --replace " + ShellQuoted(file.string()), ToolStreams::OnATerminal).output;
  unsetenv("KORVAN_DB_PROGRESS_AFTER");

  ASSERT_EQ(logged.exit_code, 0) << logged.err;
  EXPECT_EQ(logged.err, "");
  EXPECT_EQ(logged.out, file.string() + ": 200 rows\nimported 200 rows\n");
  // The line is drawn over in place and wiped before the summary.
  EXPECT_TRUE(std::regex_search(shown, std::regex("\rvehicles\\.csv: 64 rows, [0-9,]+ rows/s, [0-9]+ % read\x1b\\[K")))
      << shown;
  EXPECT_NE(shown.find("\r\x1b[K" + file.string() + ": 200 rows"), std::string::npos) << shown;
}

}  // namespace
}  // namespace korvan_db_test
