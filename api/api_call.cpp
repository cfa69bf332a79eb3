#include "api/api_call.h"

#include "wizard/catalogue.h"
#include "wizard/vehicle_types.h"

ApiProblem NotOneOf(std::string_view name, const std::vector<std::string_view>& codes) {
  std::string list;
  for (size_t i = 0; i < codes.size(); ++i) {
    if (i > 0) list += i + 1 == codes.size() ? " and " : ", ";
    list += codes[i];
  }
  return ApiProblem(400, "The parameter " + std::string(name) + " must be one of " + list + ".", std::string(name));
}

std::string ApiCall::Required(std::string_view name) const {
  std::string value = Optional(name);
  if (value.empty()) throw ApiProblem(400, "The parameter " + std::string(name) + " is missing.", std::string(name));
  return value;
}

std::string ApiCall::TypeCode() const {
  std::string type = Required("type");
  if (wizard::TypeOfCode(type)) return type;
  throw NotOneOf("type", wizard::kVehicleTypes);
}

std::string ApiCall::Year() const {
  std::string year = Required("year");
  bool four_digits = year.size() == 4;
  for (char c : year) four_digits = four_digits && c >= '0' && c <= '9';
  if (!four_digits) throw ApiProblem(400, "The parameter year must be a year of four digits.", "year");
  return year;
}

std::string ApiCall::OfferedYear() const {
  std::string year = Year();
  if (wizard::IsOfferedYear(connection_, year)) return year;
  throw ApiProblem(400, "The parameter year must be one of the years that /v1/years gives.", "year");
}

std::string ApiCall::MakeCode() const {
  std::string make = Required("make");
  if (!wizard::MakeExists(connection_, make)) throw ApiProblem(404, "The catalogue has no make of that code.");
  return make;
}
