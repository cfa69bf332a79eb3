// The wizard core's mileage and condition rules on the catalogue, case by
// case: whether they are asked at the age boundary and by type, the bands
// offered, and the mileage key a chosen band gives the valuation.
#include "base/errors.h"
#include "tests/cgi/wizard_core.h"
#include "wizard/mileage.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace korvan_test {
namespace {

using Names = std::vector<std::string>;

class CoreMileage : public WizardCore {};

// The fixture's latest value year is this year: a registration year 9
// years back is the oldest that is asked mileage and condition.
TEST_P(CoreMileage, AdjustmentsAndKilometresByTypeAndAge) {
  struct Case {
    const char* type;
    std::string year;
    bool adjustments, kilometres;
  } cases[] = {
      {"A", YearsAgo(9), true, true},
      {"A", YearsAgo(10), false, false},
      {"A", " " + YearsAgo(9) + " ", true, true},  // blanks around the year are trimmed
      {"A", YearsAgo(0), true, true},
      {"B", YearsAgo(9), true, true},
      {"B", YearsAgo(10), false, false},
      {"M", YearsAgo(9), true, false},  // medium and heavy commercial: a condition, no kilometres
      {"M", YearsAgo(10), false, false},
      {"H", YearsAgo(9), true, false},
      {"C", YearsAgo(2), false, false},  // motorcycles: neither
      {"C", "abc", false, false},        // nor is their year read
  };
  for (const Case& c : cases) {
    EXPECT_EQ(wizard::AdjustmentsApplyTo(connection_, c.type, c.year), c.adjustments) << c.type << " " << c.year;
    EXPECT_EQ(wizard::KilometresApplyTo(connection_, c.type, c.year), c.kilometres) << c.type << " " << c.year;
  }
  for (const char* year : {"abc", "", "20 24"}) {
    EXPECT_THROW(wizard::AdjustmentsApplyTo(connection_, "A", year), ConvertError) << year;
    EXPECT_THROW(wizard::KilometresApplyTo(connection_, "A", year), ConvertError) << year;
  }
}

TEST_P(CoreMileage, WithoutAnyValueTheAgeCannotBeToldButForAMotorcycle) {
  site_->Sql("DELETE FROM VehicleValue;");
  EXPECT_THROW(wizard::AdjustmentsApplyTo(connection_, "A", YearsAgo(2)), ConvertError);
  EXPECT_FALSE(wizard::AdjustmentsApplyTo(connection_, "C", YearsAgo(2)));
}

TEST_P(CoreMileage, BandsOfTheTypeAndAgeInTheirOrderInCapitals) {
  struct Case {
    const char* why;
    const char* type;
    std::string year;
    Names bands;
  } cases[] = {
      {"ages 0 to 4, by sequence and not by label", "A", YearsAgo(2),
       {"LOW (0 - 20000)", "AVERAGE (20001 - 60000)", "HIGH (60001 - 250000)"}},
      {"the first year of the band", "A", YearsAgo(0),
       {"LOW (0 - 20000)", "AVERAGE (20001 - 60000)", "HIGH (60001 - 250000)"}},
      {"ages 5 to 9", "A", YearsAgo(9),
       {"BELOW AVERAGE (0 - 50000)", "AVERAGE (50001 - 120000)", "ABOVE (120001 - 400000)"}},
      {"blanks around the year", "A", " " + YearsAgo(5) + " ",
       {"BELOW AVERAGE (0 - 50000)", "AVERAGE (50001 - 120000)", "ABOVE (120001 - 400000)"}},
      {"motorcycles have bands of their own", "C", YearsAgo(3), {"LOW (1 - 10000)", "HIGH (10001 - 90000)"}},
      {"no band at that age", "A", YearsAgo(10), {}},
      {"no band for the type", "M", YearsAgo(4), {}},
      {"a year that is no number has no age", "A", "abc", {}},
      {"nor has no year", "A", "", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(wizard::MileageBands(connection_, c.type, c.year), c.bands) << c.why;
}

TEST_P(CoreMileage, EveryOfferedBandGivesItsKeyButOneThatStartsAtZero) {
  struct Case {
    const char* type;
    std::string year;
    Names keys;  // of the bands in the order offered
  } cases[] = {
      {"A", YearsAgo(2), {kFallbackMileageKey, "A2", "A3"}},
      {"A", YearsAgo(9), {kFallbackMileageKey, "A6", "A7"}},
      {"C", YearsAgo(3), {"C1", "C2"}},  // a band from 1 has its own key
  };
  for (const Case& c : cases) {
    Names keys;
    for (const std::string& band : wizard::MileageBands(connection_, c.type, c.year))
      keys.push_back(wizard::MileageKey(connection_, c.type, c.year, band));
    EXPECT_EQ(keys, c.keys) << c.type << " " << c.year;
  }
}

TEST_P(CoreMileage, MileageKeyOfBandsTheListDidNotOffer) {
  struct Case {
    const char* why;
    const char* type;
    std::string year;
    std::optional<std::string> band;
    std::string key;
  } cases[] = {
      {"no band asked", "A", YearsAgo(2), std::nullopt, kFallbackMileageKey},
      {"no band asked, whatever the age", "A", YearsAgo(12), std::nullopt, kFallbackMileageKey},
      {"an upper bound of zero", "A", YearsAgo(2), "ODD (5 - 0)", kFallbackMileageKey},
      {"the bounds of another age", "A", YearsAgo(5), "AVERAGE (20001 - 60000)", ""},
      {"the bounds of another type", "B", YearsAgo(2), "AVERAGE (20001 - 60000)", ""},
      {"blanks around the year", "A", " " + YearsAgo(2) + " ", "AVERAGE (20001 - 60000)", "A2"},
      {"only the bounds count", "A", YearsAgo(2), "whatever (60001 - 250000)", "A3"},
  };
  for (const Case& c : cases) EXPECT_EQ(wizard::MileageKey(connection_, c.type, c.year, c.band), c.key) << c.why;
  // The fallback is told apart from every band's key.
  EXPECT_STRNE(kFallbackMileageKey, "");
  EXPECT_EQ(site_->SqlValue(std::string("SELECT count(*) FROM MileageBand WHERE Exact = '") + kFallbackMileageKey + "'"),
            "0");
}

TEST_P(CoreMileage, ABoundThatIsNoIntegerThrowsBeforeTheCatalogueIsAsked) {
  // "N/A" is the text of the mileage field where no band is asked: a face
  // passes no band for it, never the text.
  for (const char* band : {"LOW (1 - 2x)", "LOW (1x - 20)", "LOW (1.5 - 20)", "N/A", "NO BOUNDS"})
    EXPECT_THROW(wizard::MileageKey(connection_, "A", YearsAgo(2), std::string(band)), ConvertError) << band;
}

KORVAN_CORE_ON_EVERY_BACKEND(CoreMileage);

}  // namespace
}  // namespace korvan_test
