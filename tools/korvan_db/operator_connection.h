// The connection of an operator's command: it waits for locks where a
// page's would give up, counts the hits that pages queued while the
// database was busy, and leaves no journal files behind when it closes.
#pragma once

#include "tools/korvan_db/target.h"

namespace db {
class Connection;
}

namespace korvan_db {

// Opens `connection` on the target as an operator's, and counts the hits
// queued before it.
void OpenConnection(const Target& target, db::Connection& connection);

// Counts the hits queued while the command held the database (a long
// import), then closes the connection. A command that fails leaves them
// for the next run.
void CloseConnection(db::Connection& connection);

}  // namespace korvan_db
