#include "api/catalogue_rules.h"

#include "base/text.h"
#include "db/query.h"
#include "webmodule/catalogue_lookups.h"
#include "webmodule/wizard_rules.h"

namespace {

// The first column of the first row of `query`, opened; "" for no row.
std::string FirstValue(db::Query& query) {
  query.Open();
  return query.RecordCount() > 0 ? query.AsString(size_t{0}) : std::string();
}

}  // namespace

std::string ModelCodeOfName(db::Connection& connection, const std::string& type, const std::string& make,
                            const std::string& name, const std::string& year) {
  db::Query query(connection);
  query.SetStatement(db::Statement::ModelCodeOfValuedMake);
  query.AddText(type);
  query.AddText(make);
  query.AddText(name);
  query.AddInteger(StrToInt(year));
  std::string code = FirstValue(query);
  if (!code.empty()) return code;
  query.SetStatement(db::Statement::ModelCodeByName);
  query.AddText(type);
  query.AddText(make);
  query.AddText(name);
  return FirstValue(query);
}

std::vector<std::string> OfferedYears(db::Connection& connection) {
  db::Query query(connection);
  query.SetStatement(db::Statement::YearList);
  query.Open();
  std::vector<std::string> years;
  for (query.First(); !query.Eof(); query.Next()) years.push_back(query.AsString(size_t{0}));
  return years;
}

bool AdjustmentsApplyTo(db::Connection& connection, const std::string& type, const std::string& year) {
  // Motorcycles are settled without reading the value table.
  if (!TypeHasModels(type)) return false;
  db::Query query(connection);
  return AdjustmentsApply(type, year, LatestValueYear(query));
}

bool KilometresApply(db::Connection& connection, const std::string& type, const std::string& year) {
  return TypeHasKilometres(type) && AdjustmentsApplyTo(connection, type, year);
}

std::vector<std::string> MileageBands(db::Connection& connection, const std::string& type, const std::string& year) {
  db::Query query(connection);
  query.SetProcedure("KV_GetMileage");
  query.AddText(type);
  query.AddText(year);
  query.Open();
  std::vector<std::string> bands;
  for (query.First(); !query.Eof(); query.Next()) bands.push_back(UpperCase(query.AsString(size_t{0})));
  return bands;
}

bool IsDefaultBand(const std::string& band) { return IsAverageBand(band); }

std::string MileageKey(db::Connection& connection, const std::string& type, const std::string& year,
                       const std::string& band) {
  db::Query query(connection);
  return MileageKey(query, type, year, band.empty() ? BandBounds{"0", "0"} : ParseBandBounds(band));
}

VehicleCodeRule::VehicleCodeRule(db::Connection& connection, std::string type, std::string year)
    : connection_(connection), type_(std::move(type)), year_(std::move(year)),
      by_valued_vehicle_(AdjustmentsApplyTo(connection_, type_, year_)) {}

std::string VehicleCodeRule::CodeOf(const std::string& make, const std::string& model,
                                    const std::string& name) const {
  db::Query query(connection_);
  if (by_valued_vehicle_) {
    query.SetStatement(db::Statement::VehicleCodeOfVariant);
    query.AddText(type_);
    query.AddText(make);
    query.AddText(model);
    query.AddText(name);
    query.AddInteger(StrToInt(year_));
    std::string code = FirstValue(query);
    if (!code.empty()) return code;
  }
  query.SetStatement(db::Statement::VehicleCodeByName);
  query.AddText(name);
  query.AddText(type_);
  return FirstValue(query);
}
