// A fault of korvan-db's command line.
#pragma once

#include <stdexcept>

namespace korvan_db {

// korvan-db says it, then its usage, and ends with status 2.
struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

}  // namespace korvan_db
