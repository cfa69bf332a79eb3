// The rules of mileage and condition that need no database: the age rule,
// the preselected band and the bounds of a band text.
#include "wizard/mileage.h"

#include "base/text.h"
#include "wizard/vehicle_types.h"

namespace wizard {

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

}  // namespace

bool AdjustmentsApply(const std::string& type_code, const std::string& reg_year,
                      const std::string& latest_value_year) {
  if (IsMotorcycle(type_code)) return false;
  int64_t year = StrToInt(Trim(reg_year));
  int64_t latest = StrToInt(latest_value_year);
  return year > latest - 10;
}

bool IsAverageBand(std::string_view band) { return UpperCase(band).find("AVERAGE") != std::string::npos; }

BandBounds ParseBandBounds(std::string_view band) {
  long p = Pos('(', band);
  long q = Pos(')', band);
  std::string_view inner = Copy(band, p + 1, q);
  if (!inner.empty()) inner.remove_suffix(1);
  long r = Pos('-', inner);
  return {std::string(Copy(inner, 1, r - 2)), std::string(Copy(inner, r + 2, static_cast<long>(inner.size())))};
}

}  // namespace wizard
