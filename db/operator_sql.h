// The SQL that the operator's tool (korvan-db) runs besides the named
// statements, as each backend writes it. korvan-db builds much of its SQL
// itself from the catalogue's and the clients' columns; what differs between
// the databases (the placeholder form, the catalogue of the schema, how a
// bulk load is best done, how a failed batch is undone) is the backend's to
// say, next to its statements (db/<backend>/<backend>_operator_sql.cpp), so
// that the tool's commands read the same for every backend.
//
// Each text is written in the backend's own placeholder form. A text that is
// null means the database has nothing to run there.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace db {

class Connection;

struct OperatorSql {
  // The schema that korvan-db create and upgrade run unless given a file;
  // the tool has it built in, so an installed korvan-db needs no source tree.
  const char* schema = "";

  // Placeholder i (from 1) is this sign followed by i: the one place that
  // says how the backend writes its placeholders (Mark, Marks).
  char mark_sign = '?';
  std::string Mark(size_t i) const;
  // The marks first..first+count-1, separated by ", ".
  std::string Marks(size_t count, size_t first = 1) const;

  // Statements run before an import's transaction begins.
  std::vector<std::string> (*import_setup)() = nullptr;

  // The indexes and triggers that an import takes off a table while it
  // loads it and makes again afterwards, as rows of (type, name, sql), type
  // "index" or "trigger": for the table of mark 1, all of those that are
  // not unique when mark 2 is 1 (the table is loaded from empty), otherwise
  // only the triggers whose names are LIKE mark 3 (escaped by \). SQLite
  // runs its triggers per row, and its indexes are cheaper built once.
  // Null: PostgreSQL's triggers run once per statement, so its tables keep
  // them.
  const char* set_aside = nullptr;

  // An import's rows go in `batch_rows` to a statement, fewer when a
  // statement would take more than `most_parameters` values. A statement
  // run costs about as much as the row it inserts, and on PostgreSQL each
  // one also runs the statement triggers of make_published once (some
  // milliseconds) and a savepoint: there, fewer and larger statements.
  size_t batch_rows = 1;
  size_t most_parameters = 1;

  // When a batch fails, its rows are run again one at a time to find the
  // one at fault. On SQLite a failed statement is undone alone; on
  // PostgreSQL it spoils the transaction, so each batch runs inside a
  // savepoint (batch_guard, then batch_done), and a failed one is undone to
  // it (batch_undo).
  const char* batch_guard = nullptr;
  const char* batch_done = nullptr;
  const char* batch_undo = nullptr;

  // For create on a database server, where the database is there already:
  // gives, from the comma-separated table names of mark 1, those that exist
  // (one text, empty when none). Null for SQLite, whose create makes the
  // file and refuses one that exists.
  const char* existing_tables = nullptr;

  // Gives 1 when the stored procedure named by mark 1 exists, 0 otherwise.
  const char* procedure_exists = nullptr;

  // Run on each loaded table once an import is committed, with the table's
  // name after it (PostgreSQL: ANALYZE, so that the planner sees the new
  // rows at once).
  const char* after_load = nullptr;

  // korvan-db check's questions, asked on the site's own connection (on
  // PostgreSQL as the site's role, and unprepared, as a pooler in
  // transaction mode needs; only catalogue functions, so that a missing
  // privilege never reads as a missing object).
  // Gives 1 when the table named by mark 1 exists, 0 otherwise.
  const char* table_exists = nullptr;
  // Gives 1 when the table of mark 1 has the column of mark 2, 0 otherwise.
  const char* column_exists = nullptr;
  // The database role the connection works as; null where the database
  // knows no privileges (SQLite), and then the questions below are not asked.
  const char* current_role = nullptr;
  // Gives 1 when the role may use the column (mark 2) of the table (mark 1)
  // in the way mark 3 says (SELECT, INSERT, UPDATE), 0 otherwise.
  const char* column_privilege = nullptr;
  // Gives 1 when the role may use the table (mark 1) in the way mark 2
  // says (SELECT or UPDATE of any of its columns, DELETE, TRUNCATE), 0
  // otherwise: what the pages' role must not do to the leads.
  const char* table_privilege = nullptr;
  // For a table (mark 1) that table_exists does not find: the schema that
  // holds it and that the role may not use, or no row.
  const char* unusable_schema = nullptr;
  // The procedures named by mark 1 that the role may not run, as
  // name(argument types), separated by ", " (one text, empty when none).
  const char* procedure_denied = nullptr;
  // The database's own functions that the procedures call, separated by
  // ","; checked as the procedures are.
  const char* helper_functions = nullptr;
  // The statement timeout of the connection, as the pages open it: "0" when
  // there is none. Null: the database has none to ask for.
  const char* page_timeout = nullptr;
  // Gives 1 when the hit counter's trigger writes the hit history with its
  // owner's rights, so that the pages' role needs none on it.
  const char* history_as_owner = nullptr;

  // make_published, which triggers keep from the catalogue tables. An
  // import sets their upkeep aside and works out once, at its end, what its
  // rows touched.
  // Sets the upkeep aside for the rest of the transaction (PostgreSQL's
  // triggers honour a setting). Null where the import takes the triggers
  // off instead (set_aside).
  const char* published_aside = nullptr;
  // Gives 1 when the database's triggers honour published_aside, 0 for
  // triggers made by an earlier schema (korvan-db upgrade replaces them).
  const char* published_aside_known = nullptr;
  // Gives 1 when the database has make_published and the means to derive
  // it, 0 for one made before it (which then has nothing to work out).
  const char* published_exists = nullptr;
  // The statements that derive make_published from scratch.
  std::vector<std::string> (*published_rebuild)() = nullptr;
  // The statement that derives again the `pairs` pairs of type and make
  // bound as marks 1 and 2, 3 and 4, ...
  std::string (*published_refresh)(size_t pairs) = nullptr;
};

// The SQL of the backend that `connection` has open. Throws DatabaseError
// when it is closed.
const OperatorSql& OperatorSqlOf(Connection& connection);

// The SQL of the backend that a data link's provider names (without regard
// to case), for what korvan-db does before it connects (create's schema).
// Throws DatabaseError, as opening such a connection would, for a provider
// that this program does not support.
const OperatorSql& OperatorSqlOf(const std::string& provider);

}  // namespace db
