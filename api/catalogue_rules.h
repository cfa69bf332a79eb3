// The wizard's rules that the API's lists and estimate share, on a
// connection rather than on the web module's state: how a model name
// becomes a code, which vehicle code a variant is valued by, when mileage
// and condition are asked, and the mileage key of a band.
#pragma once

#include <string>
#include <vector>

namespace db {
class Connection;
}

// The model code the variant page goes on with for a model name: the code
// under which the make has a published vehicle valued for `year`, else the
// code of that name alone.
std::string ModelCodeOfName(db::Connection& connection, const std::string& type, const std::string& make,
                            const std::string& name, const std::string& year);

// The registration years the wizard offers, as the year list gives them.
std::vector<std::string> OfferedYears(db::Connection& connection);

// Whether the estimate asks mileage and condition for this type and year:
// not motorcycles, and younger than the latest value year minus 10.
bool AdjustmentsApplyTo(db::Connection& connection, const std::string& type, const std::string& year);
// Whether it asks a mileage band: as AdjustmentsApplyTo, and not medium or
// heavy commercial vehicles.
bool KilometresApply(db::Connection& connection, const std::string& type, const std::string& year);

// The mileage bands for a type and year, each as the mileage page shows it
// (upper case).
std::vector<std::string> MileageBands(db::Connection& connection, const std::string& type, const std::string& year);
// Whether the mileage page preselects the band.
bool IsDefaultBand(const std::string& band);

// The mileage key the estimate page takes for a band ("" for none): the
// database's key for the band's bounds, or the build's fallback key when
// the band starts at zero or there is none.
std::string MileageKey(db::Connection& connection, const std::string& type, const std::string& year,
                       const std::string& band);

// The vehicle code the wizard values a variant by. Where mileage and
// condition are asked, the mileage page looks up the first vehicle of the
// variant valued for the year; else, or when that finds none, the estimate
// page takes the first vehicle of the variant's name and type.
class VehicleCodeRule {
 public:
  VehicleCodeRule(db::Connection& connection, std::string type, std::string year);
  std::string CodeOf(const std::string& make, const std::string& model, const std::string& name) const;

 private:
  db::Connection& connection_;
  std::string type_, year_;
  bool by_valued_vehicle_;
};
