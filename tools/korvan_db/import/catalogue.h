// Importing a valuation catalogue from CSV files, all in one transaction.
#pragma once

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace db {
class Connection;
}

namespace korvan_db {

// A file that cannot be imported. what() is "FILE:LINE: reason" (LINE is
// left out when the fault is the file as a whole).
class ImportError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The catalogue files by name, in the order they are imported.
const std::vector<std::string>& CatalogueFileNames();

struct ImportOptions {
  // Empty each table whose file is imported before its rows go in. Without
  // it, a row whose key the table already holds is an error.
  bool replace = false;
};

// Imports the files named by `paths` (files, or folders whose .csv files
// are all catalogue files). Every row of every file goes in, or none: on
// any fault the transaction is rolled back and ImportError is thrown.
// Once committed, the loaded tables' statistics are brought up to date
// where the backend says how (a failure there is reported on standard
// error and changes nothing of the result).
// Returns the number of rows imported per file, in import order.
std::vector<std::pair<std::string, int>> ImportCatalogue(db::Connection& connection,
                                                         const std::vector<std::string>& paths,
                                                         const ImportOptions& options);

}  // namespace korvan_db
