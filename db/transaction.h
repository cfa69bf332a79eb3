// A transaction that writes (korvan-db's, and the store of a lead,
// wizard/leads.h), rolled back unless committed: leave
// its scope by an exception, or by any return before Commit(), and nothing
// of it stays. Every one of them writes: it begins by taking the write
// lock where the database has one, waiting for it while pages count their
// hits (db::Backend::BeginWrite), so that it never fails half-way for a
// page's commit.
#pragma once

#include "db/connection.h"
#include "db/query.h"

namespace db {

class Transaction {
 public:
  explicit Transaction(db::Connection& connection) : query_(connection) { connection.BeginWrite(); }
  ~Transaction() {
    if (open_) {
      try {
        Run("ROLLBACK");
      } catch (const std::exception&) {
        // A rollback that fails adds nothing to the failure that led here.
      }
    }
  }
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;

  void Commit() {
    Run("COMMIT");
    open_ = false;
  }

 private:
  void Run(const char* sql) {
    query_.SetSql(sql);
    query_.ExecSQL();
  }
  db::Query query_;
  bool open_ = true;
};

}  // namespace db
