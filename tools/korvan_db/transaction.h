// A transaction of korvan-db's that is rolled back unless committed: leave
// its scope by an exception, or by any return before Commit(), and nothing
// of it stays.
#pragma once

#include "db/query.h"

namespace korvan_db {

class Transaction {
 public:
  explicit Transaction(db::Connection& connection) : query_(connection) { Run("BEGIN"); }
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

}  // namespace korvan_db
