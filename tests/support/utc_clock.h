// The current time in UTC, written as the database holds it: the clock
// korvan-db writes the hit history's days and the keys' times by, so that
// the tests compare with what it wrote.
#pragma once

#include "tools/korvan_db/utc_clock.h"

namespace korvan_test {

using korvan_db::UtcNow;

}  // namespace korvan_test
