/*
 * Keeps one table entry per backend, SQLite first and PostgreSQL second, with the SQL text, limits
 * and small statement builders in which the two differ. DialectOf picks an entry by provider name
 * and returns a reference into the table, so a caller can read the strings and call the function
 * pointers without asking which backend it has. The entries are filled by position: a new field in
 * Dialect needs its value at the same place in both. Marks and the refresh builders write
 * placeholders through the same two mark functions, so that numbering agrees between them.
 */
#include "tools/korvan_db/dialect.h"

#include "base/text.h"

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

// make_refresh is a view whose INSERT trigger derives the pair inserted.
std::vector<std::string> SqlitePublishedRebuild() {
  // The delete comes first, so that pairs no longer in Vehicle disappear. DISTINCT lets the view's
  // trigger run once per pair rather than once per vehicle.
  return {"DELETE FROM make_published", "INSERT INTO make_refresh SELECT DISTINCT Type_Code, Make_Code FROM Vehicle"};
}
std::string SqlitePublishedRefresh(size_t pairs) {
  std::string sql = "INSERT INTO make_refresh (t, c) VALUES ";
  // Pair i takes marks 2i+1 and 2i+2, so two pairs give "(?1, ?2), (?3, ?4)". `pairs` must be at
  // least 1: VALUES needs a row.
  for (size_t i = 0; i < pairs; ++i)
    sql += (i ? ", (" : "(") + QuestionMark(2 * i + 1) + ", " + QuestionMark(2 * i + 2) + ")";
  return sql;
}

std::vector<std::string> PostgresPublishedRebuild() { return {"SELECT make_published_rebuild()"}; }
std::string PostgresPublishedRefresh(size_t pairs) {
  std::string types, makes;
  for (size_t i = 0; i < pairs; ++i) {
    // The odd marks are types and the even ones makes, so values are bound in the same order as
    // for SQLite: two pairs give ARRAY[$1, $3] and ARRAY[$2, $4].
    types += (i ? ", " : "") + DollarMark(2 * i + 1);
    makes += (i ? ", " : "") + DollarMark(2 * i + 2);
  }
  return "SELECT make_published_refresh(CAST(ARRAY[" + types + "] AS text[]), CAST(ARRAY[" + makes + "] AS text[]))";
}

const Dialect kDialects[] = {
    {"SQLite", "db/schema/sqlite.sql", QuestionMark, SqliteImportSetup, true, 64, 999, nullptr, nullptr,
     "SAVEPOINT import_row_by_row", nullptr, "SELECT count(*) FROM kv_procedure WHERE name = ?1", nullptr,
     "SELECT count(*) FROM sqlite_master WHERE type IN ('table', 'view') AND name = ?1 COLLATE NOCASE",
     "SELECT count(*) FROM pragma_table_info(?1) WHERE name = ?2 COLLATE NOCASE", nullptr, nullptr, nullptr,
     nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
     "SELECT count(*) = 2 FROM sqlite_master WHERE name IN ('make_published', 'make_refresh')",
     SqlitePublishedRebuild, SqlitePublishedRefresh},
    {"PostgreSQL", "db/schema/postgresql.sql", DollarMark, NoSetup, false, 200, 65535, "SAVEPOINT import_batch",
     "RELEASE SAVEPOINT import_batch", "ROLLBACK TO SAVEPOINT import_batch",
     "SELECT coalesce(string_agg(name, ', ' ORDER BY n), '') FROM unnest(string_to_array($1, ',')) "
     "WITH ORDINALITY AS t (name, n) WHERE to_regclass(name) IS NOT NULL",
     "SELECT count(*) FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace "
     "WHERE n.nspname = current_schema() AND p.proname = lower($1)",
     "ANALYZE ",
     // Names as the pages write them, unquoted: folded to small letters.
     "SELECT count(*) WHERE to_regclass(CAST($1 AS text)) IS NOT NULL",
     "SELECT count(*) FROM pg_attribute WHERE attrelid = to_regclass(CAST($1 AS text)) "
     "AND attname = lower(CAST($2 AS text)) AND attnum > 0 AND NOT attisdropped",
     "SELECT current_user",
     "SELECT CASE WHEN has_column_privilege(CAST($1 AS text), lower(CAST($2 AS text)), CAST($3 AS text)) "
     "THEN 1 ELSE 0 END",
     "SELECT n.nspname FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
     "WHERE c.relname = lower(CAST($1 AS text)) AND NOT has_schema_privilege(n.oid, 'USAGE') "
     "ORDER BY n.nspname LIMIT 1",
     "SELECT coalesce(string_agg(CAST(CAST(p.oid AS regprocedure) AS text), ', ' ORDER BY p.oid), '') "
     "FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace "
     "WHERE n.nspname = current_schema() AND p.proname = lower(CAST($1 AS text)) "
     "AND NOT has_function_privilege(p.oid, 'EXECUTE')",
     "kv_whole_number,kv_year_digits,kv_hundredth", "SHOW statement_timeout",
     "SELECT count(*) FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace "
     "WHERE n.nspname = current_schema() AND p.proname = 'kv_hit_day' AND p.prosecdef",
     "SET LOCAL korvan.make_published = 'deferred'",
     "SELECT count(*) WHERE to_regproc('make_published_deferred') IS NOT NULL",
     "SELECT count(*) WHERE to_regproc('make_published_refresh') IS NOT NULL", PostgresPublishedRebuild,
     PostgresPublishedRefresh},
};

}  // namespace

const Dialect& DialectOf(const std::string& provider) {
  // Taken by reference: the result must point into the table, as a copy would be gone on return.
  for (const Dialect& dialect : kDialects)
    if (SameText(provider, dialect.provider)) return dialect;
  return kDialects[0];
}

std::string Marks(const Dialect& dialect, size_t count, size_t first) {
  std::string marks;
  // With count 3 and first 4, PostgreSQL gets "$4, $5, $6". A count of 0 gives an empty text.
  for (size_t i = 0; i < count; ++i) marks += (i ? ", " : "") + dialect.mark(first + i);
  return marks;
}

}  // namespace korvan_db
