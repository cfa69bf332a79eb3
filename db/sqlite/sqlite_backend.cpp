#include "db/sqlite/sqlite_backend.h"

#include "db/sqlite/deferred_calls.h"
#include "db/sqlite/sqlite_file.h"
#include "db/sqlite/sqlite_support.h"

namespace db {

namespace {

using sqlite::DeferredCalls;

// Reads wait for a writer's brief commit (in rollback-journal mode) rather
// than fail. korvan-db waits as long for its write lock.
constexpr int kBusyTimeoutMs = 10000;
// How long a page waits for the write lock before it queues its command
// instead. The queue's own lock is only ever held for a moment, so its
// wait is reached only when the machine is overloaded, and failing the
// estimate then would be worse than waiting.
constexpr int kCommandWaitMs = 250;
constexpr int kQueueWaitMs = 3000;
// The WAL size, in frames, from which a page checkpoints once its answer
// is out (SQLite's own automatic checkpoint would run inside the commit).
// Every process rebuilds its WAL index by reading the whole log, so the log
// is kept short: 32 frames are 128 KiB with 4 KiB pages, and an estimate
// writes one or two.
constexpr int kCheckpointFrames = 32;

class SqliteBackend : public Backend {
 public:
  SqliteBackend(sqlite::OpenedFile file, const std::string& path, Usage usage);
  ~SqliteBackend() override;

  const char* StatementText(Statement id) const override {
    if (id == Statement::MakeList && !HasTable("make_published")) return SqliteMakeListByProbing();
    return SqliteStatementText(id);
  }
  ResultSet Run(const std::string& sql, const std::vector<Param>& params) override {
    answer_pending_ = true;
    return statements_.Run(sql, params);
  }
  ResultSet Call(const std::string& procedure, const std::vector<Param>& params) override;
  void CallCommand(const std::string& procedure, const std::vector<Param>& params) override;
  void FlushDeferredCalls() override;
  void AfterAnswer() override;
  bool StillCurrent() const override { return sqlite::StillAtPath(file_, path_); }

 private:
  bool HasTable(const char* table) const {
    return sqlite3_table_column_metadata(db_, "main", table, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr) ==
           SQLITE_OK;
  }
  std::string BodyOf(const std::string& procedure);
  ResultSet RunBody(const std::string& body, const std::vector<Param>& arguments) {
    answer_pending_ = true;
    return statements_.Run(body, arguments, sqlite::Binding::Arguments);
  }
  void RunDeferred();
  static int OnWalCommit(void* self, sqlite3*, const char*, int frames);

