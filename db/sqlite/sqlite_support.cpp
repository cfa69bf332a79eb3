/*
 * Runs SQL text on an open connection and turns the outcome into a ResultSet or a DatabaseError.
 * Both ways of running it prepare the text, bind the parameters, then step through the rows.
 * RunSql uses a statement for one call, while StatementCache keeps its statements for later calls
 * with the same text. SQLite failures on the way go through Fail, which picks the category callers
 * can act on.
 */
#include "db/sqlite/sqlite_support.h"

namespace db::sqlite {

namespace {

DatabaseError::Category CategoryOf(int rc, std::string_view message) {
  using Category = DatabaseError::Category;
  // The low byte is the primary result code, so extended codes fall in with it:
  // SQLITE_BUSY_SNAPSHOT, 517, masks to 5, SQLITE_BUSY.
  switch (rc & 0xFF) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return Category::Busy;
    case SQLITE_CANTOPEN: return Category::Connection;
    case SQLITE_INTERRUPT: return Category::Timeout;
    // SQLite has no code of its own for a missing object, only its message.
    case SQLITE_ERROR: return message.rfind("no such ", 0) == 0 ? Category::MissingObject : Category::Other;
    default: return Category::Other;
  }
}

}  // namespace

void Fail(sqlite3* db, int rc) {
  const char* message = sqlite3_errmsg(db);
  throw DatabaseError(message, CategoryOf(rc, message));
}

namespace {

sqlite3_stmt* PrepareOrThrow(sqlite3* db, const std::string& sql, unsigned flags) {
  sqlite3_stmt* stmt = nullptr;
  const char* tail = nullptr;
  int rc = sqlite3_prepare_v3(db, sql.c_str(), static_cast<int>(sql.size()), flags, &stmt, &tail);
  if (rc != SQLITE_OK) Fail(db, rc);
  // Text that is blank or only a comment prepares with SQLITE_OK but yields no statement.
  if (!stmt) throw DatabaseError("empty statement");
  return stmt;
}

}  // namespace

Prepared::Prepared(sqlite3* db, const std::string& sql) : stmt_(PrepareOrThrow(db, sql, 0)) {}

void Bind(sqlite3* db, sqlite3_stmt* stmt, const std::vector<Param>& params, Binding binding) {
  int count = sqlite3_bind_parameter_count(stmt);
  // The count is the highest parameter number, so ?1 used twice counts once. Too few values are
  // refused under either binding, as SQLite would read the unbound ones as NULL; surplus values
  // pass unless the binding is Exact.
  if (params.size() < static_cast<size_t>(count) ||
      (binding == Binding::Exact && params.size() != static_cast<size_t>(count)))
    throw DatabaseError("The statement takes " + std::to_string(count) + " parameters but was given " +
                        std::to_string(params.size()));
  for (int i = 0; i < count; ++i) {
    const Param& p = params[i];
    int rc = SQLITE_OK;
    switch (p.kind) {
      case Param::Kind::Null: rc = sqlite3_bind_null(stmt, i + 1); break;
      case Param::Kind::Integer: rc = sqlite3_bind_int64(stmt, i + 1, p.integer); break;
      case Param::Kind::Text:
        rc = sqlite3_bind_text(stmt, i + 1, p.text.data(), static_cast<int>(p.text.size()), SQLITE_TRANSIENT);
        break;
    }
    if (rc != SQLITE_OK) Fail(db, rc);
  }
}

ResultSet Collect(sqlite3* db, sqlite3_stmt* stmt) {
  ResultSet result;
  int columns = sqlite3_column_count(stmt);
  for (int c = 0; c < columns; ++c) result.columns.emplace_back(sqlite3_column_name(stmt, c));
  for (;;) {
    int rc = sqlite3_step(stmt);
    if (rc == SQLITE_DONE) break;
    if (rc != SQLITE_ROW) Fail(db, rc);
    for (int c = 0; c < columns; ++c) {
      if (sqlite3_column_type(stmt, c) == SQLITE_NULL) {
        result.AddNull();
      } else {
        // The text is fetched before its length: the fetch may convert a number to text, and the
        // byte count is then that of the converted form.
        const char* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, c));
        result.AddText(std::string_view(text, static_cast<size_t>(sqlite3_column_bytes(stmt, c))));
      }
    }
  }
  return result;
}

ResultSet RunSql(sqlite3* db, const std::string& sql, const std::vector<Param>& params, Binding binding) {
  Prepared stmt(db, sql);
  Bind(db, stmt.get(), params, binding);
  return Collect(db, stmt.get());
}

ResultSet StatementCache::Run(const std::string& sql, const std::vector<Param>& params, Binding binding) {
  sqlite3_stmt* stmt = nullptr;
  for (auto& [text, prepared] : statements_)
    if (text == sql) stmt = prepared;
  if (!stmt) {
    // A full cache is emptied whole rather than by its oldest entry. This comes before the new
    // statement is prepared, so Clear cannot finalize it.
    if (statements_.size() >= kMaxStatements) Clear();
    stmt = PrepareOrThrow(db_, sql, SQLITE_PREPARE_PERSISTENT);
    statements_.emplace_back(sql, stmt);
  }
  // Reset whatever happens, so that the statement holds no lock between
  // runs and is ready for the next one.
  struct ResetOnExit {
    sqlite3_stmt* stmt;
    ~ResetOnExit() {
      sqlite3_reset(stmt);
      sqlite3_clear_bindings(stmt);
    }
  } reset{stmt};
  // The guard above already exists here, so a throw from Bind or Collect also leaves the cached
  // statement reset; SQLite refuses to bind to one still in mid-run.
  Bind(db_, stmt, params, binding);
  return Collect(db_, stmt);
}

void StatementCache::Clear() {
  for (auto& entry : statements_) sqlite3_finalize(entry.second);
  statements_.clear();
}

}  // namespace db::sqlite
