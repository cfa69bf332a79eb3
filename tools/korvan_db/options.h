// A command's arguments, read by the table of options it declares once:
// the same table gives the command's lines of the usage (command.h).
//
// An argument that begins with "--" is an option and must be one the table
// names exactly; every other argument is an operand, one that begins with
// a single "-" too (a client may be named "-1"). An option that takes a
// value takes the argument after it, whatever that begins with. The
// arguments are taken one at a time in their order, so the first fault on
// the line is the one told. getopt_long is not used: it reads "-1" as a
// short option, and takes an abbreviation ("--tit"), "--title=TEXT" and
// "--" as well, none of which korvan-db's commands take.
#pragma once

#include "tools/korvan_db/usage_error.h"

#include <functional>
#include <string>
#include <vector>

namespace korvan_db {

// How an option is written, on the command line and in the usage.
struct OptionSyntax {
  const char* name;            // "title", for --title
  const char* value;           // its value as the usage names it ("TEXT"); nullptr for a flag
  bool negatable;              // a flag that --no-NAME clears
  // Its lines beside it in the usage. "" writes it on one line with the
  // next option, whose lines say what both do ("--from DATE, --to DATE");
  // nullptr leaves it out (the command's synopsis names it).
  const char* help;
  // The fault of its value left out; nullptr for "--NAME needs a value".
  const char* missing;
};

// An option and what it does to the arguments read so far (`Parsed`).
template <typename Parsed>
struct Option {
  OptionSyntax syntax;
  void (*take)(Parsed& parsed, const std::string& value);  // an option that takes a value
  void (*set)(Parsed& parsed, bool on);                     // a flag: on for --NAME, off for --no-NAME
};

// The ways to declare an option of a command whose arguments are read
// into `Parsed`.
template <typename Parsed>
struct OptionsOf {
  using Take = void (*)(Parsed&, const std::string&);
  using Set = void (*)(Parsed&, bool);
  // --NAME VALUE.
  static Option<Parsed> Value(const char* name, const char* value, const char* help, Take take,
                              const char* missing = nullptr) {
    return {{name, value, false, help, missing}, take, nullptr};
  }
  // --NAME, which sets the flag.
  static Option<Parsed> Flag(const char* name, const char* help, Set set) {
    return {{name, nullptr, false, help, nullptr}, nullptr, set};
  }
  // --NAME, which sets the flag, and --no-NAME, which clears it.
  static Option<Parsed> Switch(const char* name, const char* help, Set set) {
    return {{name, nullptr, true, help, nullptr}, nullptr, set};
  }
};

// A command's arguments: its options, and what it does with an operand.
template <typename Parsed>
struct ArgumentsOf {
  const char* command;  // "client", as its faults name it
  std::vector<Option<Parsed>> options;
  void (*operand)(Parsed& parsed, const std::string& operand);  // nullptr: it takes none
  // The fault of an option it does not have ("client has no option --x"),
  // and of an operand when it takes none.
  const char* unknown = "has no option";
};

// The options' syntax, for the usage.
template <typename Parsed>
std::vector<OptionSyntax> SyntaxOf(const ArgumentsOf<Parsed>& arguments) {
  std::vector<OptionSyntax> syntax;
  for (const Option<Parsed>& option : arguments.options) syntax.push_back(option.syntax);
  return syntax;
}

// The one loop that reads arguments, on the options' syntax: calls
// `option(i, on, value)` for each option given (the i-th of `options`) and
// `operand` for each operand, in their order; throws UsageError for an
// option that is not there, a value left out, or an operand given to a
// command that takes none (`operand` empty).
void ReadArgumentsBySyntax(const char* command, const char* unknown, const std::vector<OptionSyntax>& options,
                           const std::vector<std::string>& args,
                           const std::function<void(size_t, bool, const std::string&)>& option,
                           const std::function<void(const std::string&)>& operand);

// Reads `args` into `parsed`, as the command declares them.
template <typename Parsed>
void ReadArguments(const ArgumentsOf<Parsed>& arguments, const std::vector<std::string>& args, Parsed& parsed) {
  std::function<void(const std::string&)> operand;
  if (arguments.operand) operand = [&](const std::string& given) { arguments.operand(parsed, given); };
  ReadArgumentsBySyntax(
      arguments.command, arguments.unknown, SyntaxOf(arguments), args,
      [&](size_t i, bool on, const std::string& value) {
        const Option<Parsed>& given = arguments.options[i];
        if (given.take) given.take(parsed, value);
        else given.set(parsed, on);
      },
      operand);
}

}  // namespace korvan_db
