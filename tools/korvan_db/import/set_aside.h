// The indexes and triggers that an import sets aside while a table's rows
// go in, and puts back after.
#pragma once

#include "tools/korvan_db/import/catalogue.h"
#include "tools/korvan_db/import/file_kinds.h"

#include <map>
#include <string>
#include <vector>

namespace db {
class Query;
struct OperatorSql;
}

namespace korvan_db {

// The indexes and triggers of a table that is loaded from empty, taken off
// while its rows go in and put back after: an index built once by sorting
// the loaded rows costs a fraction of keeping it up to date row by row, and
// a DELETE of a table without triggers empties it whole instead of row by
// row. Unique indexes stay, so that a duplicate is still refused at its
// own line. A table that has rows keeps its indexes, which its new rows
// are a small part of, and only the triggers of make_published are taken
// off it (published_makes.h); an operator's own triggers go on working.
// Everything happens inside the import's transaction: a failed import
// rolls the schema back with the rows.
struct SetAside {
  std::string file;  // the file whose rows the table is loaded from
  std::string type;  // "index" or "trigger"
  std::string name;
  std::string sql;
};

// Takes off what each table's load sets aside (see SetAside), and empties
// the tables of `files` when replacing. `emptied_feeding`: a table that had
// rows and feeds make_published was emptied.
std::vector<SetAside> PrepareTables(db::Query& query, const db::OperatorSql& dialect,
                                    std::map<const FileKind*, std::string>& files, const ImportOptions& options,
                                    bool& emptied_feeding);

// Makes again what PrepareTables took off: indexes before triggers, each
// in the order the schema made them.
void PutBack(db::Query& query, const std::vector<SetAside>& set_aside);

}  // namespace korvan_db
