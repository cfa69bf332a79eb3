// What the site check looks for: what the pages and korvan-api use of a
// database is declared in db/database_needs.h, beside the statements it is
// held to; what they use of a site folder is here.
#pragma once

#include "db/database_needs.h"

namespace korvan_db {

// korvan-api's names in a site folder: as built, or named like korvan.exe.
constexpr const char* kApiPrograms[] = {"korvan-api", "korvan-api.exe"};

}  // namespace korvan_db
