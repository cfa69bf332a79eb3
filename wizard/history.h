// A vehicle's value history: its estimate in each value period the
// catalogue holds, as the estimate of that period would have been.
#pragma once

#include "wizard/estimate.h"

#include <vector>

namespace wizard {

// One value period (Year, Month of VehicleValue) and the estimate in it.
struct ValuePeriod {
  int year = 0;
  int month = 0;
  Estimate ranges;
};

// How many periods a history shows at most: three years of monthly values.
inline constexpr int kHistoryPeriods = 36;

// Runs GetValueHistory: the last `periods` value periods of the catalogue,
// oldest first, each valued with the same condition and mileage key, as
// the client's row shows them. Periods without a value for the vehicle and
// registration year are left out. Throws ConvertError for a year that is
// not an integer, and the database's error.
std::vector<ValuePeriod> ValueHistory(db::Connection& connection, const Valuation& valuation, ShownRanges shown,
                                      int periods = kHistoryPeriods);

}  // namespace wizard
