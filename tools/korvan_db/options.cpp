#include "tools/korvan_db/options.h"

namespace korvan_db {

namespace {

bool IsOption(const std::string& arg) { return arg.rfind("--", 0) == 0; }

// The option that `arg` names, and whether it sets it (--NAME) or clears
// it (--no-NAME); options.size() when none.
size_t OptionNamed(const std::vector<OptionSyntax>& options, const std::string& arg, bool& on) {
  for (size_t i = 0; i < options.size(); ++i) {
    const OptionSyntax& option = options[i];
    on = arg == std::string("--") + option.name;
    if (on) return i;
    if (option.negatable && arg == std::string("--no-") + option.name) return i;
  }
  return options.size();
}

}  // namespace

void ReadArgumentsBySyntax(const char* command, const char* unknown, const std::vector<OptionSyntax>& options,
                           const std::vector<std::string>& args,
                           const std::function<void(size_t, bool, const std::string&)>& option,
                           const std::function<void(const std::string&)>& operand) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    bool on = true;
    const size_t named = IsOption(arg) ? OptionNamed(options, arg, on) : options.size();
    if (named == options.size()) {
      if (IsOption(arg) || !operand) throw UsageError(std::string(command) + " " + unknown + " " + arg);
      operand(arg);
      continue;
    }
    const OptionSyntax& syntax = options[named];
    if (!syntax.value) {
      option(named, on, std::string());
      continue;
    }
    if (i + 1 >= args.size()) throw UsageError(syntax.missing ? syntax.missing : arg + " needs a value");
    option(named, true, args[++i]);
  }
}

}  // namespace korvan_db
