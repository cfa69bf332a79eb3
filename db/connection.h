// A database connection. Which database is behind it is decided by the
// connection settings alone; callers never see the backend.
#pragma once

#include "db/statements.h"

#include <memory>
#include <string>

namespace db {

class Backend;

class Connection {
 public:
  Connection();
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // "FILE NAME=<path>" names a data link file; any other text is read as
  // the connection line itself ("Provider=SQLite;Data Source=korvan.db").
  void SetConnectionString(std::string text) { connection_string_ = std::move(text); }

  // Opens the backend that the settings name. A relative data source is
  // taken relative to `base_dir` (with its trailing "/"). Throws
  // DatabaseError; the message never holds a password.
  void Open(const std::string& base_dir);
  bool Connected() const { return backend_ != nullptr; }

  // The open backend. Throws DatabaseError when the connection is closed.
  Backend& backend();

 private:
  std::string connection_string_;
  std::unique_ptr<Backend> backend_;
};

}  // namespace db
