#include "db/sqlite/deferred_calls.h"

#include "db/sqlite/sqlite_backend.h"
#include "db/sqlite/sqlite_support.h"

#include <fcntl.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace db::sqlite {

namespace {

constexpr int kMaxArguments = 8;

// The queue's tables. Arguments keep the type they were bound with: the
// columns a1..a8 have no declared type.
constexpr const char* kQueueSchema =
    "CREATE TABLE IF NOT EXISTS deferred_call ("
    "  id INTEGER PRIMARY KEY AUTOINCREMENT,"
    "  procedure TEXT NOT NULL,"
    "  arg_count INTEGER NOT NULL,"
    "  a1, a2, a3, a4, a5, a6, a7, a8,"
    "  queued_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%d %H:%M:%f', 'now')));"
    // A queue file made anew starts its ids at 1 again: the database keeps
    // its progress per queue file, named by this random id.
    "CREATE TABLE IF NOT EXISTS queue_generation (id TEXT NOT NULL);"
    "INSERT INTO queue_generation SELECT lower(hex(randomblob(16))) "
    "  WHERE NOT EXISTS (SELECT 1 FROM queue_generation);";

void Exec(sqlite3* db, const char* sql) {
  int rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) Fail(db, rc);
}

// Closes the queue's own connection on every path.
struct QueueConnection {
  sqlite3* db = nullptr;
  ~QueueConnection() { sqlite3_close_v2(db); }
};

Param ColumnParam(sqlite3_stmt* stmt, int column) {
  switch (sqlite3_column_type(stmt, column)) {
    case SQLITE_NULL: return Param::Null();
    case SQLITE_INTEGER: return Param::Integer(sqlite3_column_int64(stmt, column));
    default: {
      const char* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
      return Param::Text(std::string(text, static_cast<size_t>(sqlite3_column_bytes(stmt, column))));
    }
  }
}

struct Call {
  int64_t id;
  std::string procedure;
  std::vector<Param> params;
  std::string day;  // the UTC day it was queued on, YYYY-MM-DD
};

std::vector<Call> WaitingCalls(sqlite3* db, int64_t after) {
  Prepared stmt(db,
                "SELECT id, procedure, arg_count, coalesce(date(queued_at), ''), "
                "a1, a2, a3, a4, a5, a6, a7, a8 FROM deferred.deferred_call WHERE id > ?1 ORDER BY id");
  Bind(db, stmt.get(), {Param::Integer(after)});
  std::vector<Call> calls;
  for (int rc; (rc = sqlite3_step(stmt.get())) != SQLITE_DONE;) {
    if (rc != SQLITE_ROW) Fail(db, rc);
    Call call{sqlite3_column_int64(stmt.get(), 0),
              reinterpret_cast<const char*>(sqlite3_column_text(stmt.get(), 1)), {},
              reinterpret_cast<const char*>(sqlite3_column_text(stmt.get(), 3))};
    int count = sqlite3_column_int(stmt.get(), 2);
    for (int i = 0; i < count && i < kMaxArguments; ++i) call.params.push_back(ColumnParam(stmt.get(), 4 + i));
    calls.push_back(std::move(call));
  }
  return calls;
}

// The day that the hit history's trigger counts a hit on (kv_hit_queued_day,
// db/schema/sqlite.sql): while queued calls run, the day each was queued
// on, not the day they run on. Only ever set inside the transaction that
// runs them and emptied before it commits, so no other connection sees it.
// A database made before the table has it not: its hits run on the day they
// run, as they always did.
class QueuedDay {
 public:
  explicit QueuedDay(sqlite3* db)
      : db_(db),
        kept_(sqlite3_table_column_metadata(db, "main", "kv_hit_queued_day", "Day", nullptr, nullptr, nullptr,
                                            nullptr, nullptr) == SQLITE_OK) {}
  void Set(const std::string& day) {
    if (!kept_ || day == day_) return;
    Clear();
    if (!day.empty()) RunSql(db_, "INSERT INTO main.kv_hit_queued_day (Day) VALUES (?1)", {Param::Text(day)});
    day_ = day;
  }
  void Clear() {
    if (kept_) RunSql(db_, "DELETE FROM main.kv_hit_queued_day", {});
    day_.clear();
  }

 private:
  sqlite3* db_;
  bool kept_;
  std::string day_;
};

std::string FirstText(sqlite3* db, const std::string& sql, const std::vector<Param>& params) {
  ResultSet result = RunSql(db, sql, params);
  return std::string(result.At(0, 0).value_or(std::string_view()));
}

}  // namespace

DeferredCalls::DeferredCalls(const std::string& database_path)
    : queue_path_(database_path + ".queue"), marker_path_(database_path + ".queue-pending") {}

bool DeferredCalls::MayBePending() const { return access(marker_path_.c_str(), F_OK) == 0; }

