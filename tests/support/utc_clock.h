// The current time in UTC, written as the database holds it: the hit
// history's days, the API keys' times.
#pragma once

#include <ctime>
#include <string>

namespace korvan_test {

// Now, in UTC, written by strftime's `format` ("%Y-%m-%d" for today).
inline std::string UtcNow(const char* format) {
  std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char text[64];
  std::strftime(text, sizeof text, format, &utc);
  return text;
}

}  // namespace korvan_test
