// The vehicle types the wizard offers, and the rules that hang on a type.
#pragma once

#include <string_view>

namespace wizard {

// The options of the vehicle-type question, in their order, and the code
// each stands for in the catalogue.
struct VehicleType {
  const char* name;
  const char* code;
};
inline constexpr VehicleType kVehicleTypes[] = {
    {"PASSENGER", "A"}, {"LIGHT COMMERCIAL", "B"}, {"MEDIUM COMMERCIAL", "M"},
    {"MOTORCYCLES", "C"}, {"HEAVY COMMERCIAL", "H"},
};

// The type offered under `name` (matched exactly) or coded `code`; null
// for none.
const VehicleType* TypeOfName(std::string_view name);
const VehicleType* TypeOfCode(std::string_view code);

// Motorcycles are catalogued without models, and are valued without
// mileage or condition.
inline bool IsMotorcycle(std::string_view type_code) { return type_code == "C"; }
// The wizard goes from the make to the models; for motorcycles, straight to
// the variants.
inline bool TypeHasModels(std::string_view type_code) { return !IsMotorcycle(type_code); }
// Kilometres do not apply to medium and heavy commercial vehicles.
inline bool TypeHasKilometres(std::string_view type_code) { return type_code != "M" && type_code != "H"; }

}  // namespace wizard
