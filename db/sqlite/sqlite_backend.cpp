#include "db/sqlite/sqlite_backend.h"

#include "db/sqlite/deferred_calls.h"
#include "db/sqlite/sqlite_file.h"
#include "db/sqlite/sqlite_support.h"
#include "db/sqlite/write_lock_holder.h"

#include <csignal>

namespace db {

namespace {

using sqlite::DeferredCalls;

// Reads wait for a writer's brief commit (in rollback-journal mode) rather
// than fail.
constexpr int kBusyTimeoutMs = 10000;
// How long korvan-db waits for the write lock before a command gives up.
// Pages hold it for a moment; a catalogue import holds it until it ends,
// for minutes, and a command that comes after it is better told so than
// left waiting without a word.
constexpr int kOperatorWriteWaitMs = 60000;
// How long a page waits for the write lock before it queues its command
// instead. The queue's own lock is only ever held for a moment, so its
// wait is reached only when the machine is overloaded, and failing the
// estimate then would be worse than waiting.
constexpr int kCommandWaitMs = 250;
constexpr int kQueueWaitMs = 3000;
// How long a page whose own write went through waits for the locks of the
// database and the queue to run the queued calls. The lock was free a
// moment ago, so a longer wait would mean a long writer has it again: the
// calls then stay queued for the next page.
constexpr int kRunQueuedWaitMs = 50;
// The WAL size, in frames, from which a page checkpoints once its answer
// is out (SQLite's own automatic checkpoint would run inside the commit).
// Every process rebuilds its WAL index by reading the whole log, so the log
// is kept short: 32 frames are 128 KiB with 4 KiB pages, and an estimate
// writes one or two.
constexpr int kCheckpointFrames = 32;

// How long the connection waits for a lock during one step; the usual
// wait is put back however the step ends.
class LockWait {
 public:
  LockWait(sqlite3* db, int wait_ms) : db_(db) { sqlite3_busy_timeout(db_, wait_ms); }
  ~LockWait() { sqlite3_busy_timeout(db_, kBusyTimeoutMs); }
  LockWait(const LockWait&) = delete;
  LockWait& operator=(const LockWait&) = delete;

 private:
  sqlite3* db_;
};

class SqliteBackend : public Backend {
 public:
  SqliteBackend(sqlite::OpenedFile file, const std::string& path, Usage usage);
  ~SqliteBackend() override;

  const char* StatementText(Statement id) const override {
    if (id == Statement::MakeList && !HasTable("make_published")) return SqliteMakeListByProbing();
    return SqliteStatementText(id);
  }
  const OperatorSql& SqlForOperator() const override { return SqliteOperatorSql(); }
  ResultSet Run(const std::string& sql, const std::vector<Param>& params) override {
    answer_pending_ = true;
    return statements_.Run(sql, params);
  }
  ResultSet Call(const std::string& procedure, const std::vector<Param>& params) override;
  void CallCommand(const std::string& procedure, const std::vector<Param>& params) override;
  void CallCommandTimes(const std::string& procedure, const std::vector<Param>& params, int times) override;
  void FlushDeferredCalls() override;
  void BeginWrite() override;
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
  void RunQueuedBeforeAnswer();
  void RunBodyTimes(const std::string& body, const std::vector<Param>& params, int times);
  static int OnWalCommit(void* self, sqlite3*, const char*, int frames);
  void HoldOffTermination();
  void AllowTermination();

