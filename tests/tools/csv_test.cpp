// korvan-db's CSV reader (tools/korvan_db/import/csv.h) by tables of inputs: the
// records and the line each begins on, or the fault and its line; and the
// same records whether the text is read from memory or from a file in
// pieces of the reader's buffer.
#include "tools/korvan_db/import/csv.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using korvan_db::CsvError;
using korvan_db::CsvReader;
using korvan_db::CsvRecord;
using namespace std::string_literals;

// The size of the pieces the reader takes from a file.
constexpr size_t kPiece = 1 << 16;

struct Record {
  int line;
  std::vector<std::string> fields;
};

// Records as one text, each field escaped as gtest prints a string, so that
// a failure shows every CR, NUL and byte beyond ASCII.
std::string Shown(const std::vector<Record>& records) {
  std::string shown;
  for (const Record& record : records) {
    shown += std::to_string(record.line) + ":";
    for (const std::string& field : record.fields) shown += " " + ::testing::PrintToString(field);
    shown += "\n";
  }
  return shown;
}

// What a reader gives: its records, or the fault that stopped it ("line
// N: reason").
struct Outcome {
  std::vector<Record> records;
  std::string fault;
  std::string Text() const { return fault.empty() ? Shown(records) : fault; }
};

Outcome ReadAll(CsvReader& reader) {
  Outcome outcome;
  try {
    for (CsvRecord record; reader.Next(record);) outcome.records.push_back({record.line, record.fields});
  } catch (const CsvError& error) {
    outcome.fault = "line " + std::to_string(error.line()) + ": " + error.what();
  }
  return outcome;
}

Outcome FromMemory(const std::string& text) {
  CsvReader reader{std::string_view(text)};
  return ReadAll(reader);
}

Outcome FromFile(const std::string& text) {
  std::FILE* file = std::tmpfile();
  if (!file) return {{}, "no temporary file"};
  std::fwrite(text.data(), 1, text.size(), file);
  std::rewind(file);
  CsvReader reader(file);
  Outcome outcome = ReadAll(reader);
  if (reader.ReadFailed()) outcome.fault += " (the read failed)";
  std::fclose(file);
  return outcome;
}

std::string Fault(int line, const std::string& reason) { return "line " + std::to_string(line) + ": " + reason; }

const char kUnclosed[] = "a quoted field is not closed";
const char kAfterQuote[] = "a character follows the closing quote of a field";
const char kStrayQuote[] = "a quote inside a field that does not begin with one";
const char kNotUtf8[] = "the text is not UTF-8 (save the file as UTF-8)";

struct Case {
  const char* name;
  std::string text;
  std::vector<Record> records;  // when it reads
  std::string fault = "";       // when it stops instead
};

const Case kCases[] = {
    {"plain records", "code,name\nABC,Alpha\n", {{1, {"code", "name"}}, {2, {"ABC", "Alpha"}}}},
    {"no line end after the last record", "a,b\nc,d", {{1, {"a", "b"}}, {2, {"c", "d"}}}},
    {"empty fields", ",a,\n,\n", {{1, {"", "a", ""}}, {2, {"", ""}}}},
    {"a comma inside quotes", "\"Alpha, Inc\",x\n", {{1, {"Alpha, Inc", "x"}}}},
    {"doubled quotes are one quote", "\"say \"\"hi\"\"\",\"\"\"\"\n", {{1, {"say \"hi\"", "\""}}}},
    {"an empty quoted field", "\"\",x\n", {{1, {"", "x"}}}},
    {"CR LF line ends", "a,b\r\nc,d\r\n", {{1, {"a", "b"}}, {2, {"c", "d"}}}},
    {"a CR without LF is the field's", "a\rb,c\nd\r", {{1, {"a\rb", "c"}}, {2, {"d\r"}}}},
    {"a field over lines counts them", "\"two\nlines\",x\nnext,y\n", {{1, {"two\nlines", "x"}}, {3, {"next", "y"}}}},
    {"CR LF inside quotes stays", "\"a\r\nb\"\r\nc\r\n", {{1, {"a\r\nb"}}, {3, {"c"}}}},
    {"blank lines hold no record", "\na\n\n\r\nb\n\n", {{2, {"a"}}, {5, {"b"}}}},
    {"a blank field is not a blank line", " \nb\n", {{1, {" "}}, {2, {"b"}}}},
    {"the byte-order mark is skipped", "\xEF\xBB\xBFname\nx\n", {{1, {"name"}}, {2, {"x"}}}},
    {"a byte-order mark later is text", "a\n\xEF\xBB\xBF" "b\n", {{1, {"a"}}, {2, {"\xEF\xBB\xBF" "b"}}}},
    {"UTF-8 of two, three and four bytes", "Citro\xC3\xABn,\xE2\x82\xAC,\"\xF0\x9F\x9A\x97\"\n",
     {{1, {"Citro\xC3\xABn", "\xE2\x82\xAC", "\xF0\x9F\x9A\x97"}}}},
    // A NUL is well-formed UTF-8: the reader hands it on, and the import
    // refuses the field that holds it.
    {"a NUL is kept, quoted or not", "a\0b,\"c\0\"\n"s, {{1, {"a\0b"s, "c\0"s}}}},

    {"an unclosed quote", "\"abc\n", {}, Fault(1, kUnclosed)},
    {"an unclosed quote names the line it opens on", "a\nb,\"c\nd\ne\n", {}, Fault(2, kUnclosed)},
    {"a quote closed by a doubled quote at the end", "\"abc\"\"", {}, Fault(1, kUnclosed)},
    {"text after the closing quote", "\"a\"b,c\n", {}, Fault(1, kAfterQuote)},
    {"a CR alone after the closing quote", "\"a\"\rb\n", {}, Fault(1, kAfterQuote)},
    {"text after a quote closed on a later line", "x\n\"two\nlines\"z\n", {}, Fault(3, kAfterQuote)},
    {"a quote inside an unquoted field", "ab\"c\"\n", {}, Fault(1, kStrayQuote)},
    {"a blank before the opening quote", "a, \"b\"\n", {}, Fault(1, kStrayQuote)},
    {"Latin-1", "code,name\nDEF,Citro\xEBn\n", {}, Fault(2, kNotUtf8)},
    {"a stray continuation byte", "\x80\n", {}, Fault(1, kNotUtf8)},
    {"an overlong form", "\xC0\xAF\n", {}, Fault(1, kNotUtf8)},
    {"a surrogate", "\xED\xA0\x80\n", {}, Fault(1, kNotUtf8)},
    {"a sequence cut short by a comma", "\xE2\x82,x\n", {}, Fault(1, kNotUtf8)},
    {"a sequence cut short by the end", "ok\n\xE2\x82", {}, Fault(2, kNotUtf8)},
    {"bad UTF-8 on the second line of a quoted field", "a\n\"ok\n\xFF\"\n", {}, Fault(3, kNotUtf8)},
};

