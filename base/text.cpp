/*
 * Small text helpers built on byte-wise, ASCII-only rules, so no locale changes their results.
 * StrToInt and StrToIntDef share ParseInt, which picks the base from the prefix and leaves the
 * digits to Magnitude; the two differ in whether a refusal throws or gives the fallback. Nothing
 * here keeps state between calls.
 */
#include "base/text.h"

#include "base/errors.h"

#include <optional>

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

namespace {

// Reads digits of `base` to the end of `digits`; nothing else may follow.
std::optional<int64_t> Magnitude(std::string_view digits, int base) {
  if (digits.empty()) return std::nullopt;
  int64_t value = 0;
  for (char c : digits) {
    int d = HexDigitValue(c);
    if (d < 0 || d >= base) return std::nullopt;
    // value is at most 2^32 here, so times 16 plus 15 stays well inside 64 bits however many
    // digits follow.
    value = value * base + d;
    if (value > (int64_t{1} << 32)) return std::nullopt;  // far out of range already
  }
  return value;
}

std::optional<int32_t> ParseInt(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  std::string_view rest = text.substr(i);
  std::optional<int64_t> value;
  bool negative = false;
  // A sign is taken in the decimal branch alone: "-$10" is refused, as "$" is no decimal digit.
  if (!rest.empty() && (rest[0] == '$' || rest[0] == 'x' || rest[0] == 'X')) {
    value = Magnitude(rest.substr(1), 16);
  } else if (rest.size() >= 2 && rest[0] == '0' && (rest[1] == 'x' || rest[1] == 'X')) {
    value = Magnitude(rest.substr(2), 16);
  } else {
    if (!rest.empty() && (rest[0] == '-' || rest[0] == '+')) {
      negative = rest[0] == '-';
      rest.remove_prefix(1);
    }
    value = Magnitude(rest, 10);
  }
  if (!value) return std::nullopt;
  int64_t signed_value = negative ? -*value : *value;
  // "-2147483648" passes because its magnitude is held in 64 bits; "$FFFFFFFF" is 4294967295 and
  // is refused, not wrapped to -1.
  if (signed_value < INT32_MIN || signed_value > INT32_MAX) return std::nullopt;
  return static_cast<int32_t>(signed_value);
}

}  // namespace

int32_t StrToInt(std::string_view text) {
  if (auto value = ParseInt(text)) return *value;
  throw ConvertError("'" + std::string(text) + "' is not a valid integer value");
}

int32_t StrToIntDef(std::string_view text, int32_t fallback) {
  return ParseInt(text).value_or(fallback);
}

std::string Trim(std::string_view text) {
  // When all characters are blank, begin meets end and the result is empty.
  size_t begin = 0, end = text.size();
  while (begin < end && static_cast<unsigned char>(text[begin]) <= 32) ++begin;
  while (end > begin && static_cast<unsigned char>(text[end - 1]) <= 32) --end;
  return std::string(text.substr(begin, end - begin));
}

std::string HtmlEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  ForEachEscapedPiece(text, [&out](std::string_view piece) { out += piece; });
  return out;
}

static char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }

bool SameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
  return true;
}

std::string UpperCase(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = AsciiUpper(c);
  return out;
}

bool IsPlainFileName(std::string_view name) {
  if (name == "." || name == "..") return false;
  for (char c : name) {
    // Where char is signed, bytes of 128 and above are negative; without the cast, UTF-8 names
    // would count as control characters.
    unsigned char u = static_cast<unsigned char>(c);
    if (c == '/' || c == '\\' || u < 32 || u == 127) return false;
  }
  return true;
}
