#include "tools/korvan_db/shell_word.h"

namespace korvan_db {

namespace {

bool StandsUnquoted(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         std::string_view("_-./:,+=@%").find(c) != std::string_view::npos;
}

}  // namespace

std::string ShellWord(std::string_view word) {
  bool plain = !word.empty();
  for (char c : word) plain = plain && StandsUnquoted(c);
  if (plain) return std::string(word);
  // Nothing is special inside single quotes but the quote itself, which
  // ends them: it is closed, written escaped, and opened again.
  std::string quoted = "'";
  for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

}  // namespace korvan_db
