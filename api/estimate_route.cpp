// The estimate: the vehicle's trade and retail ranges, with the mileage key
// and condition code worked out as the estimate page works them out. The
// client's hit counter counts it once the answer is certain, so a request
// that fails (a year the wizard does not offer, a vehicle without a value
// for it) is never counted.
#include "api/catalogue_rules.h"
#include "api/routes.h"

#include "base/text.h"
#include "db/query.h"
#include "webmodule/wizard_rules.h"

#include <optional>

namespace {

struct Vehicle {
  std::string code, type, name;
};

Vehicle KnownVehicle(const ApiCall& call) {
  Vehicle vehicle{call.Required("vehicle"), "", ""};
  db::Query query(call.connection());
  query.SetStatement(db::Statement::VehicleByCode);
  query.AddText(vehicle.code);
  query.Open();
  if (query.RecordCount() < 1) throw ApiProblem(404, "The catalogue has no vehicle of that code.");
  vehicle.type = query.AsString("Type_Code");
  vehicle.name = query.AsString("Name");
  return vehicle;
}

// The band the request names, as the mileage page shows it; letter case
// does not matter.
std::string ChosenBand(const ApiCall& call, const Vehicle& vehicle, const std::string& year) {
  const std::string wanted = UpperCase(call.Required("mileage"));
  for (const std::string& band : MileageBands(call.connection(), vehicle.type, year))
    if (band == wanted) return band;
  throw ApiProblem(400, "The parameter mileage must be one of the mileage bands for this vehicle and year.",
                   "mileage");
}

std::string ChosenCondition(const ApiCall& call) {
  const std::string code = call.Required("condition");
  for (const ConditionGrade& grade : kConditionGrades)
    if (code == grade.code) return code;
  throw ApiProblem(400, "The parameter condition must be one of PO, AV, GO and VG.", "condition");
}

// An amount as a JSON number, exactly as its decimal text reads; null for
// none.
Json Amount(const db::Query& query, const char* column) {
  if (query.IsNull(column)) return nullptr;
  return Json::parse(AmountText(query.AsString(column), "."));
}

// Whether the procedure's row holds a value: it gives one row of nulls
// when the vehicle has none for the year in the latest value period.
bool HasValue(const db::Query& query) {
  if (query.Eof()) return false;
  for (const char* column : {"TradeMin", "TradeMax", "RetailMin", "RetailMax"})
    if (!query.IsNull(column)) return true;
  return false;
}

// A range as the estimate page decides it: null where the page shows
// "N/A" (both amounts zero or none).
Json Range(const db::Query& query, const char* min, const char* max) {
  if (query.Eof()) return nullptr;
  auto amount = [&](const char* column) {
    return query.IsNull(column) ? std::nullopt : std::optional<std::string>(query.AsString(column));
  };
  if (IsZeroAmount(amount(min)) && IsZeroAmount(amount(max))) return nullptr;
  return {{"min", Amount(query, min)}, {"max", Amount(query, max)}};
}

void CountHit(const ApiCall& call) {
  db::Query query(call.connection());
  query.SetProcedure("KV_UpdateCounter");
  query.AddInteger(call.client().id);
  query.ExecSQL();
}

}  // namespace

Json EstimateRoute(const ApiCall& call) {
  call.Required("vehicle");
  const std::string year = call.OfferedYear();
  const Vehicle vehicle = KnownVehicle(call);
  const bool adjustments = AdjustmentsApplyTo(call.connection(), vehicle.type, year);
  const bool kilometres = adjustments && TypeHasKilometres(vehicle.type);
  const std::string band = kilometres ? ChosenBand(call, vehicle, year) : "";
  const std::string condition = adjustments ? ChosenCondition(call) : "";

  const std::string key = MileageKey(call.connection(), vehicle.type, year, band);
  db::Query query(call.connection());
  query.SetProcedure("GetEstimatedTradeAndRetail");
  query.AddText(vehicle.code);
  query.AddInteger(StrToInt(year));
  query.AddText(adjustments ? condition : "VG");
  query.AddText(key);
  query.Open();
  // The wizard offers no variant without a value for the year; a partner
  // that asks for one learns so, and the client is not charged for it.
  if (!HasValue(query)) throw ApiProblem(404, "The catalogue has no value for that vehicle in that year.");

  Json answer = {{"vehicle", {{"code", vehicle.code}, {"name", vehicle.name}, {"type", vehicle.type}}},
                 {"year", StrToInt(year)},
                 {"mileage", kilometres ? Json(band) : Json(nullptr)},
                 {"condition", adjustments ? Json(condition) : Json(nullptr)}};
  if (call.client().show_trade) answer["trade"] = Range(query, "TradeMin", "TradeMax");
  if (call.client().show_retail) answer["retail"] = Range(query, "RetailMin", "RetailMax");
  if (call.DeliversBody()) CountHit(call);
  return answer;
}
