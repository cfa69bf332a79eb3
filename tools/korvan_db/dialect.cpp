#include "tools/korvan_db/dialect.h"

#include "app/text.h"

#include <thread>

namespace korvan_db {

namespace {

std::string QuestionMark(size_t i) { return "?" + std::to_string(i); }
std::string DollarMark(size_t i) { return "$" + std::to_string(i); }

// Building the indexes again sorts every row of their table: SQLite's
// sorter may share that out among threads (the rows are loaded by this
// one thread all the same).
std::vector<std::string> SqliteImportSetup() {
  unsigned cores = std::thread::hardware_concurrency();
  return {"PRAGMA threads = " + std::to_string(cores > 1 ? cores - 1 : 0)};
}

std::vector<std::string> NoSetup() { return {}; }

const Dialect kDialects[] = {
    {"SQLite", "db/schema/sqlite.sql", QuestionMark, SqliteImportSetup, true, 64, 999, nullptr, nullptr,
     "SAVEPOINT import_row_by_row", nullptr, "SELECT count(*) FROM kv_procedure WHERE name = ?1", nullptr},
    {"PostgreSQL", "db/schema/postgresql.sql", DollarMark, NoSetup, false, 200, 65535, "SAVEPOINT import_batch",
     "RELEASE SAVEPOINT import_batch", "ROLLBACK TO SAVEPOINT import_batch",
     "SELECT coalesce(string_agg(name, ', ' ORDER BY n), '') FROM unnest(string_to_array($1, ',')) "
     "WITH ORDINALITY AS t (name, n) WHERE to_regclass(name) IS NOT NULL",
     "SELECT count(*) FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace "
     "WHERE n.nspname = current_schema() AND p.proname = lower($1)",
     "ANALYZE "},
};

}  // namespace

const Dialect& DialectOf(const std::string& provider) {
  for (const Dialect& dialect : kDialects)
    if (SameText(provider, dialect.provider)) return dialect;
  return kDialects[0];
}

std::string Marks(const Dialect& dialect, size_t count, size_t first) {
  std::string marks;
  for (size_t i = 0; i < count; ++i) marks += (i ? ", " : "") + dialect.mark(first + i);
  return marks;
}

}  // namespace korvan_db
