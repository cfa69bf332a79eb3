// What the pages and korvan-api use of a site: of its database, what
// db/database_needs.h declares (the tables and columns they read, the
// columns they write and the procedures they call), which the site check
// looks for and, where the database knows privileges, holds the site's
// role to; of its folder, korvan-api's names.
#pragma once

#include "db/database_needs.h"

namespace korvan_db {

// korvan-api's names in a site folder: as built, or named like korvan.exe.
constexpr const char* kApiPrograms[] = {"korvan-api", "korvan-api.exe"};

}  // namespace korvan_db
