// The estimate: the vehicle's trade and retail ranges, with the mileage key
// and condition code worked out as the wizard works them out. The client's
// hit counter counts it once the answer is certain, so a request that fails
// (a year the wizard does not offer, a vehicle without a value for it) is
// never counted.
#include "api/routes.h"

#include "base/text.h"
#include "wizard/amounts.h"
#include "wizard/catalogue.h"
#include "wizard/clients.h"
#include "wizard/conditions.h"
#include "wizard/estimate.h"
#include "wizard/mileage.h"
#include "wizard/vehicle_types.h"

namespace {

wizard::Vehicle KnownVehicle(const ApiCall& call) {
  std::optional<wizard::Vehicle> vehicle = wizard::FindVehicle(call.connection(), call.Required("vehicle"));
  if (!vehicle) throw ApiProblem(404, "The catalogue has no vehicle of that code.");
  return *vehicle;
}

// The band the request names, as the wizard offers it; letter case does
// not matter.
std::string ChosenBand(const ApiCall& call, const wizard::Vehicle& vehicle, const std::string& year) {
  const std::string wanted = UpperCase(call.Required("mileage"));
  for (const std::string& band : wizard::MileageBands(call.connection(), vehicle.type_code, year))
    if (band == wanted) return band;
  throw ApiProblem(400, "The parameter mileage must be one of the mileage bands for this vehicle and year.",
                   "mileage");
}

std::string ChosenCondition(const ApiCall& call) {
  const std::string code = call.Required("condition");
  if (wizard::GradeOfCode(code)) return code;
  throw ApiProblem(400, "The parameter condition must be one of PO, AV, GO and VG.", "condition");
}

// An amount as a JSON number, exactly as its decimal text reads; null for
// none.
Json Amount(const std::optional<std::string>& amount) {
  if (!amount) return nullptr;
  return Json::parse(wizard::AmountText(amount, "."));
}

// A range as the estimate page decides it: null where the page shows
// "N/A".
Json RangeJson(const wizard::Range& range) {
  if (!range.HasAmount()) return nullptr;
  return {{"min", Amount(range.min)}, {"max", Amount(range.max)}};
}

}  // namespace

Json EstimateRoute(const ApiCall& call) {
  call.Required("vehicle");
  const std::string year = call.OfferedYear();
  const wizard::Vehicle vehicle = KnownVehicle(call);
  const bool adjustments = wizard::AdjustmentsApplyTo(call.connection(), vehicle.type_code, year);
  const bool kilometres = adjustments && wizard::TypeHasKilometres(vehicle.type_code);
  const std::optional<std::string> band =
      kilometres ? std::optional<std::string>(ChosenBand(call, vehicle, year)) : std::nullopt;
  const std::string condition = adjustments ? ChosenCondition(call) : wizard::kUnaskedConditionCode;

  const wizard::Valuation valuation{vehicle.code, year, condition,
                                    wizard::MileageKey(call.connection(), vehicle.type_code, year, band)};
  const wizard::ShownRanges shown{call.client().show_trade, call.client().show_retail};
  const std::vector<wizard::Estimate> rows = wizard::EstimatedRanges(call.connection(), valuation, shown);
  // The wizard offers no variant without a value for the year; a partner
  // that asks for one learns so, and the client is not charged for it.
  if (rows.empty() || !rows.front().valued)
    throw ApiProblem(404, "The catalogue has no value for that vehicle in that year.");

  const wizard::Estimate& estimate = rows.front();
  Json answer = {{"vehicle", {{"code", vehicle.code}, {"name", vehicle.name}, {"type", vehicle.type_code}}},
                 {"year", StrToInt(year)},
                 {"mileage", band ? Json(*band) : Json(nullptr)},
                 {"condition", adjustments ? Json(condition) : Json(nullptr)}};
  if (estimate.trade) answer["trade"] = RangeJson(*estimate.trade);
  if (estimate.retail) answer["retail"] = RangeJson(*estimate.retail);
  if (call.DeliversBody()) wizard::CountHit(call.connection(), call.client().id, wizard::Channel::Api);
  return answer;
}
