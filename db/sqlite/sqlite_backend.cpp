#include "db/sqlite/sqlite_backend.h"

#include "app/errors.h"

#include <sqlite3.h>
#include <sys/stat.h>

namespace db {

namespace {

// Parallel requests bump the hit counter at once; they wait for each other
// rather than fail with "database is locked".
constexpr int kBusyTimeoutMs = 10000;

class SqliteBackend : public Backend {
 public:
  explicit SqliteBackend(sqlite3* db) : db_(db) {}
  ~SqliteBackend() override { sqlite3_close_v2(db_); }

  const char* StatementText(Statement id) const override { return SqliteStatementText(id); }
  ResultSet Run(const std::string& sql, const std::vector<Param>& params) override;
  ResultSet Call(const std::string& procedure, const std::vector<Param>& params) override;

 private:
  [[noreturn]] void Fail() const { throw DatabaseError(sqlite3_errmsg(db_)); }
  sqlite3* db_;
};

// A prepared statement, finalized when it goes out of scope.
class Prepared {
 public:
  Prepared(sqlite3* db, const std::string& sql) {
    const char* tail = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &stmt_, &tail) != SQLITE_OK)
      throw DatabaseError(sqlite3_errmsg(db));
    if (!stmt_) throw DatabaseError("empty statement");
  }
  ~Prepared() { sqlite3_finalize(stmt_); }
  Prepared(const Prepared&) = delete;
  Prepared& operator=(const Prepared&) = delete;
  sqlite3_stmt* get() const { return stmt_; }

 private:
  sqlite3_stmt* stmt_ = nullptr;
};

void Bind(sqlite3* db, sqlite3_stmt* stmt, const std::vector<Param>& params) {
  int count = sqlite3_bind_parameter_count(stmt);
  for (int i = 0; i < count && i < static_cast<int>(params.size()); ++i) {
    const Param& p = params[i];
    int rc = SQLITE_OK;
    switch (p.kind) {
      case Param::Kind::Null: rc = sqlite3_bind_null(stmt, i + 1); break;
      case Param::Kind::Integer: rc = sqlite3_bind_int64(stmt, i + 1, p.integer); break;
      case Param::Kind::Text:
        rc = sqlite3_bind_text(stmt, i + 1, p.text.data(), static_cast<int>(p.text.size()), SQLITE_TRANSIENT);
        break;
    }
    if (rc != SQLITE_OK) throw DatabaseError(sqlite3_errmsg(db));
  }
}

ResultSet Collect(sqlite3* db, sqlite3_stmt* stmt) {
  ResultSet result;
  int columns = sqlite3_column_count(stmt);
  for (int c = 0; c < columns; ++c) result.columns.emplace_back(sqlite3_column_name(stmt, c));
  for (;;) {
    int rc = sqlite3_step(stmt);
    if (rc == SQLITE_DONE) break;
    if (rc != SQLITE_ROW) throw DatabaseError(sqlite3_errmsg(db));
    std::vector<Cell> row;
    row.reserve(columns);
    for (int c = 0; c < columns; ++c) {
      if (sqlite3_column_type(stmt, c) == SQLITE_NULL) {
        row.emplace_back(std::nullopt);
      } else {
        const char* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, c));
        row.emplace_back(std::string(text, static_cast<size_t>(sqlite3_column_bytes(stmt, c))));
      }
    }
    result.rows.push_back(std::move(row));
  }
  return result;
}

ResultSet SqliteBackend::Run(const std::string& sql, const std::vector<Param>& params) {
  Prepared stmt(db_, sql);
  Bind(db_, stmt.get(), params);
  return Collect(db_, stmt.get());
}

// SQLite has no stored procedures: their bodies live as rows of
// kv_procedure, one statement each, with the arguments bound ?1..?n.
ResultSet SqliteBackend::Call(const std::string& procedure, const std::vector<Param>& params) {
  ResultSet body = Run("SELECT body FROM kv_procedure WHERE name = ?1", {Param::Text(procedure)});
  if (body.rows.empty() || !body.rows[0][0])
    throw DatabaseError("Could not find stored procedure '" + procedure + "'");
  return Run(*body.rows[0][0], params);
}

}  // namespace

std::unique_ptr<Backend> OpenSqliteBackend(const std::string& path, const std::string& shown_name) {
  // Opening never creates a file: a wrong path must fail, not give an empty
  // database.
  struct stat info;
  if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
    throw DatabaseError("The SQLite database '" + shown_name + "' does not exist");
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    std::string message = db ? sqlite3_errmsg(db) : "out of memory";
    sqlite3_close_v2(db);
    throw DatabaseError("Cannot open the SQLite database '" + shown_name + "': " + message);
  }
  auto backend = std::make_unique<SqliteBackend>(db);
  sqlite3_busy_timeout(db, kBusyTimeoutMs);
  // Every request is a new process: keeping the WAL file between them spares
  // creating and deleting it each time.
  int persist_wal = 1;
  sqlite3_file_control(db, "main", SQLITE_FCNTL_PERSIST_WAL, &persist_wal);
  backend->Run("PRAGMA journal_mode=WAL", {});
  // In WAL mode NORMAL syncs at checkpoints only: a power loss may drop the
  // last hits counted, never corrupt the database, and each estimate is
  // spared syncing its commit.
  backend->Run("PRAGMA synchronous=NORMAL", {});
  return backend;
}

}  // namespace db
