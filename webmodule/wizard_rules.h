// Rules of the wizard's later pages: when mileage and condition are asked,
// the bounds of a mileage band text, and the way an amount is written.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// The vehicle types: the options of the vehicle-type page, in their order,
// and the code each stands for.
struct VehicleType {
  const char* name;
  const char* code;
};
inline constexpr VehicleType kVehicleTypes[] = {
    {"PASSENGER", "A"}, {"LIGHT COMMERCIAL", "B"}, {"MEDIUM COMMERCIAL", "M"},
    {"MOTORCYCLES", "C"}, {"HEAVY COMMERCIAL", "H"},
};
// Motorcycles have no models: the wizard goes from make to variants.
inline bool TypeHasModels(std::string_view type_code) { return type_code != "C"; }
// Kilometres do not apply to medium and heavy commercial vehicles.
inline bool TypeHasKilometres(std::string_view type_code) { return type_code != "M" && type_code != "H"; }

// The condition grades: the value of the radio "rdcondition", the word the
// estimate shows and the code the valuation takes.
struct ConditionGrade {
  int value;
  const char* word;
  const char* code;
};
inline constexpr ConditionGrade kConditionGrades[] = {
    {1, "POOR", "PO"}, {2, "AVERAGE", "AV"}, {3, "GOOD", "GO"}, {4, "VERY GOOD", "VG"}};

// Whether mileage and condition apply to a vehicle: its type is not "C"
// and its registration year (trimmed) is greater than the latest value year
// minus 10. The year is converted first, then the latest value year; for
// type "C" neither is. Throws ConvertError for a text that is not an integer.
bool AdjustmentsApply(const std::string& type_code, const std::string& reg_year,
                      const std::string& latest_value_year);

// Whether the mileage page preselects a band: its text holds "AVERAGE" in
// any letter case.
bool IsAverageBand(std::string_view band);

// The two bounds of a band text such as "LOW (0 - 20000)": the characters
// of the text in the first parentheses before the character that precedes
// the first "-", and after the character that follows it. Nothing is
// checked: a text without parentheses or hyphen gives whatever those
// positions hold, often empty texts.
struct BandBounds {
  std::string lower;
  std::string upper;
};
BandBounds ParseBandBounds(std::string_view band);

// An amount from its decimal text ("-950.50", "950.00", "12"): a minus sign
// when negative, the integer digits, and only when the fraction is not zero
// `separator` and the fraction without trailing zeros. Null gives "".
// Works on the digits, never through binary floating point.
// Throws ConvertError for a text that is not a decimal number.
std::string AmountText(const std::optional<std::string>& amount, std::string_view separator);

// Whether an amount is zero; null counts as zero. Throws as AmountText.
bool IsZeroAmount(const std::optional<std::string>& amount);

// The decimal separator of the regional settings the program runs under
// (LC_ALL, LC_NUMERIC, LANG); "." when they cannot be read. Read once per
// process. The C library's own numeric locale is left as it was.
std::string RegionalDecimalSeparator();
