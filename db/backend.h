// The interface every database backend implements. Only db/ includes it.
#pragma once

#include "db/result_set.h"
#include "db/statements.h"

#include <string>
#include <vector>

namespace db {

class Backend {
 public:
  virtual ~Backend() = default;

  // The text of a named statement in this backend's dialect.
  virtual const char* StatementText(Statement id) const = 0;

  // Runs one statement with its parameters bound ?1..?n and gives all rows.
  // Throws DatabaseError.
  virtual ResultSet Run(const std::string& sql, const std::vector<Param>& params) = 0;

  // Runs a stored procedure with positional arguments; gives its first
  // result. Throws DatabaseError, also when no such procedure exists.
  virtual ResultSet Call(const std::string& procedure, const std::vector<Param>& params) = 0;

  // Runs a stored procedure as a command: its rows are not wanted. A
  // backend may queue the call when the database is busy, to run it later
  // in order (FlushDeferredCalls). Throws DatabaseError.
  virtual void CallCommand(const std::string& procedure, const std::vector<Param>& params) {
    Call(procedure, params);
  }

  // Runs the queued calls, if any. Throws DatabaseError.
  virtual void FlushDeferredCalls() {}
};

}  // namespace db
