// Small pieces that the SQLite backend's files share: a prepared statement
// that finalizes itself, binding, collecting rows, and SQLite's result codes
// as DatabaseError's categories.
#pragma once

#include "base/errors.h"
#include "db/result_set.h"

#include <sqlite3.h>
#include <string>
#include <vector>

namespace db::sqlite {

// Throws DatabaseError with the connection's message, its category from
// `rc`: Busy when another connection held the database locked past the busy
// timeout (SQLITE_BUSY, SQLITE_LOCKED).
[[noreturn]] void Fail(sqlite3* db, int rc);

// A prepared statement, finalized when it goes out of scope.
class Prepared {
 public:
  Prepared(sqlite3* db, const std::string& sql);
  ~Prepared() { sqlite3_finalize(stmt_); }
  Prepared(const Prepared&) = delete;
  Prepared& operator=(const Prepared&) = delete;
  sqlite3_stmt* get() const { return stmt_; }

 private:
  sqlite3_stmt* stmt_ = nullptr;
};

// How the parameters given must match a statement's placeholders ?1..?n.
enum class Binding {
  Exact,      // a statement: as many as it has
  Arguments,  // a procedure's body: at least as many. A body may leave its
              // last arguments unused, as a procedure may ignore one.
};

// Binds `params` as ?1..?n. Throws DatabaseError when their number does not
// match the statement's as `binding` says.
void Bind(sqlite3* db, sqlite3_stmt* stmt, const std::vector<Param>& params, Binding binding = Binding::Exact);

// Steps the statement to its end and gives its rows.
ResultSet Collect(sqlite3* db, sqlite3_stmt* stmt);

// Prepares, binds and collects in one call.
ResultSet RunSql(sqlite3* db, const std::string& sql, const std::vector<Param>& params,
                 Binding binding = Binding::Exact);

// The statements a connection has prepared, kept for the next run of the
// same text: korvan-db's import runs one INSERT a row, a page the make code
// lookup more than once. Finalized when the cache goes.
class StatementCache {
 public:
  explicit StatementCache(sqlite3* db) : db_(db) {}
  ~StatementCache() { Clear(); }
  StatementCache(const StatementCache&) = delete;
  StatementCache& operator=(const StatementCache&) = delete;

  // Runs `sql` with `params` bound, preparing it only the first time.
  ResultSet Run(const std::string& sql, const std::vector<Param>& params, Binding binding = Binding::Exact);
  void Clear();

 private:
  // Texts built per call would grow the cache without end.
  static constexpr size_t kMaxStatements = 64;
  sqlite3* db_;
  std::vector<std::pair<std::string, sqlite3_stmt*>> statements_;
};

}  // namespace db::sqlite
