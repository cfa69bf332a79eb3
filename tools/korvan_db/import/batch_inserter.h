// The rows of one catalogue file into its table, several to a statement
// (db::OperatorSql::batch_rows): the same texts run over and over, which
// PostgreSQL prepares once. A fault is put down to its row as if the rows
// had gone in one at a time: every fault of a row is named only once the
// rows before it are in.
#pragma once

#include "tools/korvan_db/import/csv.h"
#include "tools/korvan_db/import/file_kinds.h"

#include <string>
#include <vector>

namespace db {
class Query;
struct OperatorSql;
}

namespace korvan_db {

// A row read and checked but not yet inserted, and the whole numbers of
// its integer fields.
struct PendingRow {
  CsvRecord record;
  std::vector<long long> numbers;
};

// The file's columns as its header names them, each with its rule, or
// null for a column that has none here (a later addition, taken as text).
struct FileColumns {
  std::vector<std::string> names;
  std::vector<const Column*> rules;
};

class BatchInserter {
 public:
  // `file` names the faults.
  BatchInserter(db::Query& query, const db::OperatorSql& dialect, const std::string& table,
                const FileColumns& columns, const std::string& file);

  // The row that the next record is read into.
  PendingRow& Next() { return pending_[used_]; }
  // Takes that row, checked, into the batch; a full batch is inserted.
  void Add() {
    if (++used_ == pending_.size()) Flush();
  }
  // Inserts the rows taken.
  void Flush();
  // Inserts the rows taken, then fails at `line` (ImportError).
  [[noreturn]] void Fail(int line, const std::string& reason);

 private:
  void AddValues(const PendingRow& row);
  void InsertOneByOne();

  db::Query& query_;
  const db::OperatorSql& dialect_;
  const FileColumns& columns_;
  const std::string& file_;
  std::string one_row_sql_, batch_sql_;
  std::vector<PendingRow> pending_;
  size_t used_ = 0;
};

}  // namespace korvan_db
