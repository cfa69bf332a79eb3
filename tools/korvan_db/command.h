// A command of korvan-db, as the table of commands (main.cpp) holds it:
// its name, what the usage says of it, and the function that runs it.
#pragma once

#include "tools/korvan_db/options.h"
#include "tools/korvan_db/target.h"
#include "tools/korvan_db/usage_error.h"

#include <string>
#include <vector>

namespace korvan_db {

// The arguments after the command's name.
using Args = std::vector<std::string>;

struct Command {
  const char* name;
  const char* synopsis;  // its arguments, as the usage writes them: "client NAME [OPTIONS]"
  const char* summary;   // what it does: the lines beside the synopsis
  std::vector<OptionSyntax> options;  // as its table declares them (options.h)
  // Its run, which gives the exit status. A command runs on the database
  // named before it (korvan-db DATABASE NAME ...), or, for the one that
  // names a site folder instead, in the database's place (korvan-db NAME
  // ...): exactly one of the two is set.
  int (*run)(const Target& target, const Args& args);
  int (*run_in_place_of_database)(const Args& args);
  // A usage of its own, written whole in place of the lines that the
  // synopsis, the summary and the options give: check's, which stands
  // apart from the commands on a database.
  const char* own_usage = nullptr;
};

// The command's part of the usage: the synopsis with the summary beside
// it, then a line for each option the usage lists, each text from the
// same column (a line of its own under what is too wide for it).
std::string UsageOf(const Command& command);

}  // namespace korvan_db
