// The text-to-integer rule, against a reference parser written here from the
// rule alone: leading blanks, then an optional sign and decimal digits, or
// "$", "x", "X", "0x" or "0X" and hexadecimal digits; nothing after; the
// value fits 32 signed bits. Every refusal is a ConvertError with the text in
// its message, and StrToIntDef gives its fallback exactly then.
//
// The first four bytes, read as a 32-bit integer, are also written in every
// form the rule accepts and read back.
#include "base/errors.h"
#include "base/text.h"
#include "tests/fuzz/fuzz_check.h"

#include <cstring>
#include <optional>

namespace {

int Digit(char c, int base) {
  int d = -1;
  if (c >= '0' && c <= '9') d = c - '0';
  else if (c >= 'a' && c <= 'z') d = c - 'a' + 10;
  else if (c >= 'A' && c <= 'Z') d = c - 'A' + 10;
  return d < base ? d : -1;
}

std::optional<int32_t> Reference(std::string_view text) {
  size_t i = text.find_first_not_of(' ');
  if (i == std::string_view::npos) return std::nullopt;
  std::string_view s = text.substr(i);
  int base = 10;
  bool negative = false;
  if (s.substr(0, 2) == "0x" || s.substr(0, 2) == "0X") {
    base = 16;
    s.remove_prefix(2);
  } else if (s[0] == '$' || s[0] == 'x' || s[0] == 'X') {
    base = 16;
    s.remove_prefix(1);
  } else if (s[0] == '+' || s[0] == '-') {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return std::nullopt;
  // Leading zeros never change the value; more than ten significant digits
  // never fit.
  uint64_t value = 0;
  size_t significant = 0;
  for (char c : s) {
    int d = Digit(c, base);
    if (d < 0) return std::nullopt;
    if (value == 0 && d == 0) continue;
    if (++significant > 10) return std::nullopt;
    value = value * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
  }
  const uint64_t limit = negative ? uint64_t{1} << 31 : (uint64_t{1} << 31) - 1;
  if (value > limit) return std::nullopt;
  return negative ? static_cast<int32_t>(-static_cast<int64_t>(value)) : static_cast<int32_t>(value);
}

void CheckText(std::string_view text) {
  std::optional<int32_t> want = Reference(text);
  try {
    int32_t got = StrToInt(text);
    FUZZ_CHECK(want.has_value(), fuzz::Shown(text) + " accepted as " + std::to_string(got));
    FUZZ_CHECK(got == *want, fuzz::Shown(text) + " gave " + std::to_string(got) + ", not " + std::to_string(*want));
  } catch (const ConvertError& error) {
    FUZZ_CHECK(!want.has_value(), fuzz::Shown(text) + " refused, not " + std::to_string(*want));
    // what() is a C string: a text with a NUL byte shows up to that byte.
    const std::string message = "'" + std::string(text) + "' is not a valid integer value";
    FUZZ_CHECK(std::strcmp(error.what(), message.c_str()) == 0, fuzz::Shown(error.what()));
  }
  // Two fallbacks: a text whose value is one of them still tells itself
  // apart by the other.
  int32_t first = StrToIntDef(text, 0), second = StrToIntDef(text, -1);
  if (want) {
    FUZZ_CHECK(first == *want && second == *want, fuzz::Shown(text));
  } else {
    FUZZ_CHECK(first == 0 && second == -1, fuzz::Shown(text));
  }
}

std::string Hex(uint32_t value, bool upper) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, upper ? "%X" : "%x", value);
  return buffer;
}

void CheckWritten(int32_t value) {
  std::vector<std::string> forms = {std::to_string(value), "   " + std::to_string(value)};
  std::string magnitude = std::to_string(value < 0 ? -static_cast<int64_t>(value) : static_cast<int64_t>(value));
  forms.push_back(std::string(value < 0 ? "-" : "+") + "000" + magnitude);
  if (value >= 0) {
    for (const char* prefix : {"$", "x", "X", "0x", "0X"})
      for (bool upper : {false, true}) forms.push_back(prefix + Hex(static_cast<uint32_t>(value), upper));
    forms.push_back(" $00000000" + Hex(static_cast<uint32_t>(value), true));
  }
  for (const std::string& form : forms) {
    int32_t got = 0;
    try {
      got = StrToInt(form);
    } catch (const ConvertError&) {
      fuzz::Fail(__FILE__, __LINE__, "a written integer is read", fuzz::Shown(form));
    }
    FUZZ_CHECK(got == value, fuzz::Shown(form) + " gave " + std::to_string(got));
  }
  // One past the range either way is refused.
  if (value == INT32_MAX || value == INT32_MIN) {
    const std::string beyond = value == INT32_MAX ? "2147483648" : "-2147483649";
    FUZZ_CHECK(StrToIntDef(beyond, 7) == 7, beyond);
    FUZZ_CHECK(StrToIntDef("$80000000", 7) == 7, "$80000000");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CheckText(fuzz::AsText(data, size));
  if (size >= 4) {
    int32_t value;
    std::memcpy(&value, data, 4);
    CheckWritten(value);
  }
  return 0;
}
