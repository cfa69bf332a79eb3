// The wizard core's estimate on the catalogue: the ranges the valuation
// procedure gives for what the walk settled, the row of a vehicle without a
// value, and which ranges a client's row shows.
#include "base/errors.h"
#include "tests/cgi/wizard_core.h"
#include "wizard/conditions.h"
#include "wizard/estimate.h"
#include "wizard/mileage.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace korvan_test {
namespace {

class CoreEstimate : public WizardCore {};

const wizard::ShownRanges kBoth{true, true};

// A range as "min..max", null written as "null"; "(not shown)" for none.
std::string Shown(const std::optional<wizard::Range>& range) {
  if (!range) return "(not shown)";
  return range->min.value_or("null") + ".." + range->max.value_or("null");
}

// What both faces settle (the pages' form, korvan-api's parameters) comes
// to the same valuation: the condition and the band count only where they
// were asked.
TEST_P(CoreEstimate, TheValuationOfTheSettledChoices) {
  struct Case {
    const char* why;
    wizard::SettledChoices settled;
    const char* condition;
    const char* key;
  } cases[] = {
      {"both asked", {"ARV001", "A", YearsAgo(2), true, "HIGH (60001 - 250000)", "AV"}, "AV", "A3"},
      {"a band from zero", {"ARV001", "A", YearsAgo(2), true, "LOW (0 - 20000)", "PO"}, "PO", kFallbackMileageKey},
      {"condition asked, no band", {"HAU001", "M", YearsAgo(2), true, std::nullopt, "GO"}, "GO", kFallbackMileageKey},
      // The pages value a grade their form does not offer without a code.
      {"no grade chosen", {"ARV001", "A", YearsAgo(2), true, "HIGH (60001 - 250000)", ""}, "", "A3"},
      {"neither asked", {"KES002", "C", YearsAgo(3), false, std::nullopt, ""}, wizard::kUnaskedConditionCode,
       kFallbackMileageKey},
      {"what was not asked is not read",
       {"ARV001", "A", YearsAgo(12), false, "HIGH (60001 - 250000)", "PO"}, wizard::kUnaskedConditionCode,
       kFallbackMileageKey},
  };
  for (const Case& c : cases) {
    const wizard::Valuation valuation = wizard::ValuationOf(connection_, c.settled);
    EXPECT_EQ(valuation.vehicle_code, c.settled.vehicle_code) << c.why;
    EXPECT_EQ(valuation.reg_year, c.settled.reg_year) << c.why;
    EXPECT_EQ(valuation.condition_code, c.condition) << c.why;
    EXPECT_EQ(valuation.mileage_key, c.key) << c.why;
  }
}

TEST_P(CoreEstimate, RangesOfTheLatestValueAdjustedByConditionAndMileage) {
  struct Case {
    const char* why;
    wizard::Valuation valuation;
    const char* trade;
    const char* retail;
  } cases[] = {
      // 10010 and 12000 in the latest period, 75 % of them (-15 % and -10 %).
      {"both adjust", {"ARV001", YearsAgo(2), "PO", "A3"}, "7133.00..7883.00", "8550.00..9450.00"},
      // The fallback key and a good condition adjust nothing.
      {"neither adjusts", {"ARV001", YearsAgo(2), "GO", kFallbackMileageKey}, "9510.00..10511.00",
       "11400.00..12600.00"},
      // 6000 and 7000 at 105 %: the condition where it is not asked.
      {"a motorcycle", {"KES002", YearsAgo(3), wizard::kUnaskedConditionCode, kFallbackMileageKey},
       "5985.00..6615.00", "6983.00..7718.00"},
  };
  for (const Case& c : cases) {
    const std::vector<wizard::Estimate> rows = wizard::EstimatedRanges(connection_, c.valuation, kBoth);
    ASSERT_EQ(rows.size(), 1u) << c.why;
    EXPECT_TRUE(rows[0].valued) << c.why;
    EXPECT_EQ(Shown(rows[0].trade), c.trade) << c.why;
    EXPECT_EQ(Shown(rows[0].retail), c.retail) << c.why;
  }
}

TEST_P(CoreEstimate, AVehicleWithoutAValueForTheYearGivesOneRowOfNulls) {
  struct Case {
    const char* why;
    const char* vehicle;
    std::string year;
  } cases[] = {
      {"valued that year in an older period only", "ARV001", YearsAgo(5)},
      {"valued in older periods only", "ARV003", YearsAgo(2)},
      {"no value that year", "ARV001", YearsAgo(7)},
      {"no such vehicle", "NOPE", YearsAgo(2)},
  };
  for (const Case& c : cases) {
    const std::vector<wizard::Estimate> rows =
        wizard::EstimatedRanges(connection_, {c.vehicle, c.year, "VG", kFallbackMileageKey}, kBoth);
    ASSERT_EQ(rows.size(), 1u) << c.why;
    EXPECT_FALSE(rows[0].valued) << c.why;
    EXPECT_EQ(Shown(rows[0].trade), "null..null") << c.why;
    EXPECT_EQ(Shown(rows[0].retail), "null..null") << c.why;
    EXPECT_FALSE(rows[0].trade->HasAmount()) << c.why;
  }
}

TEST_P(CoreEstimate, AValueOfZeroIsValuedButHasNoAmountToShow) {
  site_->Sql("INSERT INTO VehicleValue VALUES ('BOL001', " + YearsAgo(4) + ", " + std::to_string(ThisYear()) +
             ", 3, 0, NULL);");
  const std::vector<wizard::Estimate> rows =
      wizard::EstimatedRanges(connection_, {"BOL001", YearsAgo(4), "VG", kFallbackMileageKey}, kBoth);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_TRUE(rows[0].valued);
  EXPECT_EQ(Shown(rows[0].trade), "0.00..0.00");
  EXPECT_EQ(Shown(rows[0].retail), "null..null");
  EXPECT_FALSE(rows[0].trade->HasAmount());
  EXPECT_FALSE(rows[0].retail->HasAmount());
}

TEST_P(CoreEstimate, OnlyTheRangesTheClientShowsAreGivenAndValuedStandsForTheWholeRow) {
  struct Case {
    wizard::ShownRanges shown;
    const char* trade;
    const char* retail;
  } cases[] = {
      {{true, true}, "9510.00..10511.00", "11400.00..12600.00"},
      {{true, false}, "9510.00..10511.00", "(not shown)"},
      {{false, true}, "(not shown)", "11400.00..12600.00"},
      {{false, false}, "(not shown)", "(not shown)"},
  };
  for (const Case& c : cases) {
    const std::string flags = std::to_string(c.shown.trade) + std::to_string(c.shown.retail);
    const std::vector<wizard::Estimate> rows =
        wizard::EstimatedRanges(connection_, {"ARV001", YearsAgo(2), "GO", kFallbackMileageKey}, c.shown);
    ASSERT_EQ(rows.size(), 1u) << flags;
    EXPECT_TRUE(rows[0].valued) << flags;
    EXPECT_EQ(Shown(rows[0].trade), c.trade) << flags;
    EXPECT_EQ(Shown(rows[0].retail), c.retail) << flags;
  }
}

TEST_P(CoreEstimate, AYearThatIsNoIntegerThrowsBeforeTheProcedureRuns) {
  for (const char* year : {"abc", "", "2O20"})
    EXPECT_THROW(wizard::EstimatedRanges(connection_, {"ARV001", year, "VG", kFallbackMileageKey}, kBoth),
                 ConvertError)
        << year;
}

KORVAN_CORE_ON_EVERY_BACKEND(CoreEstimate);

}  // namespace
}  // namespace korvan_test
