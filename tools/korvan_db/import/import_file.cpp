#include "tools/korvan_db/import/import_file.h"

#include "base/text.h"
#include "db/query.h"
#include "tools/korvan_db/import/batch_inserter.h"
#include "tools/korvan_db/import/csv.h"
#include "tools/korvan_db/import/import_progress.h"
#include "tools/korvan_db/import/import_support.h"

#include <algorithm>
#include <cstdio>
#include <optional>

namespace korvan_db {

namespace {

bool IsIdentifier(const std::string& name) {
  return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
  });
}

std::optional<long long> ParseWhole(const std::string& text) {
  if (text.empty()) return std::nullopt;
  size_t digits = text[0] == '-' ? 1 : 0;
  if (digits == text.size()) return std::nullopt;
  for (size_t i = digits; i < text.size(); ++i)
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
  long long value = 0;
  for (size_t i = digits; i < text.size(); ++i) {
    value = value * 10 + (text[i] - '0');
    if (value > 2147483648LL) return std::nullopt;  // past any 32-bit value, before it can overflow
  }
  if (digits) value = -value;
  if (value > 2147483647LL) return std::nullopt;
  return value;
}

// The file's records one at a time, each fault named by file and line.
class RecordsOf {
 public:
  explicit RecordsOf(const std::string& file) : file_(file), handle_(std::fopen(file.c_str(), "rb")), reader_(handle_) {
    if (!handle_) Fail(file, 0, "cannot be read");
  }
  ~RecordsOf() {
    if (handle_) std::fclose(handle_);
  }
  RecordsOf(const RecordsOf&) = delete;
  RecordsOf& operator=(const RecordsOf&) = delete;

  bool Next(CsvRecord& record) {
    bool more = false;
    try {
      more = reader_.Next(record);
    } catch (const CsvError& e) {
      Fail(file_, e.line(), e.what());
    }
    if (!more && reader_.ReadFailed()) Fail(file_, 0, "cannot be read");
    return more;
  }
  std::FILE* handle() const { return handle_; }

 private:
  const std::string& file_;
  std::FILE* handle_;
  CsvReader reader_;
};

// The columns that the header row names, in any order and letter case,
// each with the file's rule for it; a header that names a column twice,
// lacks a required one or names one that the table lacks is refused.
FileColumns ReadColumns(db::Query& query, const FileKind& kind, const std::string& file, const CsvRecord& first) {
  FileColumns columns;
  for (const std::string& raw : first.fields) {
    std::string name = Trim(raw);
    if (!IsIdentifier(name)) Fail(file, 1, "the header names the column " + Quoted(name));
    const Column* rule = nullptr;
    for (const Column& c : kind.columns)
      if (SameText(c.name, name)) rule = &c;
    for (const std::string& seen : columns.names)
      if (SameText(seen, name)) Fail(file, 1, "the header names the column " + name + " twice");
    columns.names.push_back(rule ? rule->name : name);
    columns.rules.push_back(rule);
  }
  for (const Column& c : kind.columns) {
    const bool present = std::any_of(columns.names.begin(), columns.names.end(),
                                     [&](const std::string& h) { return SameText(h, c.name); });
    if (c.required && !present) Fail(file, 1, std::string("the header lacks the column ") + c.name);
  }
  std::string names;
  for (size_t i = 0; i < columns.names.size(); ++i) names += (i ? ", " : "") + columns.names[i];
  // A column that the table lacks is the header's fault, not a row's.
  try {
    query.SetSql("SELECT " + names + " FROM " + kind.table + " WHERE 1 = 0");
    query.Open();
    query.Close();
  } catch (const std::exception& e) {
    Fail(file, 1, e.what());
  }
  return columns;
}

// Why the row's fields cannot go in as the columns' rules say (empty when
// they can); the whole numbers of its integer fields are kept with it.
std::string FieldFault(const FileColumns& columns, PendingRow& row) {
  const CsvRecord& record = row.record;
  const std::vector<std::string>& names = columns.names;
  if (record.fields.size() != names.size())
    return std::to_string(record.fields.size()) + " fields, but the header has " + std::to_string(names.size());
  row.numbers.resize(names.size());
  for (size_t i = 0; i < names.size(); ++i) {
    const std::string& value = record.fields[i];
    const Column* rule = columns.rules[i];
    // A NUL does not come through whole: PostgreSQL is handed each value
    // as a C string and keeps what stands before it; SQLite keeps the
    // bytes, but its functions and shell, as any C program, stop at it.
    // A field that holds one is refused rather than stored cut.
    if (value.find('\0') != std::string::npos) return "the column " + names[i] + " holds a NUL byte";
    if (value.empty()) {
      if (rule && !rule->nullable) return "the column " + names[i] + " is empty";
    } else if (rule && rule->type == ColumnType::Integer) {
      std::optional<long long> number = ParseWhole(value);
      if (!number) return "the column " + names[i] + " holds " + Quoted(value) + ", not a whole number";
      row.numbers[i] = *number;
    }
  }
  return {};
}

}  // namespace

int ImportFile(db::Query& query, const db::OperatorSql& dialect, const FileKind& kind, const std::string& file,
               Known& known, ImportProgress& progress) {
  RecordsOf records(file);
  progress.BeginFile(file, records.handle());
  CsvRecord first;
  if (!records.Next(first)) Fail(file, 1, "the header row is missing");
  const FileColumns columns = ReadColumns(query, kind, file, first);
  BatchInserter inserter(query, dialect, kind.table, columns, file);
  int count = 0;
  for (;;) {
    PendingRow& row = inserter.Next();
    bool more;
    try {
      more = records.Next(row.record);
    } catch (const ImportError&) {
      inserter.Flush();
      throw;
    }
    if (!more) break;
    std::string fault = FieldFault(columns, row);
    const Row fields(columns.names, row.record.fields);
    if (fault.empty() && kind.check) fault = kind.check(fields, known);
    if (!fault.empty()) inserter.Fail(row.record.line, fault);
    if (kind.note) kind.note(fields, known);
    progress.Rows(++count);
    inserter.Add();
  }
  inserter.Flush();
  return count;
}

}  // namespace korvan_db
