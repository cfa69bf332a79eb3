// A reader for CSV files with a header row: fields separated by ",",
// fields in double quotes may hold commas, line breaks and doubled quotes;
// lines end in LF or CR LF; the text must be UTF-8 (a leading byte-order
// mark is skipped). Blank lines are skipped.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace korvan_db {

// A fault in the file, at the line where the record begins.
class CsvError : public std::runtime_error {
 public:
  CsvError(int line, const std::string& reason) : std::runtime_error(reason), line_(line) {}
  int line() const { return line_; }

 private:
  int line_;
};

struct CsvRecord {
  int line = 0;  // line number (from 1) of the record's first character
  std::vector<std::string> fields;
};

// Splits the whole text into records. The first record is the header.
// Throws CsvError for an unterminated quote, a character after a closing
// quote, a quote inside an unquoted field, or bytes that are not UTF-8.
std::vector<CsvRecord> ParseCsv(std::string_view text);

// The 1-based line of the first byte that is not valid UTF-8, or 0.
int FirstInvalidUtf8Line(std::string_view text);

}  // namespace korvan_db
