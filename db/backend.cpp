#include "db/backend.h"

#include "base/errors.h"

namespace db {

void Backend::CallCommandTimes(const std::string& procedure, const std::vector<Param>& params, int times) {
  if (times <= 0) return;
  BeginWrite();
  try {
    for (int i = 0; i < times; ++i) Call(procedure, params);
    Run("COMMIT", {});
  } catch (...) {
    // The first failure is the one to report; a broken connection may
    // refuse the rollback too.
    try {
      Run("ROLLBACK", {});
    } catch (const DatabaseError&) {
    }
    throw;
  }
}

}  // namespace db
