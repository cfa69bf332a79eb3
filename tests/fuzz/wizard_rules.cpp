// The band and amount rules of the wizard's core.
//
// ParseBandBounds takes any text without failing and gives pieces of it; for
// a band written as the mileage procedure writes it, "LABEL (LOWER - UPPER)",
// it gives LOWER and UPPER. The parts of the input between NUL bytes are
// label, lower and upper.
//
// AmountText and IsZeroAmount take the whole input as a decimal text: they
// accept exactly what a reference reader accepts ([+-] digits [. digits],
// one digit at least), refuse the rest with ConvertError, write what the
// reference writes (digits with at most one separator), and IsZeroAmount
// holds exactly when the amount is written "0".
#include "base/errors.h"
#include "tests/fuzz/fuzz_check.h"
#include "wizard/amounts.h"
#include "wizard/mileage.h"

#include <optional>

using namespace wizard;

namespace {

using wizard::AmountText;
using wizard::BandBounds;
using wizard::IsZeroAmount;
using wizard::ParseBandBounds;

bool AllDigits(std::string_view s) { return s.find_first_not_of("0123456789") == std::string_view::npos; }

// The amount as the rule writes it, or nothing for a text it refuses.
std::optional<std::string> ReferenceAmount(std::string_view text, std::string_view separator) {
  bool negative = false;
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  size_t point = text.find('.');
  std::string_view integer = text.substr(0, point);
  std::string_view fraction = point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
  if (!AllDigits(integer) || !AllDigits(fraction) || integer.size() + fraction.size() == 0) return std::nullopt;
  while (!integer.empty() && integer[0] == '0') integer.remove_prefix(1);
  while (!fraction.empty() && fraction.back() == '0') fraction.remove_suffix(1);
  std::string out = negative && !(integer.empty() && fraction.empty()) ? "-" : "";
  out += integer.empty() ? "0" : std::string(integer);
  if (!fraction.empty()) out.append(separator).append(fraction);
  return out;
}

// "-"? digits (separator digits)?, nothing else.
bool WellWritten(std::string_view text, std::string_view separator) {
  if (!text.empty() && text[0] == '-') text.remove_prefix(1);
  size_t at = text.find(separator);
  std::string_view integer = text.substr(0, at);
  if (integer.empty() || !AllDigits(integer)) return false;
  if (at == std::string_view::npos) return true;
  std::string_view fraction = text.substr(at + separator.size());
  return !fraction.empty() && AllDigits(fraction);
}

void CheckAmount(const std::string& text) {
  std::optional<bool> zero;
  try {
    zero = IsZeroAmount(text);
  } catch (const ConvertError&) {
  }
  for (std::string_view separator : {std::string_view("."), std::string_view(","), std::string_view("\xD9\xAB")}) {
    std::optional<std::string> want = ReferenceAmount(text, separator);
    std::optional<std::string> got;
    try {
      got = AmountText(text, separator);
    } catch (const ConvertError&) {
    }
    FUZZ_CHECK(got == want, fuzz::Shown(text) + " gave " + (got ? fuzz::Shown(*got) : "a refusal") + ", not " +
                                (want ? fuzz::Shown(*want) : "a refusal"));
    if (!got) continue;
    FUZZ_CHECK(WellWritten(*got, separator), fuzz::Shown(text) + " gave " + fuzz::Shown(*got));
    FUZZ_CHECK(zero.has_value(), fuzz::Shown(text) + " is written but IsZeroAmount refuses it");
    FUZZ_CHECK(*zero == (*got == "0"), fuzz::Shown(text) + " gave " + fuzz::Shown(*got));
  }
  if (zero) FUZZ_CHECK(ReferenceAmount(text, ".").has_value(), fuzz::Shown(text) + " is read as zero or not");
}

void CheckBand(std::string_view input) {
  BandBounds any = ParseBandBounds(input);
  FUZZ_CHECK(input.find(any.lower) != std::string_view::npos, fuzz::Shown(input));
  FUZZ_CHECK(input.find(any.upper) != std::string_view::npos, fuzz::Shown(input));

  std::vector<std::string> parts = fuzz::NulParts(input);
  parts.resize(3);
  // A label without parentheses; a lower bound without "-" or ")", an upper
  // one without ")": the band's own "(", " - " and ")" are then the first.
  auto without = [](std::string text, std::string_view drop) {
    std::string out;
    for (char c : text)
      if (drop.find(c) == std::string_view::npos) out += c;
    return out;
  };
  const std::string label = without(parts[0], "()"), lower = without(parts[1], "-)"), upper = without(parts[2], ")");
  const std::string band = label + " (" + lower + " - " + upper + ")";
  BandBounds bounds = ParseBandBounds(band);
  FUZZ_CHECK(bounds.lower == lower && bounds.upper == upper,
             fuzz::Shown(band) + " gave " + fuzz::Shown(bounds.lower) + " and " + fuzz::Shown(bounds.upper));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input = fuzz::AsText(data, size);
  CheckBand(input);
  CheckAmount(std::string(input));
  FUZZ_CHECK(AmountText(std::nullopt, ".").empty() && IsZeroAmount(std::nullopt), "null amount");
  return 0;
}
