#include "wizard/vehicle_types.h"

namespace wizard {

const VehicleType* TypeOfName(std::string_view name) {
  for (const VehicleType& type : kVehicleTypes)
    if (name == type.name) return &type;
  return nullptr;
}

const VehicleType* TypeOfCode(std::string_view code) {
  for (const VehicleType& type : kVehicleTypes)
    if (code == type.code) return &type;
  return nullptr;
}

}  // namespace wizard
