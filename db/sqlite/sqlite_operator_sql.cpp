// korvan-db's SQL in SQLite's dialect (see db/operator_sql.h).
#include "db/sqlite/sqlite_backend.h"

#include <unistd.h>

namespace db {

namespace {

// Building the indexes again sorts every row of their table: SQLite's
// sorter may share that out among threads (the rows are loaded by this
// one thread all the same). The cores are counted with sysconf rather than
// std::thread, whose library every page would otherwise load and link.
std::vector<std::string> ImportSetup() {
  const long cores = sysconf(_SC_NPROCESSORS_ONLN);
  return {"PRAGMA threads = " + std::to_string(cores > 1 ? cores - 1 : 0)};
}

// make_refresh is a view whose INSERT trigger derives the pair inserted.
std::vector<std::string> PublishedRebuild() {
  return {"DELETE FROM make_published", "INSERT INTO make_refresh SELECT DISTINCT Type_Code, Make_Code FROM Vehicle"};
}

std::string PublishedRefresh(size_t pairs) {
  std::string sql = "INSERT INTO make_refresh (t, c) VALUES ";
  for (size_t i = 0; i < pairs; ++i) sql += (i ? ", (" : "(") + SqliteOperatorSql().Marks(2, 2 * i + 1) + ")";
  return sql;
}

OperatorSql Made() {
  OperatorSql sql;
  sql.schema = "db/schema/sqlite.sql";
  sql.mark_sign = '?';
  sql.import_setup = ImportSetup;
  // Unique indexes stay, so that a duplicate is still refused at its own line.
  sql.set_aside =
      "SELECT m.type, m.name, m.sql FROM sqlite_master m "
      "LEFT JOIN pragma_index_list(?1) l ON m.type = 'index' AND l.name = m.name "
      "WHERE m.tbl_name = ?1 COLLATE NOCASE AND m.type IN ('index', 'trigger') AND m.sql IS NOT NULL "
      "AND coalesce(l.\"unique\", 0) = 0 "
      "AND (?2 OR (m.type = 'trigger' AND m.name LIKE ?3 ESCAPE '\\')) ORDER BY m.rowid";
  sql.batch_rows = 64;
  sql.most_parameters = 999;
  // Should a failed batch have rolled back the whole transaction, the
  // savepoint opens another, so that nothing run after it is committed.
  sql.batch_undo = "SAVEPOINT import_row_by_row";
  sql.procedure_exists = "SELECT count(*) FROM kv_procedure WHERE name = ?1";
  sql.table_exists = "SELECT count(*) FROM sqlite_master WHERE type IN ('table', 'view') AND name = ?1 COLLATE NOCASE";
  sql.column_exists = "SELECT count(*) FROM pragma_table_info(?1) WHERE name = ?2 COLLATE NOCASE";
  sql.published_exists = "SELECT count(*) = 2 FROM sqlite_master WHERE name IN ('make_published', 'make_refresh')";
  sql.published_rebuild = PublishedRebuild;
  sql.published_refresh = PublishedRefresh;
  return sql;
}

}  // namespace

const OperatorSql& SqliteOperatorSql() {
  static const OperatorSql sql = Made();
  return sql;
}

}  // namespace db