  sqlite3* db_;
  sqlite::OpenedFile file_;
  std::string path_;
  Usage usage_;
  bool pages_;  // serves pages, in a CGI process or a long-running one
  DeferredCalls deferred_;
  sqlite::StatementCache statements_{db_};
  int wal_frames_ = 0;
  bool termination_held_off_ = false;
  sigset_t signals_before_;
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
  if (pages_ && wal_frames_ >= kCheckpointFrames) {
    // Copies the log into the database and, when no reader still uses
    // the log, empties it. Pages never wait for that: a busy log is
    // checkpointed by the next page that finds it long.
    sqlite3_busy_timeout(db_, 0);
    sqlite3_wal_checkpoint_v2(db_, "main", SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
    wal_frames_ = 0;
  }
  AllowTermination();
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
  auto* backend = static_cast<SqliteBackend*>(self);
  backend->wal_frames_ = frames;
  if (backend->usage_ == Usage::Pages && frames >= kCheckpointFrames) backend->HoldOffTermination();
  return SQLITE_OK;
}

// lighttpd ends a CGI process with SIGTERM as soon as it has as many bytes
// as Content-Length says, before the process has even closed its output:
// the checkpoint after the answer was cut short every time, and the log
// only grew (2.4 MB after 300 estimates one after another, where it should
// stay under 32 frames). A CGI process that will checkpoint holds SIGTERM
// off from its commit, before its answer goes out, until the checkpoint is
// done; then a SIGTERM that came meanwhile ends it, with nothing left to
// do. It costs two system calls on the pages that checkpoint, none on the
// others. A long-running process is not ended after each answer.
void SqliteBackend::HoldOffTermination() {
  if (termination_held_off_) return;
  sigset_t term;
  sigemptyset(&term);
  sigaddset(&term, SIGTERM);
  termination_held_off_ = pthread_sigmask(SIG_BLOCK, &term, &signals_before_) == 0;
}

void SqliteBackend::AllowTermination() {
  if (!termination_held_off_) return;
  termination_held_off_ = false;
  pthread_sigmask(SIG_SETMASK, &signals_before_, nullptr);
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
  try {
    LockWait wait(db_, kCommandWaitMs);
    RunBody(body, params);
  } catch (const DatabaseError& error) {
    if (error.category() != DatabaseError::Category::Busy) throw;
    deferred_.Queue(procedure, params, kQueueWaitMs);
    return;
  }
  if (deferred_.MayBePending()) RunQueuedBeforeAnswer();
}

// A page takes the write lock as a single call would, waiting no longer:
// a batch of hits must not hold its answer (and, under FastCGI, the
// requests behind it) for the whole busy timeout. When the lock stays
// taken, the calls are queued, all in one transaction of the queue.
void SqliteBackend::CallCommandTimes(const std::string& procedure, const std::vector<Param>& params, int times) {
  if (times <= 0) return;
  const std::string body = BodyOf(procedure);
  if (!pages_) {
    BeginWrite();
    return RunBodyTimes(body, params, times);
  }
  try {
    LockWait wait(db_, kCommandWaitMs);
    Run("BEGIN IMMEDIATE", {});
  } catch (const DatabaseError& error) {
    if (error.category() != DatabaseError::Category::Busy) throw;
    deferred_.Queue(procedure, params, kQueueWaitMs, times);
    return;
  }
  RunBodyTimes(body, params, times);
  if (deferred_.MayBePending()) RunQueuedBeforeAnswer();
}

// In the transaction just begun: the calls, then COMMIT; ROLLBACK when one
// fails.
void SqliteBackend::RunBodyTimes(const std::string& body, const std::vector<Param>& params, int times) {
  try {
    for (int i = 0; i < times; ++i) RunBody(body, params);
    Run("COMMIT", {});
  } catch (...) {
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
}

// The write lock was free: what others queued is run now, while the page's
// answer is still being made. After the answer it would be at the web
// server's mercy: lighttpd ends a CGI process (SIGTERM) once its answer is
// complete, which cut the run short every time, and a server may as well
// kill the process outright. A page that finds nothing queued pays what it
// paid before, one stat of the marker; the page that finds the queue
// waiting pays for running it, measured at about 20 ms more for 1,000
// queued hits and 60 ms for 5,000 (some 6 µs of CPU a hit), once after a
// long import.
void SqliteBackend::RunQueuedBeforeAnswer() {
  LockWait wait(db_, kRunQueuedWaitMs);
  try {
    RunDeferred();
  } catch (const DatabaseError&) {
    // They stay queued for the next writer.
  }
}

void SqliteBackend::RunDeferred() {
  deferred_.RunPending(db_, [this](const std::string& procedure) { return BodyOf(procedure); });
}

void SqliteBackend::FlushDeferredCalls() {
  if (file_.read_only || !deferred_.QueueExists()) return;
  RunDeferred();
}

// BEGIN IMMEDIATE: the write lock from the start. In WAL mode a deferred
// transaction that has read cannot wait for the lock when it comes to
// write: it fails at once ("database is locked") whenever another
// connection holds the lock or has committed since its first read, as
// pages counting their hits do all the time.
void SqliteBackend::BeginWrite() {
  const int wait_ms = usage_ == Usage::Operator ? kOperatorWriteWaitMs : kBusyTimeoutMs;
  try {
    LockWait wait(db_, wait_ms);
    Run("BEGIN IMMEDIATE", {});
  } catch (const DatabaseError& error) {
    if (error.category() != DatabaseError::Category::Busy) throw;
    const std::string holder = sqlite::WriteLockHolder(path_, file_.wal);
    throw DatabaseError("the database is locked: its write lock stayed taken for " + std::to_string(wait_ms / 1000) +
                            " seconds, held by " +
                            (holder.empty() ? "another program's open transaction" : holder) +
                            ". Pages hold it for a moment only; a korvan-db import or upgrade holds it until it "
                            "ends. Run this command again once that has ended",
                        DatabaseError::Category::Busy);
  }
}

}  // namespace

std::unique_ptr<Backend> OpenSqliteBackend(const std::string& path, const std::string& shown_name, Usage usage,
                                           bool new_file) {
  return std::make_unique<SqliteBackend>(sqlite::OpenDatabaseFile(path, shown_name, new_file), path, usage);
}

}  // namespace db
