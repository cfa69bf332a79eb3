// One catalogue file into its table: its header read and held to the
// file's columns, each row checked field by field and by the file's rules,
// then inserted with the batch.
#pragma once

#include "tools/korvan_db/import/file_kinds.h"

#include <string>

namespace db {
class Query;
struct OperatorSql;
}

namespace korvan_db {

class ImportProgress;

// Imports the rows of `file`, a file of `kind`, checked against `known`,
// which they add to; returns how many. A fault throws ImportError.
int ImportFile(db::Query& query, const db::OperatorSql& dialect, const FileKind& kind, const std::string& file,
               Known& known, ImportProgress& progress);

}  // namespace korvan_db
