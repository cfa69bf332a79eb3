// A command of korvan-db, as the table of commands (main.cpp) holds it:
// its name, its lines of the usage text, and the function that runs it.
#pragma once

#include "tools/korvan_db/target.h"

#include <stdexcept>
#include <string>
#include <vector>

namespace korvan_db {

// A fault of the command line: korvan-db says it, then the usage, and
// ends with status 2.
struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The arguments after the command's name.
using Args = std::vector<std::string>;

struct Command {
  const char* name;
  const char* usage;  // its lines of the usage text
  // Its run, which gives the exit status. A command runs on the database
  // named before it (korvan-db DATABASE NAME ...), or, for the one that
  // names a site folder instead, in the database's place (korvan-db NAME
  // ...): exactly one of the two is set.
  int (*run)(const Target& target, const Args& args);
  int (*run_in_place_of_database)(const Args& args);
};

}  // namespace korvan_db