TEST(CsvReader, ReadsEachInputAsItsRulesSay) {
  for (const Case& c : kCases) {
    const std::string want = c.fault.empty() ? Shown(c.records) : c.fault;
    EXPECT_EQ(FromMemory(c.text).Text(), want) << c.name;
  }
}

TEST(CsvReader, ReadsAFileAsItReadsTheSameTextInMemory) {
  for (const Case& c : kCases) {
    const std::string want = c.fault.empty() ? Shown(c.records) : c.fault;
    EXPECT_EQ(FromFile(c.text).Text(), want) << c.name;
  }
}

// The file is read in pieces: a record, a line end, a doubled quote or a
// UTF-8 sequence that falls across the edge of two pieces reads as one.
TEST(CsvReader, ReadsWhatFallsAcrossTheEdgeOfTwoPiecesAsOne) {
  const std::string xs(kPiece - 1, 'x');  // the piece's last byte is the next one
  const struct {
    const char* name;
    std::string text;
    std::vector<Record> records;
    std::string fault = "";
  } cases[] = {
      {"CR LF", xs + "\r\nnext\r\n", {{1, {xs}}, {2, {"next"}}}},
      {"a CR without LF", xs + "\rmore\n", {{1, {xs + "\rmore"}}}},
      {"a comma", xs + ",y\n", {{1, {xs, "y"}}}},
      {"a doubled quote", "\"" + xs.substr(1) + "\"\"y\"\n", {{1, {xs.substr(1) + "\"y"}}}},
      {"a closing quote", "\"" + xs.substr(1) + "\",y\n", {{1, {xs.substr(1), "y"}}}},
      {"an opening quote", xs.substr(1) + ",\"a,b\"\n", {{1, {xs.substr(1), "a,b"}}}},
      {"a quote inside an unquoted field", xs + "\"\n", {}, Fault(1, kStrayQuote)},
      {"a UTF-8 sequence", xs + "\xC3\xAB\n", {{1, {xs + "\xC3\xAB"}}}},
      {"a sequence cut short", xs + "\xC3" "x\n", {}, Fault(1, kNotUtf8)},
      {"the line count", "\"" + xs.substr(1) + "\n\"\n\"a\n\nb\n", {}, Fault(3, kUnclosed)},
  };
  for (const auto& c : cases) {
    const std::string want = c.fault.empty() ? Shown(c.records) : c.fault;
    EXPECT_EQ(FromFile(c.text).Text(), want) << c.name;
    EXPECT_EQ(FromMemory(c.text).Text(), want) << c.name << " (in memory)";
  }
}

TEST(CsvReader, TellsAFailedReadFromTheEnd) {
  CsvRecord record;
  std::FILE* empty = std::tmpfile();
  ASSERT_NE(empty, nullptr);
  CsvReader at_end(empty);
  EXPECT_FALSE(at_end.Next(record));
  EXPECT_FALSE(at_end.ReadFailed());
  std::fclose(empty);

  // A folder opens for reading, and every read of it fails.
  std::FILE* folder = std::fopen(std::filesystem::temp_directory_path().c_str(), "r");
  ASSERT_NE(folder, nullptr);
  CsvReader failing(folder);
  EXPECT_FALSE(failing.Next(record));
  EXPECT_TRUE(failing.ReadFailed());
  std::fclose(folder);
}

TEST(ParseCsv, GivesTheRecordsTheReaderGives) {
  for (const Case& c : kCases) {
    if (!c.fault.empty()) {
      EXPECT_THROW(korvan_db::ParseCsv(c.text), CsvError) << c.name;
      continue;
    }
    std::vector<Record> records;
    for (const CsvRecord& record : korvan_db::ParseCsv(c.text)) records.push_back({record.line, record.fields});
    EXPECT_EQ(Shown(records), Shown(c.records)) << c.name;
  }
}

TEST(FirstInvalidUtf8Line, GivesTheLineOfTheFirstBadByteOrZero) {
  const struct {
    std::string text;
    int line;
  } cases[] = {
      {"", 0},
      {"plain\ntext\n", 0},
      {"\xC3\xAB\xE2\x82\xAC\xF0\x9F\x9A\x97\n", 0},
      {"a\0b"s, 0},
      {"\xFF", 1},
      {"a\nb\n\xEB\n\xFF", 3},
      {"a\r\nb\r\n\xC3", 3},
      {"a\n\n\n\xC0\xAF", 4},
  };
  for (const auto& c : cases)
    EXPECT_EQ(korvan_db::FirstInvalidUtf8Line(c.text), c.line) << ::testing::PrintToString(c.text);
}

}  // namespace
