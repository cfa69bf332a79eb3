// The wizard core's value history: each period's ranges are the estimate
// that period gave while it was the latest, periods without a value are
// left out, and only the last periods asked for are given.
#include "tests/cgi/wizard_core.h"
#include "wizard/conditions.h"
#include "wizard/estimate.h"
#include "wizard/history.h"
#include "wizard/mileage.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace korvan_test {
namespace {

const wizard::ShownRanges kBoth{true, true};

using Period = std::pair<int, int>;  // Year, Month

std::string Shown(const std::optional<wizard::Range>& range) {
  if (!range) return "(not shown)";
  return range->min.value_or("null") + ".." + range->max.value_or("null");
}

std::string Shown(const wizard::Estimate& estimate) {
  return Shown(estimate.trade) + " / " + Shown(estimate.retail);
}

// Rows that make the history's arithmetic visible: amounts whose factors
// end on halves, a period between the fixture's, a null retail value, and
// a key whose adjustment makes the amounts negative (halves then round
// away from zero, as the estimate rounds them).
class CoreHistory : public WizardCore {
 protected:
  void SetUp() override {
    WizardCore::SetUp();
    if (IsSkipped()) return;
    const int y = ThisYear();
    site_->Sql("INSERT INTO VehicleValue (QQCode, RegYear, Year, Month, Trade, Retail) VALUES "
               "('ARV001', " + YearsAgo(2) + ", " + std::to_string(y - 1) + ", 6, 10010, 12001),"
               "('ARV002', " + YearsAgo(2) + ", " + std::to_string(y - 1) + ", 6, 10333, NULL),"
               "('ARV002', " + YearsAgo(2) + ", " + std::to_string(y) + ", 2, 9871, 11113);"
               "INSERT INTO MileageAdjustment (Exact, Percent) VALUES ('NEG', -187);");
  }

