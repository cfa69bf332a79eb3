#include "db/sql_script.h"

#include <cctype>

namespace db {

namespace {

// The words of a statement's text, upper-cased unless `as_written`, quoted
// texts left out. (Comments never reach a statement's text.)
std::vector<std::string> WordsOf(const std::string& text, bool as_written = false) {
  std::vector<std::string> words;
  std::string word;
  char quote = 0;
  for (char c : text) {
    if (quote) {
      if (c == quote) quote = 0;  // a doubled quote reopens at once
      continue;
    }
    if (std::isalnum(static_cast<unsigned char>(c)) || c == '_') {
      word += as_written ? c : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      continue;
    }
    if (!word.empty()) words.push_back(std::move(word));
    word.clear();
    if (c == '\'' || c == '"') quote = c;
  }
  if (!word.empty()) words.push_back(word);
  return words;
}

// A trigger's body holds statements of its own, each ended by ";": the
// trigger ends at the ";" after the END that closes its BEGIN (CASE ...
// END pairs inside it aside).
bool InsideTriggerBody(const std::string& text) {
  std::vector<std::string> words = WordsOf(text);
  size_t at = words.size() > 1 && words[0] == "CREATE" ? 1 : words.size();
  if (at < words.size() && (words[at] == "TEMP" || words[at] == "TEMPORARY")) ++at;
  if (at >= words.size() || words[at] != "TRIGGER") return false;
  int depth = 0;
  bool begun = false;
  for (size_t i = at + 1; i < words.size(); ++i) {
    // PostgreSQL's trigger runs a function and has no body of its own.
    if (!begun && words[i] == "EXECUTE") return false;
    if (!begun) {
      begun = words[i] == "BEGIN";
      depth = begun ? 1 : 0;
    } else if (words[i] == "CASE") {
      ++depth;
    } else if (words[i] == "END" && --depth == 0) {
      return false;
    }
  }
  return true;
}

bool IsWordCharacter(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// The length of the dollar quote's tag ("$$" or "$name$") that begins at
// `at`, or 0 when no tag begins there ("$1" is a placeholder, "a$b" a name).
size_t DollarTagAt(std::string_view script, size_t at) {
  if (script[at] != '$' || (at > 0 && (IsWordCharacter(script[at - 1]) || script[at - 1] == '$'))) return 0;
  size_t end = at + 1;
  if (end < script.size() && std::isdigit(static_cast<unsigned char>(script[end]))) return 0;
  while (end < script.size() && IsWordCharacter(script[end])) ++end;
  return end < script.size() && script[end] == '$' ? end + 1 - at : 0;
}

}  // namespace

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
    if (size_t tag = DollarTagAt(script, i)) {
      // PostgreSQL's dollar quoting ($$ ... $$, $name$ ... $name$), as
      // function bodies are written: everything up to the same tag is text.
      std::string_view opening = script.substr(i, tag);
      size_t close = script.find(opening, i + tag);
      size_t end = close == std::string_view::npos ? n : close + tag;
      while (i < end) take(script[i++]);
      continue;
    }
    if (c == ';' && has_code && InsideTriggerBody(current.text)) {
      take(c);
      ++i;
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

namespace {

// Where SQL text stands as it is read character by character: inside
// quotes or not, and how deep in parentheses.
struct Nesting {
  int depth = 0;
  char quote = 0;
  // Takes the next character; true when it stands outside quotes and is no
  // quote mark itself (a parenthesis is counted before it is told).
  bool Plain(char c) {
    if (quote) {
      if (c == quote) quote = 0;
      return false;
    }
    if (c == '\'' || c == '"') {
      quote = c;
      return false;
    }
    if (c == '(') ++depth;
    if (c == ')') --depth;
    return true;
  }
};

// The text between the "(" at `open` and the ")" that closes it, quotes
// and nested parentheses inside; npos when it is not closed.
size_t ClosingParenthesis(const std::string& text, size_t open) {
  Nesting nesting;
  for (size_t i = open; i < text.size(); ++i)
    if (nesting.Plain(text[i]) && text[i] == ')' && nesting.depth == 0) return i;
  return std::string::npos;
}

// The parts of a list separated by the commas that stand outside quotes
// and parentheses, blanks around them trimmed.
std::vector<std::string> TopLevelParts(const std::string& list) {
  std::vector<std::string> parts(1);
  Nesting nesting;
  for (char c : list) {
    if (nesting.Plain(c) && c == ',' && nesting.depth == 0) {
      parts.emplace_back();
      continue;
    }
    parts.back() += c;
  }
  for (std::string& part : parts) {
    const size_t first = part.find_first_not_of(" \t\r\n");
    part = first == std::string::npos ? "" : part.substr(first, part.find_last_not_of(" \t\r\n") + 1 - first);
  }
  return parts;
}

}  // namespace

std::optional<TableColumns> ColumnsOfCreateTable(const std::string& statement) {
  const std::vector<std::string> words = WordsOf(statement);
  const std::vector<std::string> written = WordsOf(statement, true);
  size_t at = 0;
  if (words.size() < 3 || words[at++] != "CREATE") return std::nullopt;
  if (words[at] == "UNLOGGED" || words[at] == "TEMP" || words[at] == "TEMPORARY") ++at;
  if (at >= words.size() || words[at++] != "TABLE") return std::nullopt;
  if (at + 2 < words.size() && words[at] == "IF" && words[at + 1] == "NOT" && words[at + 2] == "EXISTS") at += 3;
  if (at >= words.size()) return std::nullopt;
  const size_t open = statement.find('(');
  const size_t close = open == std::string::npos ? open : ClosingParenthesis(statement, open);
  if (close == std::string::npos) return std::nullopt;  // CREATE TABLE ... AS SELECT, or broken
  // The name is the last word before the "(". One in quotes is left as it
  // is: each database asks for such a name in its own way.
  const std::string head = statement.substr(0, open);
  const size_t name_end = head.find_last_not_of(" \t\r\n");
  const size_t name_start = head.find_last_of(" \t\r\n", name_end) + 1;
  const std::string name = head.substr(name_start, name_end + 1 - name_start);
  if (name != written[at]) return std::nullopt;
  TableColumns table{name, {}};
  for (const std::string& part : TopLevelParts(statement.substr(open + 1, close - open - 1))) {
    const std::vector<std::string> part_words = WordsOf(part);
    if (part.empty() || (part_words.empty() && part.front() != '"')) continue;
    const std::string first = part_words.empty() ? "" : part_words.front();
    if (first == "CONSTRAINT" || first == "PRIMARY" || first == "UNIQUE" || first == "CHECK" ||
        first == "FOREIGN" || first == "EXCLUDE" || first == "LIKE")
      continue;
    // A name in double quotes is taken as it stands between them.
    const std::string name =
        part.front() == '"' ? part.substr(1, part.find('"', 1) - 1) : WordsOf(part, true).front();
    table.columns.push_back({name, part});
  }
  return table;
}

}  // namespace db
