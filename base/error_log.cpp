/*
 * Builds each failure's line in memory, with its three texts escaped, before writing it out.
 */
#include "base/error_log.h"

#include <string>

namespace {

void AppendSafe(std::string& line, std::string_view text) {
  static const char* const kHex = "0123456789abcdef";
  for (char c : text) {
    // Unsigned, so that UTF-8 bytes above 127 do not compare as below 32.
    unsigned char u = static_cast<unsigned char>(c);
    // The backslash is escaped as well: a literal "\x0a" in a text stays distinct from an escaped
    // line feed.
    if (u < 32 || u == 127 || c == '\\') {
      line += "\\x";
      line += kHex[u >> 4];
      line += kHex[u & 15];
    } else {
      line += c;
    }
  }
}

}  // namespace

void LogFailure(std::FILE* log, std::string_view action, std::string_view operation, std::string_view message) {
  if (!log) return;
  std::string line = "korvan: ";
  AppendSafe(line, action);
  line += ": ";
  AppendSafe(line, operation);
  line += ": ";
  AppendSafe(line, message);
  line += '\n';
  // One write, so that lines of parallel requests do not interleave.
  std::fwrite(line.data(), 1, line.size(), log);
  std::fflush(log);
}
