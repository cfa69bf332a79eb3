#include "tools/korvan_db/operator_connection.h"

#include "db/connection.h"
#include "tools/korvan_db/shown_text.h"

#include <iostream>

namespace korvan_db {

namespace {

// Counts what pages queued while the database was busy (hits during an
// import). A failure leaves them queued for the next run; the command goes
// on.
void FlushDeferredCalls(db::Connection& connection) {
  try {
    connection.FlushDeferredCalls();
  } catch (const std::exception& e) {
    std::cerr << "korvan-db: the hits queued while the database was busy are not counted yet: " << Shown(e.what())
              << "\n";
  }
}

}  // namespace

void OpenConnection(const Target& target, db::Connection& connection) {
  connection.SetConnectionString(target.connection_string);
  connection.Open(target.base_dir, db::Usage::Operator);
  FlushDeferredCalls(connection);
}

void CloseConnection(db::Connection& connection) {
  FlushDeferredCalls(connection);
  connection.Close();
}

}  // namespace korvan_db
