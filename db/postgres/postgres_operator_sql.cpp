// korvan-db's SQL in PostgreSQL's dialect (see db/operator_sql.h), on the
// program's side: the module only runs what it is given.
#include "db/postgres/postgres_backend.h"

namespace db {

namespace {

std::vector<std::string> NoImportSetup() { return {}; }

std::vector<std::string> PublishedRebuild() { return {"SELECT make_published_rebuild()"}; }

std::string PublishedRefresh(size_t pairs) {
  const OperatorSql& sql = PostgresOperatorSql();
  std::string types, makes;
  for (size_t i = 0; i < pairs; ++i) {
    types += (i ? ", " : "") + sql.Mark(2 * i + 1);
    makes += (i ? ", " : "") + sql.Mark(2 * i + 2);
  }
  return "SELECT make_published_refresh(CAST(ARRAY[" + types + "] AS text[]), CAST(ARRAY[" + makes + "] AS text[]))";
}

// What korvan-db check asks of the catalogue.
void AddCheckQuestions(OperatorSql& sql) {
  // Names as the pages write them, unquoted: folded to small letters.
  sql.table_exists = "SELECT count(*) WHERE to_regclass(CAST($1 AS text)) IS NOT NULL";
  sql.column_exists =
      "SELECT count(*) FROM pg_attribute WHERE attrelid = to_regclass(CAST($1 AS text)) "
      "AND attname = lower(CAST($2 AS text)) AND attnum > 0 AND NOT attisdropped";
  sql.current_role = "SELECT current_user";
  sql.column_privilege =
      "SELECT CASE WHEN has_column_privilege(CAST($1 AS text), lower(CAST($2 AS text)), CAST($3 AS text)) "
      "THEN 1 ELSE 0 END";
  sql.table_privilege =
      "SELECT CASE WHEN (CASE WHEN CAST($2 AS text) IN ('SELECT', 'UPDATE') "
      "THEN has_any_column_privilege(CAST($1 AS text), CAST($2 AS text)) "
      "ELSE has_table_privilege(CAST($1 AS text), CAST($2 AS text)) END) THEN 1 ELSE 0 END";
  sql.unusable_schema =
      "SELECT n.nspname FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
      "WHERE c.relname = lower(CAST($1 AS text)) AND NOT has_schema_privilege(n.oid, 'USAGE') "
      "ORDER BY n.nspname LIMIT 1";
  sql.procedure_denied =
      "SELECT coalesce(string_agg(CAST(CAST(p.oid AS regprocedure) AS text), ', ' ORDER BY p.oid), '') "
      "FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace "
      "WHERE n.nspname = current_schema() AND p.proname = lower(CAST($1 AS text)) "
      "AND NOT has_function_privilege(p.oid, 'EXECUTE')";
  sql.helper_functions = "kv_whole_number,kv_year_digits,kv_hundredth";
  sql.page_timeout = "SHOW statement_timeout";
  sql.history_as_owner =
      "SELECT count(*) FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace "
      "WHERE n.nspname = current_schema() AND p.proname = 'kv_hit_day' AND p.prosecdef";
}

// How an import keeps make_published: its triggers honour a setting.
void AddPublishedUpkeep(OperatorSql& sql) {
  sql.published_aside = "SET LOCAL korvan.make_published = 'deferred'";
  sql.published_aside_known = "SELECT count(*) WHERE to_regproc('make_published_deferred') IS NOT NULL";
  sql.published_exists = "SELECT count(*) WHERE to_regproc('make_published_refresh') IS NOT NULL";
  sql.published_rebuild = PublishedRebuild;
  sql.published_refresh = PublishedRefresh;
}

OperatorSql Made() {
  OperatorSql sql;
  sql.schema = "db/schema/postgresql.sql";
  sql.mark_sign = '$';
  sql.import_setup = NoImportSetup;
  sql.batch_rows = 200;
  sql.most_parameters = 65535;
  // A failed statement spoils the whole transaction: each batch runs
  // inside a savepoint that a failure is undone to.
  sql.batch_guard = "SAVEPOINT import_batch";
  sql.batch_done = "RELEASE SAVEPOINT import_batch";
  sql.batch_undo = "ROLLBACK TO SAVEPOINT import_batch";
  sql.existing_tables =
      "SELECT coalesce(string_agg(name, ', ' ORDER BY n), '') FROM unnest(string_to_array($1, ',')) "
      "WITH ORDINALITY AS t (name, n) WHERE to_regclass(name) IS NOT NULL";
  sql.procedure_exists =
      "SELECT count(*) FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace "
      "WHERE n.nspname = current_schema() AND p.proname = lower($1)";
  sql.after_load = "ANALYZE ";
  AddCheckQuestions(sql);
  AddPublishedUpkeep(sql);
  return sql;
}

}  // namespace

const OperatorSql& PostgresOperatorSql() {
  static const OperatorSql sql = Made();
  return sql;
}

}  // namespace db
