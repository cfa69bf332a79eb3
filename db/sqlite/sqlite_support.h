// Small pieces that the SQLite backend's files share: a prepared statement
// that finalizes itself, binding, collecting rows, and the error for a
// database that another connection holds locked.
#pragma once

#include "app/errors.h"
#include "db/result_set.h"

#include <sqlite3.h>
#include <string>
#include <vector>

namespace db::sqlite {

// The database is locked by another connection (SQLITE_BUSY), after the
// busy timeout.
class BusyError : public DatabaseError {
 public:
  using DatabaseError::DatabaseError;
};

// Throws BusyError or DatabaseError with the connection's message.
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

// Binds `params` as ?1..?n (parameters beyond the statement's are ignored).
void Bind(sqlite3* db, sqlite3_stmt* stmt, const std::vector<Param>& params);

// Steps the statement to its end and gives its rows.
ResultSet Collect(sqlite3* db, sqlite3_stmt* stmt);

// Prepares, binds and collects in one call.
ResultSet RunSql(sqlite3* db, const std::string& sql, const std::vector<Param>& params);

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
  ResultSet Run(const std::string& sql, const std::vector<Param>& params);
  void Clear();

 private:
  // Texts built per call would grow the cache without end.
  static constexpr size_t kMaxStatements = 64;
  sqlite3* db_;
  std::vector<std::pair<std::string, sqlite3_stmt*>> statements_;
};

}  // namespace db::sqlite
