// The statements the module and the pages run, by name. Each backend holds
// their text in its own dialect (db/<backend>/*_statements.cpp); the pages
// never see SQL of a particular database.
#pragma once

namespace db {

enum class Statement {
  MakeCode,              // ?1 make name -> code
  ClientById,            // ?1 id -> all kv_Client columns, first row
  ClientByName,          // ?1 LIKE pattern -> all kv_Client columns, first row
  LatestValueYear,       // -> MaxYear
};

}  // namespace db
