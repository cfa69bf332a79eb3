/*
 * Turns checked rows into INSERT statements, a fixed number of rows to each, and finds the row at
 * fault when one fails. The constructor builds both statement texts once; the caller fills the
 * slot that Next gives and Add counts it, so a batch goes out as soon as it is full. The caller
 * must Flush at the end, or the rows still pending are never inserted.
 */
#include "tools/korvan_db/import/batch_inserter.h"

#include "db/operator_sql.h"
#include "tools/korvan_db/import/import_support.h"

#include <algorithm>

namespace korvan_db {

BatchInserter::BatchInserter(db::Query& query, const db::OperatorSql& dialect, const std::string& table,
                             const FileColumns& columns, const std::string& file)
    : query_(query), dialect_(dialect), columns_(columns), file_(file) {
  const size_t width = columns.names.size();
  std::string names;
  for (size_t i = 0; i < width; ++i) names += (i ? ", " : "") + columns.names[i];
  const std::string insert = "INSERT INTO " + table + " (" + names + ") VALUES ";
  one_row_sql_ = insert + "(" + dialect.Marks(width) + ")";
  // With 6 columns and a limit of 1000 values, 1000 / 6 allows 166 rows, or batch_rows if that is
  // smaller. A table wider than the limit still gets one row.
  const size_t batch_rows = std::max<size_t>(1, std::min<size_t>(dialect.batch_rows, dialect.most_parameters / width));
  batch_sql_ = insert;
  for (size_t r = 0; r < batch_rows; ++r)
    batch_sql_ += (r ? ", (" : "(") + dialect.Marks(width, r * width + 1) + ")";
  pending_.resize(batch_rows);
}

void BatchInserter::AddValues(const PendingRow& row) {
  for (size_t i = 0; i < columns_.names.size(); ++i) {
    const std::string& value = row.record.fields[i];
    const Column* rule = columns_.rules[i];
    // An empty field is kept as empty text only in a column known to be text; elsewhere it becomes
    // NULL.
    if (value.empty()) {
      if (rule && rule->type == ColumnType::Text) query_.AddText(value);
      else query_.AddNull();
    } else if (rule && rule->type == ColumnType::Integer) {
      query_.AddInteger(row.numbers[i]);
    } else {
      query_.AddText(value);
    }
  }
}

void BatchInserter::InsertOneByOne() {
  for (size_t r = 0; r < used_; ++r) {
    query_.SetSql(one_row_sql_);
    AddValues(pending_[r]);
    try {
      query_.ExecSQL();
    } catch (const std::exception& e) {
      korvan_db::Fail(file_, pending_[r].record.line, e.what());
    }
  }
}

void BatchInserter::Flush() {
  // The batch text has marks for exactly a full batch, so a shorter remainder goes in row by row.
  if (used_ < pending_.size()) {
    InsertOneByOne();
    used_ = 0;
    return;
  }
  if (dialect_.batch_guard) Exec(query_, dialect_.batch_guard);
  query_.SetSql(batch_sql_);
  for (size_t r = 0; r < used_; ++r) AddValues(pending_[r]);
  try {
    query_.ExecSQL();
  } catch (const std::exception& e) {
    // The statement is undone; its rows are run again one at a time to
    // find the one at fault. On SQLite, should the fault have rolled
    // back the whole transaction, the savepoint opens another, so that
    // nothing run here is committed: the import fails either way.
    std::string reason = e.what();
    Exec(query_, dialect_.batch_undo);
    InsertOneByOne();
    // Reached only when every row went in alone although the batch did not; the batch's own reason
    // is then given at its first row.
    korvan_db::Fail(file_, pending_[0].record.line, reason);
  }
  if (dialect_.batch_done) Exec(query_, dialect_.batch_done);
  used_ = 0;
}

void BatchInserter::Fail(int line, const std::string& reason) {
  Flush();
  korvan_db::Fail(file_, line, reason);
}

}  // namespace korvan_db
