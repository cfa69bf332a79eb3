// korvan-db import: a catalogue's CSV files into the database, in one
// transaction.
#include "db/connection.h"
#include "tools/korvan_db/catalogue.h"
#include "tools/korvan_db/commands/commands.h"
#include "tools/korvan_db/operator_connection.h"
#include "tools/korvan_db/shown_text.h"

#include <iostream>

namespace korvan_db {

namespace {

int Import(const Target& target, const Args& args) {
  ImportOptions options;
  std::vector<std::string> paths;
  for (const std::string& arg : args) {
    if (arg == "--replace") options.replace = true;
    else if (arg.rfind("--", 0) == 0) throw UsageError("import has no option " + arg);
    else paths.push_back(arg);
  }
  if (paths.empty()) throw UsageError("import needs a file or folder");
  db::Connection connection;
  OpenConnection(target, connection);
  try {
    int total = 0;
    for (const auto& [file, rows] : ImportCatalogue(connection, paths, options)) {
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
    "  import [--replace] PATH... import catalogue CSV files, or every .csv file of\n"
    "                             a folder, in one transaction; --replace empties\n"
    "                             the tables of the given files first\n",
    Import,
    nullptr,
};

}  // namespace korvan_db