  sqlite3* db_;
  sqlite::OpenedFile file_;
  std::string path_;
  Usage usage_;
  bool pages_;  // serves pages, in a CGI process or a long-running one
  DeferredCalls deferred_;
  sqlite::StatementCache statements_{db_};
  int wal_frames_ = 0;
  bool run_deferred_on_close_ = false;
  // Whether statements ran since the work after the last answer was done:
  // a long-running process's connection does it after every request.
  bool answer_pending_ = false;
};

SqliteBackend::SqliteBackend(sqlite::OpenedFile file, const std::string& path, Usage usage)
    : db_(file.db), file_(file), path_(path), usage_(usage), pages_(usage != Usage::Operator), deferred_(path) {
  sqlite3_busy_timeout(db_, kBusyTimeoutMs);
  if (pages_) {
    // Under CGI every request is a new process: keeping the WAL file
    // between them spares creating and deleting it each time. A
    // long-running process keeps it for the other processes beside it.
    int persist_wal = 1;
    sqlite3_file_control(db_, "main", SQLITE_FCNTL_PERSIST_WAL, &persist_wal);
    // Replaces SQLite's automatic checkpoint, which would run inside a
    // commit, before the visitor has the page; see the destructor.
    sqlite3_wal_hook(db_, &SqliteBackend::OnWalCommit, this);
    // Each process is the last connection when it closes, and closing
    // would checkpoint and restart the log every time: three or four
    // syncs per estimate. The log is checkpointed every kCheckpointFrames
    // instead (see the destructor).
    sqlite3_db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    // The kept WAL file is cut back when the log restarts, and emptied by
    // the last connection's checkpoint at close; without a limit it keeps
    // its largest size, and every new process reads its stale frames.
    sqlite3_exec(db_, "PRAGMA journal_size_limit=1048576", nullptr, nullptr, nullptr);
  }
  // In WAL mode NORMAL syncs at checkpoints only: a power loss may drop the
  // last hits counted, never corrupt the database, and each estimate is
  // spared syncing its commit. korvan-db keeps the default, full syncs.
  // It only sets the connection, and cannot fail.
  if (pages_ && !file_.read_only) sqlite3_exec(db_, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
}

void SqliteBackend::AfterAnswer() {
  if (!answer_pending_) return;
  answer_pending_ = false;
  if (run_deferred_on_close_) {
    run_deferred_on_close_ = false;
    sqlite3_busy_timeout(db_, kCommandWaitMs);
    try {
      RunDeferred();
    } catch (const DatabaseError&) {
      // They stay queued for the next writer.
    }
  }
  if (pages_ && wal_frames_ >= kCheckpointFrames) {
    // Copies the log into the database and, when no reader still uses
    // the log, empties it. Pages never wait for that: a busy log is
    // checkpointed by the next page that finds it long.
    sqlite3_busy_timeout(db_, 0);
    sqlite3_wal_checkpoint_v2(db_, "main", SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
    wal_frames_ = 0;
  }
  sqlite3_busy_timeout(db_, kBusyTimeoutMs);
}

SqliteBackend::~SqliteBackend() {
  AfterAnswer();
  if (usage_ == Usage::Operator && file_.wal && !file_.read_only) {
    // Leaves nothing behind that the web server's user might not be able
    // to write: the WAL is emptied here, and closing the last connection
    // removes the -wal and -shm files.
    sqlite3_busy_timeout(db_, 2000);
    sqlite3_wal_checkpoint_v2(db_, "main", SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
  }
  statements_.Clear();
  sqlite3_close_v2(db_);
}

int SqliteBackend::OnWalCommit(void* self, sqlite3*, const char*, int frames) {
  static_cast<SqliteBackend*>(self)->wal_frames_ = frames;
  return SQLITE_OK;
}

// SQLite has no stored procedures: their bodies live as rows of
// kv_procedure, one statement each, with the arguments bound ?1..?n.
std::string SqliteBackend::BodyOf(const std::string& procedure) {
  ResultSet body = Run("SELECT body FROM kv_procedure WHERE name = ?1", {Param::Text(procedure)});
  Cell text = body.At(0, 0);
  if (!text)
    throw DatabaseError("Could not find stored procedure '" + procedure + "'", DatabaseError::Category::MissingObject);
  return std::string(*text);
}

ResultSet SqliteBackend::Call(const std::string& procedure, const std::vector<Param>& params) {
  return RunBody(BodyOf(procedure), params);
}

void SqliteBackend::CallCommand(const std::string& procedure, const std::vector<Param>& params) {
  std::string body = BodyOf(procedure);
  if (!pages_) {
    RunBody(body, params);
    return;
  }
  // A page does not wait out a long writer: its command is queued.
  sqlite3_busy_timeout(db_, kCommandWaitMs);
  try {
    RunBody(body, params);
  } catch (const DatabaseError& error) {
    sqlite3_busy_timeout(db_, kBusyTimeoutMs);
    if (error.category() != DatabaseError::Category::Busy) throw;
    deferred_.Queue(procedure, params, kQueueWaitMs);
    return;
  } catch (...) {
    sqlite3_busy_timeout(db_, kBusyTimeoutMs);
    throw;
  }
  sqlite3_busy_timeout(db_, kBusyTimeoutMs);
  // The write lock was free: what others queued is run when this page's
  // answer is out (see the destructor).
  run_deferred_on_close_ = deferred_.MayBePending();
}

void SqliteBackend::RunDeferred() {
  deferred_.RunPending(db_, [this](const std::string& procedure) { return BodyOf(procedure); });
}

void SqliteBackend::FlushDeferredCalls() {
  if (file_.read_only || !deferred_.QueueExists()) return;
  RunDeferred();
}

}  // namespace

std::unique_ptr<Backend> OpenSqliteBackend(const std::string& path, const std::string& shown_name, Usage usage,
                                           bool new_file) {
  return std::make_unique<SqliteBackend>(sqlite::OpenDatabaseFile(path, shown_name, new_file), path, usage);
}

}  // namespace db
