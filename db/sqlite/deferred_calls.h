// Procedure calls that could not get the database's write lock in time.
//
// A page must not wait for a long writer (a catalogue import holds the
// write lock for minutes), yet the write it came to make (the client's hit)
// must not be lost. Such a call is appended to a queue: a small SQLite file
// of its own beside the database, "<database>.queue", which no one locks
// for long. A marker file, "<database>.queue-pending", exists while calls
// may be waiting, so that checking for them costs one stat().
//
// The calls are run later, in their order, by the next connection that
// gets the write lock: a page whose own write went through (before its
// answer is complete), or korvan-db. Each runs on the day it was queued
// (see kv_hit_queued_day in db/schema/sqlite.sql). Running them and
// removing them from the queue is one transaction over both files; as
// SQLite commits two files of a WAL database one after the other, the
// database also records the last call it has run (table kv_deferred_done,
// per queue file), so that a call is never run twice, even when a crash
// falls between the two commits.
#pragma once

#include "db/result_set.h"

#include <functional>
#include <sqlite3.h>
#include <string>
#include <vector>

namespace db::sqlite {

class DeferredCalls {
 public:
  // The queue of the database file at `database_path`.
  explicit DeferredCalls(const std::string& database_path);

  // Appends a call (at most 8 arguments), `times` times over in one
  // transaction of the queue: all of them or none. Waits at most `wait_ms`
  // for the queue's own lock. Throws DatabaseError when the calls cannot be
  // queued; then none is.
  void Queue(const std::string& procedure, const std::vector<Param>& params, int wait_ms, int times = 1) const;

  // Whether calls may be waiting: the marker file exists.
  bool MayBePending() const;
  // Whether a queue file exists at all.
  bool QueueExists() const;

  // Runs every waiting call on `db`, the database's own connection (which
  // holds no transaction), each procedure's body given by `body_of`.
  // Throws DatabaseError; then nothing has run.
  void RunPending(sqlite3* db, const std::function<std::string(const std::string&)>& body_of) const;

 private:
  std::string queue_path_, marker_path_;
};

}  // namespace db::sqlite
