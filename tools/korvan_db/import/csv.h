// A reader for CSV files with a header row: fields separated by ",",
// fields in double quotes may hold commas, line breaks and doubled quotes;
// lines end in LF or CR LF; the text must be UTF-8 (a leading byte-order
// mark is skipped). Blank lines are skipped.
#pragma once

#include <cstdio>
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

// Reads a CSV file record by record, holding one record and a buffer of
// the file at a time, so that its memory does not grow with the file.
// The first record is the header. Next() throws CsvError for an
// unterminated quote, a character after a closing quote, a quote inside an
// unquoted field, or bytes that are not UTF-8.
class CsvReader {
 public:
  // Reads from `file`, which stays the caller's to close.
  explicit CsvReader(std::FILE* file) : file_(file) {}
  // Reads from a text in memory.
  explicit CsvReader(std::string_view text) : buffer_(text), at_end_(true) {}

  // The next record; false at the end of the text.
  bool Next(CsvRecord& record);
  // Whether reading the file failed (as opposed to ending).
  bool ReadFailed() const { return read_failed_; }

 private:
  // The byte `ahead` places on, or -1 past the end.
  int Peek(size_t ahead = 0);
  char Take();
  bool AtEnd() { return Peek() < 0; }
  void Refill();

  std::FILE* file_ = nullptr;
  std::string buffer_;
  size_t pos_ = 0;
  bool at_end_ = false, read_failed_ = false, started_ = false;
  int line_ = 1;
  std::string raw_;  // the bytes of the record being read, for the UTF-8 check
};

// Splits the whole text into records, as CsvReader reads them.
std::vector<CsvRecord> ParseCsv(std::string_view text);

// The 1-based line of the first byte that is not valid UTF-8, or 0.
int FirstInvalidUtf8Line(std::string_view text);

}  // namespace korvan_db
