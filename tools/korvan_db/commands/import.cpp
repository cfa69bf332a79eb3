// korvan-db import: a catalogue's CSV files into the database, in one
// transaction.
#include "db/connection.h"
#include "tools/korvan_db/import/catalogue.h"
#include "tools/korvan_db/commands/commands.h"
#include "tools/korvan_db/operator_connection.h"
#include "tools/korvan_db/shown_text.h"

#include <iostream>

namespace korvan_db {

namespace {

struct ImportArgs {
  ImportOptions options;
  std::vector<std::string> paths;
};

// --replace is named by the synopsis and told of by the summary.
const ArgumentsOf<ImportArgs> kArguments = {
    "import",
    {OptionsOf<ImportArgs>::Flag("replace", nullptr, [](ImportArgs& a, bool) { a.options.replace = true; })},
    [](ImportArgs& a, const std::string& path) { a.paths.push_back(path); },
};

int Import(const Target& target, const Args& args) {
  ImportArgs parsed;
  ReadArguments(kArguments, args, parsed);
  if (parsed.paths.empty()) throw UsageError("import needs a file or folder");
  db::Connection connection;
  OpenConnection(target, connection);
  try {
    int total = 0;
    for (const auto& [file, rows] : ImportCatalogue(connection, parsed.paths, parsed.options)) {
      std::cout << file << ": " << rows << " rows\n";
      total += rows;
    }
    std::cout << "imported " << total << " rows\n";
  } catch (const ImportError& e) {
    std::cerr << Shown(e.what()) << "\nnothing was imported\n";
    CloseConnection(connection);
    return 1;
  }
  CloseConnection(connection);
  return 0;
}

}  // namespace

const Command kImportCommand = {
    "import",
    "import [--replace] PATH...",
    "import catalogue CSV files, or every .csv file of\n"
    "a folder, in one transaction; --replace empties\n"
    "the tables of the given files first",
    SyntaxOf(kArguments),
    Import,
    nullptr,
};

}  // namespace korvan_db
