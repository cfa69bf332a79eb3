#include "tools/korvan_db/import/csv.h"

#include "base/utf8.h"

namespace korvan_db {

namespace {

// The bytes that end or quote an unquoted field, or may end its line.
bool IsSpecial(char c) { return c == ',' || c == '"' || c == '\n' || c == '\r'; }

}  // namespace

int FirstInvalidUtf8Line(std::string_view text) {
  int line = 1;
  for (size_t i = 0; i < text.size();) {
    size_t length = Utf8SequenceLength(text, i);
    if (length == 0) return line;
    if (text[i] == '\n') ++line;
    i += length;
  }
  return 0;
}

void CsvReader::Refill() {
  if (at_end_ || !file_) {
    at_end_ = true;
    return;
  }
  buffer_.erase(0, pos_);
  pos_ = 0;
  char chunk[1 << 16];
  size_t got = std::fread(chunk, 1, sizeof chunk, file_);
  if (got == 0) {
    at_end_ = true;
    read_failed_ = std::ferror(file_) != 0;
  }
  buffer_.append(chunk, got);
}

int CsvReader::Peek(size_t ahead) {
  while (pos_ + ahead >= buffer_.size() && !at_end_) Refill();
  return pos_ + ahead < buffer_.size() ? static_cast<unsigned char>(buffer_[pos_ + ahead]) : -1;
}

char CsvReader::Take() {
  Peek();
  char c = buffer_[pos_++];
  raw_ += c;
  return c;
}

bool CsvReader::Next(CsvRecord& record) {
  if (!started_) {
    started_ = true;
    if (Peek(0) == 0xEF && Peek(1) == 0xBB && Peek(2) == 0xBF) pos_ += 3;
  }
  // A line that is empty (LF or CR LF alone) holds no record.
  for (;;) {
    if (Peek() == '\n') { ++pos_; ++line_; continue; }
    if (Peek() == '\r' && Peek(1) == '\n') { pos_ += 2; ++line_; continue; }
    break;
  }
  if (AtEnd()) return false;

  raw_.clear();
  record.line = line_;
  record.fields.clear();
  auto line_end_here = [this] { return Peek() == '\n' || (Peek() == '\r' && Peek(1) == '\n'); };
  for (;;) {
    std::string field;
    if (Peek() == '"') {
      int opened_at = line_;
      Take();
      for (;;) {
        if (AtEnd()) throw CsvError(opened_at, "a quoted field is not closed");
        char c = Take();
        if (c == '"') {
          if (Peek() == '"') { field += Take(); continue; }
          break;
        }
        if (c == '\n') ++line_;
        field += c;
      }
      if (!AtEnd() && Peek() != ',' && !line_end_here())
        throw CsvError(line_, "a character follows the closing quote of a field");
    } else {
      for (;;) {
        // The bytes up to the next comma, quote or line end are the field's
        // as they are: taken in one piece rather than byte by byte.
        size_t end = pos_;
        while (end < buffer_.size() && !IsSpecial(buffer_[end])) ++end;
        field.append(buffer_, pos_, end - pos_);
        raw_.append(buffer_, pos_, end - pos_);
        pos_ = end;
        if (AtEnd() || Peek() == ',' || line_end_here()) break;
        if (Peek() == '"') throw CsvError(line_, "a quote inside a field that does not begin with one");
        // A CR that no LF follows is the field's, as is the first byte of
        // a buffer refilled by the checks above.
        field += Take();
      }
    }
    record.fields.push_back(std::move(field));
    if (Peek() == ',') { Take(); continue; }
    // End of the record: a line end or the end of the text.
    if (!AtEnd()) {
      if (Take() == '\r') Take();
      ++line_;
    }
    break;
  }
  if (int bad = FirstInvalidUtf8Line(raw_))
    throw CsvError(record.line + bad - 1, "the text is not UTF-8 (save the file as UTF-8)");
  return true;
}

std::vector<CsvRecord> ParseCsv(std::string_view text) {
  CsvReader reader(text);
  std::vector<CsvRecord> records;
  for (CsvRecord record; reader.Next(record);) records.push_back(record);
  return records;
}

}  // namespace korvan_db
