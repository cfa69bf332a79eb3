#include "webmodule/wizard_rules.h"

#include "base/errors.h"
#include "base/text.h"

#include <clocale>

namespace {

// Copy(S, i, n) of the band rule: n characters of `s` from position i
// (counting from 1; a start below 1 counts as 1), cut off at the end.
std::string_view Copy(std::string_view s, long i, long n) {
  if (i < 1) i = 1;
  if (n <= 0 || s.empty() || i > static_cast<long>(s.size())) return {};
  return s.substr(static_cast<size_t>(i - 1), static_cast<size_t>(n));
}

// Position from 1 of the first `c` in `s`, 0 when there is none.
long Pos(char c, std::string_view s) {
  size_t at = s.find(c);
  return at == std::string_view::npos ? 0 : static_cast<long>(at) + 1;
}

struct Decimal {
  bool negative = false;
  std::string integer;   // without leading zeros; "" for zero
  std::string fraction;  // without trailing zeros
};

Decimal ParseDecimal(const std::string& text) {
  Decimal d;
  size_t i = 0;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) d.negative = text[i++] == '-';
  size_t digits = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++digits)
    if (!d.integer.empty() || text[i] != '0') d.integer += text[i];
  if (i < text.size() && text[i] == '.') {
    for (++i; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++digits) d.fraction += text[i];
  }
  if (digits == 0 || i != text.size()) throw ConvertError("'" + text + "' is not a valid decimal value");
  while (!d.fraction.empty() && d.fraction.back() == '0') d.fraction.pop_back();
  if (d.integer.empty() && d.fraction.empty()) d.negative = false;  // -0.00 is 0
  return d;
}

}  // namespace

bool AdjustmentsApply(const std::string& type_code, const std::string& reg_year,
                      const std::string& latest_value_year) {
  if (type_code == "C") return false;
  int64_t year = StrToInt(Trim(reg_year));
  int64_t latest = StrToInt(latest_value_year);
  return year > latest - 10;
}

BandBounds ParseBandBounds(std::string_view band) {
  long p = Pos('(', band);
  long q = Pos(')', band);
  std::string_view inner = Copy(band, p + 1, q);
  if (!inner.empty()) inner.remove_suffix(1);
  long r = Pos('-', inner);
  return {std::string(Copy(inner, 1, r - 2)), std::string(Copy(inner, r + 2, static_cast<long>(inner.size())))};
}

std::string AmountText(const std::optional<std::string>& amount, std::string_view separator) {
  if (!amount) return "";
  Decimal d = ParseDecimal(*amount);
  std::string text = d.negative ? "-" : "";
  text += d.integer.empty() ? "0" : d.integer;
  if (!d.fraction.empty()) text.append(separator).append(d.fraction);
  return text;
}

bool IsZeroAmount(const std::optional<std::string>& amount) {
  if (!amount) return true;
  Decimal d = ParseDecimal(*amount);
  return d.integer.empty() && d.fraction.empty();
}

namespace {

std::string ReadDecimalSeparator() {
  const char* current = std::setlocale(LC_NUMERIC, nullptr);
  std::string previous = current ? current : "C";
  std::string separator = ".";
  if (std::setlocale(LC_NUMERIC, "")) {
    const char* point = std::localeconv()->decimal_point;
    if (point && *point) separator = point;
    std::setlocale(LC_NUMERIC, previous.c_str());
  }
  return separator;
}

}  // namespace

std::string RegionalDecimalSeparator() {
  // Read only when an estimate is first written, so that other pages do
  // not pay for loading the locale; then kept for the process's life: a
  // long-running process reads its settings once, never per request.
  static const std::string separator = ReadDecimalSeparator();
  return separator;
}

bool IsAverageBand(std::string_view band) { return UpperCase(band).find("AVERAGE") != std::string::npos; }
