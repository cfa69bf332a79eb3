// The schema files of db/schema/, built into korvan-db (the source is
// generated from them by embed_schemas.cmake), so that create and upgrade
// need no source tree beside an installed tool.
#pragma once

#include <string_view>
#include <vector>

namespace korvan_db {

struct EmbeddedSchema {
  const char* path;       // its path in the source tree: "db/schema/sqlite.sql"
  std::string_view text;  // the file's bytes as they stood at build time
};

const std::vector<EmbeddedSchema>& EmbeddedSchemas();

}  // namespace korvan_db