  // The catalogue's value periods, newest first.
  std::vector<Period> PeriodsNewestFirst() {
    std::vector<Period> periods;
    const int y = ThisYear();
    for (const Period& p : {Period{y, 3}, Period{y, 2}, Period{y - 1, 12}, Period{y - 1, 6}}) periods.push_back(p);
    return periods;
  }
};

const std::vector<wizard::Valuation>& Valuations() {
  static const std::vector<wizard::Valuation> valuations = {
      {"ARV001", YearsAgo(2), "PO", "A3"},
      {"ARV001", YearsAgo(2), "AV", "A3"},
      {"ARV001", YearsAgo(2), "GO", "NEG"},
      {"ARV002", YearsAgo(2), "VG", "A1"},
      {"ARV003", YearsAgo(2), "AV", "A2"},  // not in the latest period
      {"ARV001", YearsAgo(5), "GO", "A6"},  // one old period only
      {"KES002", YearsAgo(3), wizard::kUnaskedConditionCode, kFallbackMileageKey},
      {"NOPE", YearsAgo(2), "GO", "A1"},  // in no period
  };
  return valuations;
}

std::string Name(const wizard::Valuation& v) {
  return v.vehicle_code + " " + v.reg_year + " " + v.condition_code + " " + v.mileage_key;
}

std::map<Period, std::string> ByPeriod(const std::vector<wizard::ValuePeriod>& history) {
  std::map<Period, std::string> periods;
  for (const wizard::ValuePeriod& p : history) periods[{p.year, p.month}] = Shown(p.ranges);
  return periods;
}

// The catalogue is cut back one period at a time, newest first: at each
// step, the estimate is what the history gave for the period that is then
// the latest, and a period the history left out is one the estimate has
// no value for.
TEST_P(CoreHistory, EachPeriodIsTheEstimateOfTheCatalogueCutBackToIt) {
  std::vector<std::map<Period, std::string>> histories;
  for (const wizard::Valuation& v : Valuations())
    histories.push_back(ByPeriod(wizard::ValueHistory(connection_, v, kBoth)));
  for (const Period& latest : PeriodsNewestFirst()) {
    SCOPED_TRACE("latest period " + std::to_string(latest.first) + "-" + std::to_string(latest.second));
    for (size_t i = 0; i < Valuations().size(); ++i) {
      const wizard::Valuation& v = Valuations()[i];
      const std::vector<wizard::Estimate> estimate = wizard::EstimatedRanges(connection_, v, kBoth);
      ASSERT_EQ(estimate.size(), 1u);
      const auto found = histories[i].find(latest);
      if (!estimate[0].valued) {
        EXPECT_EQ(found, histories[i].end()) << Name(v) << ": a period without a value is left out";
        continue;
      }
      ASSERT_NE(found, histories[i].end()) << Name(v);
      EXPECT_EQ(found->second, Shown(estimate[0])) << Name(v);
    }
    site_->Sql("DELETE FROM VehicleValue WHERE Year = " + std::to_string(latest.first) +
               " AND Month = " + std::to_string(latest.second) + ";");
  }
}

// The amounts themselves, so that a history and an estimate that went
// wrong the same way cannot agree unnoticed.
TEST_P(CoreHistory, AmountsOldestFirstWithoutThePeriodsTheVehicleLacks) {
  const int y = ThisYear();
  struct Case {
    const char* why;
    wizard::Valuation valuation;
    std::vector<std::pair<Period, std::string>> periods;
  } cases[] = {
      // 75 % of each period's values (-15 % and -10 %).
      {"every period",
       {"ARV001", YearsAgo(2), "PO", "A3"},
       {{{y - 1, 6}, "7133.00..7883.00 / 8551.00..9451.00"},
        {{y - 1, 12}, "6413.00..7088.00 / 7838.00..8663.00"},
        {{y, 2}, "7124.00..7874.00 / 8549.00..9449.00"},
        {{y, 3}, "7133.00..7883.00 / 8550.00..9450.00"}}},
      // -87 %: 10010 * -87 / 100 = -8708.7 -> -8709; 95 % of that is -8273.55 -> -8274.
      {"negative amounts round away from zero",
       {"ARV001", YearsAgo(2), "GO", "NEG"},
       {{{y - 1, 6}, "-8274.00..-9144.00 / -9919.00..-10963.00"},
        {{y - 1, 12}, "-7439.00..-8222.00 / -9092.00..-10049.00"},
        {{y, 2}, "-8264.00..-9134.00 / -9917.00..-10961.00"},
        {{y, 3}, "-8274.00..-9144.00 / -9918.00..-10962.00"}}},
      // No value in (Y-1, 12); a null retail value in (Y-1, 6).
      {"missing from a period",
       {"ARV002", YearsAgo(2), "VG", "A1"},
       {{{y - 1, 6}, "10798.00..11934.00 / null..null"},
        {{y, 2}, "10315.00..11401.00 / 11613.00..12835.00"},
        {{y, 3}, "11495.00..12705.00 / 13585.00..15015.00"}}},
      {"older periods only",
       {"ARV003", YearsAgo(2), "AV", "A2"},
       {{{y - 1, 12}, "6408.00..7082.00 / 7310.00..8080.00"}, {{y, 2}, "6318.00..6983.00 / 7220.00..7980.00"}}},
      {"no period", {"NOPE", YearsAgo(2), "GO", "A1"}, {}},
  };
  for (const Case& c : cases) {
    std::vector<std::pair<Period, std::string>> got;
    for (const wizard::ValuePeriod& p : wizard::ValueHistory(connection_, c.valuation, kBoth))
      got.push_back({{p.year, p.month}, Shown(p.ranges)});
    EXPECT_EQ(got, c.periods) << c.why;
  }
}

// Only the last periods of the catalogue count, whether the vehicle has a
// value in them or not: a vehicle missing from the latest periods gets a
// shorter history, not older periods instead.
TEST_P(CoreHistory, GivesTheLastPeriodsAskedFor) {
  const int y = ThisYear();
  struct Case {
    const char* vehicle;
    int periods;
    std::vector<Period> expected;
  } cases[] = {
      {"ARV001", 1, {{y, 3}}},
      {"ARV001", 2, {{y, 2}, {y, 3}}},
      {"ARV001", 4, {{y - 1, 6}, {y - 1, 12}, {y, 2}, {y, 3}}},
      {"ARV001", 36, {{y - 1, 6}, {y - 1, 12}, {y, 2}, {y, 3}}},
      {"ARV003", 1, {}},
      {"ARV003", 2, {{y, 2}}},
  };
  for (const Case& c : cases) {
    std::vector<Period> got;
    for (const wizard::ValuePeriod& p :
         wizard::ValueHistory(connection_, {c.vehicle, YearsAgo(2), "GO", "A1"}, kBoth, c.periods))
      got.push_back({p.year, p.month});
    EXPECT_EQ(got, c.expected) << c.vehicle << ", last " << c.periods;
  }
}

// A client's row that shows one range, or none, gets the periods all the
// same, with only the ranges it shows.
TEST_P(CoreHistory, ShowsTheClientsRangesOnly) {
  const std::vector<wizard::ValuePeriod> trade =
      wizard::ValueHistory(connection_, {"ARV001", YearsAgo(2), "GO", "A1"}, {true, false});
  ASSERT_EQ(trade.size(), 4u);
  for (const wizard::ValuePeriod& p : trade) EXPECT_EQ(Shown(p.ranges.retail), "(not shown)");
  EXPECT_EQ(Shown(trade.back().ranges.trade), "9985.00..11037.00");
  EXPECT_EQ(wizard::ValueHistory(connection_, {"ARV001", YearsAgo(2), "GO", "A1"}, {}).size(), 4u);
}

KORVAN_CORE_ON_EVERY_BACKEND(CoreHistory);

}  // namespace
}  // namespace korvan_test
