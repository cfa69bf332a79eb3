#include "tools/korvan_db/sql_script.h"

namespace korvan_db {

std::vector<ScriptStatement> SplitSqlScript(std::string_view script) {
  std::vector<ScriptStatement> statements;
  ScriptStatement current;
  bool has_code = false;  // the current statement holds more than blanks and comments
  int line = 1;
  auto take = [&](char c) {
    if (!has_code && c > ' ') {
      has_code = true;
      current.line = line;
    }
    if (has_code) current.text += c;
    if (c == '\n') ++line;
  };
  size_t i = 0;
  const size_t n = script.size();
  while (i < n) {
    char c = script[i];
    if (c == '-' && i + 1 < n && script[i + 1] == '-') {
      while (i < n && script[i] != '\n') ++i;
      continue;
    }
    if (c == '/' && i + 1 < n && script[i + 1] == '*') {
      i += 2;
      while (i < n && !(script[i] == '*' && i + 1 < n && script[i + 1] == '/')) {
        if (script[i] == '\n') ++line;
        ++i;
      }
      i += 2;
      continue;
    }
    if (c == '\'' || c == '"') {
      // A quoted text runs to the next unpaired quote; a doubled quote
      // stays inside it, and so does every ";".
      take(script[i++]);
      while (i < n) {
        char q = script[i++];
        take(q);
        if (q == c) {
          if (i < n && script[i] == c) { take(script[i++]); continue; }
          break;
        }
      }
      continue;
    }
    if (c == ';') {
      if (has_code) statements.push_back(std::move(current));
      current = ScriptStatement{};
      has_code = false;
      ++i;
      continue;
    }
    take(c);
    ++i;
  }
  if (has_code) statements.push_back(std::move(current));
  return statements;
}

}  // namespace korvan_db
