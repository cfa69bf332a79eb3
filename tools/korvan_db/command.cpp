#include "tools/korvan_db/command.h"

namespace korvan_db {

namespace {

// The usage's texts begin in this column, after a command or an option.
constexpr size_t kTextColumn = 29;

constexpr const char* kCommandIndent = "  ";
constexpr const char* kOptionIndent = "      ";

// `left` with `text` beside it, the text's later lines under its first.
std::string Entry(const std::string& left, const std::string& text) {
  const std::string margin(kTextColumn, ' ');
  std::string out = left + (left.size() < kTextColumn ? std::string(kTextColumn - left.size(), ' ') : "\n" + margin);
  for (size_t from = 0; from < text.size();) {
    const size_t end = text.find('\n', from);
    out += (from ? margin : std::string()) + text.substr(from, end - from) + "\n";
    from = end == std::string::npos ? text.size() : end + 1;
  }
  return out;
}

std::string Synopsis(const OptionSyntax& option) {
  return std::string("--") + option.name + (option.value ? std::string(" ") + option.value : std::string());
}

}  // namespace

std::string UsageOf(const Command& command) {
  if (command.own_usage) return command.own_usage;
  std::string usage = Entry(kCommandIndent + std::string(command.synopsis), command.summary);
  // Options without lines of their own go on the line of the next one.
  std::string joined;
  for (const OptionSyntax& option : command.options) {
    if (!option.help) continue;
    joined += (joined.empty() ? "" : ", ") + Synopsis(option);
    if (!*option.help) continue;
    usage += Entry(kOptionIndent + joined, option.help);
    joined.clear();
  }
  return usage;
}

}  // namespace korvan_db