bool DeferredCalls::QueueExists() const { return access(queue_path_.c_str(), F_OK) == 0; }

void DeferredCalls::Queue(const std::string& procedure, const std::vector<Param>& params, int wait_ms,
                          int times) const {
  if (params.size() > kMaxArguments) throw DatabaseError("A call of " + procedure + " cannot be queued");
  QueueConnection queue;
  if (sqlite3_open_v2(queue_path_.c_str(), &queue.db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
      SQLITE_OK)
    Fail(queue.db, sqlite3_errcode(queue.db));
  sqlite3_busy_timeout(queue.db, wait_ms);
  // Many pages may queue at once while an import runs: in WAL mode without
  // a sync per commit, each holds the queue's lock for a moment only. A
  // power loss may drop the last calls queued, never corrupt the queue. The
  // queue is checkpointed by the connection that runs its calls, not by
  // each page as it closes.
  Exec(queue.db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;");
  int keep = 1;
  sqlite3_file_control(queue.db, "main", SQLITE_FCNTL_PERSIST_WAL, &keep);
  sqlite3_db_config(queue.db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  Exec(queue.db, "BEGIN IMMEDIATE");
  try {
    Exec(queue.db, kQueueSchema);
    std::string sql = "INSERT INTO deferred_call (procedure, arg_count";
    for (size_t i = 0; i < params.size(); ++i) sql += ", a" + std::to_string(i + 1);
    const std::string marks = SqliteOperatorSql().Marks(params.size() + 2);
    std::vector<Param> values = {Param::Text(procedure), Param::Integer(static_cast<int64_t>(params.size()))};
    values.insert(values.end(), params.begin(), params.end());
    StatementCache insert(queue.db);
    for (int i = 0; i < times; ++i) insert.Run(sql + ") VALUES (" + marks + ")", values);
    insert.Clear();
    Exec(queue.db, "COMMIT");
  } catch (...) {
    sqlite3_exec(queue.db, "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
  // Made only once the call is committed: a marker that outlives its calls
  // costs one empty run, a call without a marker would wait for korvan-db.
  int fd = open(marker_path_.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  if (fd >= 0) close(fd);
}

void DeferredCalls::RunPending(sqlite3* db, const std::function<std::string(const std::string&)>& body_of) const {
  if (!QueueExists()) {
    unlink(marker_path_.c_str());
    return;
  }
  RunSql(db, "ATTACH DATABASE ?1 AS deferred", {Param::Text(queue_path_)});
  try {
    // Write transactions on both files from the start: no call can be
    // queued between reading the queue and removing what was run.
    Exec(db, "BEGIN IMMEDIATE");
    try {
      std::string has_queue =
          FirstText(db, "SELECT 1 FROM deferred.sqlite_master WHERE name = 'deferred_call'", {});
      if (!has_queue.empty()) {
        Exec(db,
             "CREATE TABLE IF NOT EXISTS main.kv_deferred_done ("
             "  generation TEXT NOT NULL PRIMARY KEY, last_id INTEGER NOT NULL)");
        std::string generation = FirstText(db, "SELECT id FROM deferred.queue_generation", {});
        std::string done = FirstText(db, "SELECT last_id FROM main.kv_deferred_done WHERE generation = ?1",
                                     {Param::Text(generation)});
        int64_t last = done.empty() ? 0 : std::stoll(done);
        // Thousands of hits may wait after a long import, and a page runs
        // them before its answer: each procedure's body is looked up and
        // prepared once.
        std::map<std::string, std::string> bodies;
        StatementCache statements(db);
        QueuedDay day(db);
        for (const Call& call : WaitingCalls(db, last)) {
          auto body = bodies.find(call.procedure);
          if (body == bodies.end()) body = bodies.emplace(call.procedure, body_of(call.procedure)).first;
          day.Set(call.day);
          statements.Run(body->second, call.params, Binding::Arguments);
          last = call.id;
        }
        day.Clear();
        RunSql(db, "INSERT OR REPLACE INTO main.kv_deferred_done (generation, last_id) VALUES (?1, ?2)",
               {Param::Text(generation), Param::Integer(last)});
        RunSql(db, "DELETE FROM deferred.deferred_call WHERE id <= ?1", {Param::Integer(last)});
      }
      // Still under the queue's lock: no call can arrive unmarked.
      unlink(marker_path_.c_str());
      Exec(db, "COMMIT");
    } catch (...) {
      sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
      throw;
    }
  } catch (...) {
    sqlite3_exec(db, "DETACH DATABASE deferred", nullptr, nullptr, nullptr);
    throw;
  }
  // Pages that queue do not checkpoint the queue; this keeps its WAL short.
  sqlite3_exec(db, "PRAGMA deferred.wal_checkpoint(PASSIVE)", nullptr, nullptr, nullptr);
  Exec(db, "DETACH DATABASE deferred");
}

}  // namespace db::sqlite
