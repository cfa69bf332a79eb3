// The current time in UTC, as korvan-db writes it into the database and
// reads periods by (the hit history's days, the keys' times).
#pragma once

#include <ctime>
#include <string>

namespace korvan_db {

// Now, in UTC, written by strftime's `format`.
inline std::string UtcNow(const char* format) {
  std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char text[64];
  std::strftime(text, sizeof text, format, &utc);
  return text;
}

}  // namespace korvan_db
