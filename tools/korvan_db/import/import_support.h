// What the import's files share: the fault of a file, named by file and
// line, and a statement run in one call.
#pragma once

#include "db/query.h"
#include "tools/korvan_db/import/catalogue.h"

#include <string>

namespace korvan_db {

// Throws the ImportError "FILE:LINE: reason" (LINE left out when 0: the
// fault is the file as a whole).
[[noreturn]] inline void Fail(const std::string& file, int line, const std::string& reason) {
  throw ImportError(file + (line > 0 ? ":" + std::to_string(line) : "") + ": " + reason);
}

inline void Exec(db::Query& query, const std::string& sql) {
  query.SetSql(sql);
  query.ExecSQL();
}

}  // namespace korvan_db
