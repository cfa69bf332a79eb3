// The database that korvan-db's command line names before the command: a
// SQLite file, a data link file or a connection line, and how each is
// reached.
#pragma once

#include "db/data_link.h"

#include <string>

namespace korvan_db {

// How the tool reaches the database named on its command line.
struct Target {
  std::string connection_string;  // for db::Connection
  std::string base_dir;           // relative data sources are taken from here
  db::DataLink settings;
};

// The target of the command line's DATABASE: a data link file (*.udl), a
// connection line (it holds "="), or else the path of a SQLite file.
Target TargetOf(const std::string& arg);

// `path` as an absolute path, a relative one taken from the current folder.
std::string Absolute(const std::string& path);

}  // namespace korvan_db
