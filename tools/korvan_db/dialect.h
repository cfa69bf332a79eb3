// korvan-db's own SQL, as each backend writes it. The tool builds its
// statements from the catalogue's and the clients' columns; what differs
// between the backends (placeholders, the catalogue of the schema, how a
// bulk load is best done) is kept here, one table entry per backend, so
// that the commands read the same for both.
#pragma once

#include <string>
#include <vector>

namespace korvan_db {

struct Dialect {
  const char* provider;        // as the data link names it
  const char* default_schema;  // create's and upgrade's schema, built in (embedded_schema.h)

  // Placeholder `i` (from 1): ?1 on SQLite, $1 on PostgreSQL.
  std::string (*mark)(size_t i);

  // Statements run before an import's transaction begins.
  std::vector<std::string> (*import_setup)();

  // Whether an import takes the indexes and triggers off a table that it
  // loads from empty and puts them back afterwards (SQLite, whose triggers
  // run per row and whose indexes are cheaper built once). PostgreSQL's
  // triggers run once per statement: its tables keep them.
  bool set_aside;

  // An import's rows go in `batch_rows` to a statement, fewer when a
  // statement would take more than `most_parameters` values. A statement
  // run costs about as much as the row it inserts, and on PostgreSQL each
  // one also runs the statement triggers of make_published once (some
  // milliseconds) and a savepoint: there, fewer and larger statements.
  size_t batch_rows;
  size_t most_parameters;

  // When a batch fails, its rows are run again one at a time to find the
  // one at fault. On SQLite a failed
  // statement is undone alone; on PostgreSQL it spoils the transaction, so
  // each batch runs inside a savepoint (batch_guard, then batch_done), and
  // a failed one is undone to it (batch_undo). Null: nothing to run.
  const char* batch_guard;
  const char* batch_done;
  const char* batch_undo;

  // For create on a database server, where the database is there already:
  // gives, from the comma-separated table names of $1, those that exist
  // (one text, empty when none). Null for SQLite, whose create makes the
  // file and refuses one that exists.
  const char* existing_tables;

  // Gives 1 when the stored procedure named $1/?1 exists, 0 otherwise.
  const char* procedure_exists;

  // Run on each loaded table once an import is committed, with the
  // table's name after it (PostgreSQL: ANALYZE, so that the planner sees
  // the new rows at once). Null: nothing.
  const char* after_load;

  // korvan-db check's questions, asked on the site's own connection (on
  // PostgreSQL as the site's role, and unprepared, as a pooler in
  // transaction mode needs; only catalogue functions, so that a missing
  // privilege never reads as a missing object).
  // Gives 1 when the table named $1 exists, 0 otherwise.
  const char* table_exists;
  // Gives 1 when the table $1 has the column $2, 0 otherwise.
  const char* column_exists;
  // The database role the connection works as; null where the database
  // knows no privileges (SQLite), and then the questions below are not asked.
  const char* current_role;
  // Gives 1 when the role may use the column $2 of the table $1 in the way
  // $3 says (SELECT, INSERT, UPDATE), 0 otherwise.
  const char* column_privilege;
  // For a table $1 that table_exists does not find: the schema that holds
  // it and that the role may not use, or no row.
  const char* unusable_schema;
  // The procedures named $1 that the role may not run, as name(argument
  // types), separated by ", " (one text, empty when none).
  const char* procedure_denied;
  // The database's own functions that the procedures call, separated by
  // ","; checked as the procedures are. Null: none.
  const char* helper_functions;
  // The statement timeout of the connection, as the pages open it: "0"
  // when there is none. Null: the database has none to ask for.
  const char* page_timeout;
  // Gives 1 when the hit counter's trigger writes the hit history with its
  // owner's rights, so that the pages' role needs none on it. Null: the
  // database knows no privileges.
  const char* history_as_owner;

  // make_published, which triggers keep from the catalogue tables
  // (published_makes.h). An import sets their upkeep aside and works out
  // once, at its end, what its rows touched.
  // Sets the upkeep aside for the rest of the transaction (PostgreSQL's
  // triggers honour a setting). Null where the import takes the triggers
  // off instead (SQLite: set_aside).
  const char* published_aside;
  // Gives 1 when the database's triggers honour published_aside, 0 for
  // triggers made by an earlier schema (korvan-db upgrade replaces them).
  const char* published_aside_known;
  // Gives 1 when the database has make_published and the means to derive
  // it, 0 for one made before it (which then has nothing to work out).
  const char* published_exists;
  // The statements that derive make_published from scratch.
  std::vector<std::string> (*published_rebuild)();
  // The statement that derives again the `pairs` pairs of type and make
  // bound as marks 1 and 2, 3 and 4, ...
  std::string (*published_refresh)(size_t pairs);
};

// The dialect of the provider a data link names (without regard to case);
// SQLite's for a name it does not know, which the connection then refuses.
const Dialect& DialectOf(const std::string& provider);

// The marks 1..count, separated by ", ", from `first` on.
std::string Marks(const Dialect& dialect, size_t count, size_t first = 1);

}  // namespace korvan_db
