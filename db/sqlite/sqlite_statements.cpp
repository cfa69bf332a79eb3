// The statements in SQLite's dialect. Every request value is a bound
// parameter (?1..?n, in the order db/statements.h gives).
#include "db/sqlite/sqlite_backend.h"

namespace db {

const char* SqliteStatementText(Statement id) {
  switch (id) {
    case Statement::MakeCode:
      return "SELECT DISTINCT code FROM make WHERE name = ?1";
    case Statement::ClientById:
      return "SELECT * FROM kv_Client WHERE ID = ?1 LIMIT 1";
    // "%" and "_" in the client text act as LIKE wildcards, by design.
    case Statement::ClientByName:
      return "SELECT * FROM kv_Client WHERE Name LIKE ?1 LIMIT 1";
    case Statement::LatestValueYear:
      return "SELECT max(Year) AS MaxYear FROM VehicleValue";
  }
  return "";
}

}  // namespace db
