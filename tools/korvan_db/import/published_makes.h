// make_published during an import. Triggers keep the table of published
// makes right whatever changes the catalogue, one changed row (SQLite) or
// one statement (PostgreSQL) at a time; each derives the pairs of type and
// make that its change may affect. An import adds many rows to a make, and
// while none of them is published yet each derivation searches the make's
// vehicles again: the import's time grew with the square of its rows. So
// an import sets that upkeep aside inside its own transaction and derives,
// once at its end, the pairs its rows touched.
#pragma once

#include <set>
#include <string>
#include <utility>

namespace db {
class Query;
struct OperatorSql;
}

namespace korvan_db {

// What an import's rows may have changed of make_published.
struct PublishedTouch {
  std::set<std::pair<std::string, std::string>> pairs;  // (type, make)
  std::set<std::string> makes;                         // every type of each
  bool everything = false;  // the published sections changed, or a table was emptied
};

// Whether rows of `table` go into make_published.
bool FeedsPublished(const std::string& table);

// Sets the upkeep aside for the rest of the transaction, where the backend
// does it by a setting (SQLite's import takes the triggers off instead:
// kTriggerNames). A database whose triggers predate the setting keeps its
// upkeep, and is told so on standard error: korvan-db upgrade makes them
// anew.
void SetPublishedUpkeepAside(db::Query& query, const db::OperatorSql& dialect);

// The SQLite triggers of make_published, as a LIKE pattern with \ escapes.
extern const char* const kTriggerNames;

// Derives again what `touched` names (all of make_published when
// `everything`); nothing on a database made before make_published. Run
// inside the import's transaction, once its rows are in and any triggers
// taken off are back.
void RefreshPublished(db::Query& query, const db::OperatorSql& dialect, const PublishedTouch& touched);

}  // namespace korvan_db
