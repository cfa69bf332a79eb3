#include "db/program_database.h"

#include "base/executable_dir.h"
#include "db/connection.h"

namespace db {

void OpenProgramDatabase(Connection& connection) {
  if (connection.Connected()) return;
  connection.SetConnectionString("FILE NAME=" + ExecutableDir() + kDataLinkFileName);
  connection.Open(ExecutableDir());
}

}  // namespace db
