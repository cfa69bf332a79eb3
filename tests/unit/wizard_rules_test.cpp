// Band bounds, amount texts and the adjustments rule, case by case.
#include "base/errors.h"
#include "wizard/amounts.h"
#include "wizard/mileage.h"

#include <gtest/gtest.h>

#include <optional>

using namespace wizard;

namespace {

TEST(BandBounds, TakesTheNumbersAroundTheHyphenInTheFirstParentheses) {
  struct Case {
    const char* band;
    const char* lower;
    const char* upper;
  } cases[] = {
      {"LOW (0 - 20000)", "0", "20000"},
      {"AVERAGE (20001 - 60000)", "20001", "60000"},
      {"HIGH(60001 - 250000)", "60001", "250000"},
      {"(1 - 2) (3 - 4)", "1", "2)"},  // the inner text is as long as the position of the first ")"
      {"X (1  - 5)", "1 ", "5"},     // two blanks before the hyphen: the lower bound keeps one
      {"X (1 -  5)", "1", " 5"},
      {"X (1-5)", "", ""},           // the characters next to the hyphen are dropped, digits or not
      {"X (10-50)", "1", "0"},
      {"X (1 - 5) tail", "1", "5) t"},
      {"NO BOUNDS", "", ""},         // no ")": nothing inside
      {"X (1 5)", "", " 5"},         // no hyphen
      {"X (1 - 5", "", ""},          // no ")": nothing inside
      {"", "", ""},
      {"N/A", "", ""},
  };
  for (const Case& c : cases) {
    BandBounds b = ParseBandBounds(c.band);
    EXPECT_EQ(b.lower, c.lower) << c.band;
    EXPECT_EQ(b.upper, c.upper) << c.band;
  }
}

TEST(AmountText, WritesTheGeneralDecimalFormFromTheDigits) {
  struct Case {
    std::optional<std::string> amount;
    const char* separator;
    const char* text;
  } cases[] = {
      {"950.00", ".", "950"},
      {"950.50", ".", "950.5"},
      {"950.25", ".", "950.25"},
      {"950.50", ",", "950,5"},
      {"-12.50", ".", "-12.5"},
      {"-0.05", ".", "-0.05"},
      {"-0.00", ".", "0"},
      {"0.00", ".", "0"},
      {"+7.10", ".", "7.1"},
      {"0950.00", ".", "950"},
      {"1234567890123456.78", ".", "1234567890123456.78"},  // beyond a double's exact digits
      {"9007199254740993.00", ".", "9007199254740993"},
      {"12", ".", "12"},
      {".5", ".", "0.5"},
      {std::nullopt, ".", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(AmountText(c.amount, c.separator), c.text) << c.amount.value_or("null");
}

TEST(AmountText, RefusesTextThatIsNoDecimalNumber) {
  for (const char* text : {"", "-", "1.2.3", "12a", "1e5", " 12", "."})
    EXPECT_THROW(AmountText(std::string(text), "."), ConvertError) << text;
}

TEST(IsZeroAmount, NullAndEveryWrittenZeroAreZero) {
  EXPECT_TRUE(IsZeroAmount(std::nullopt));
  for (const char* zero : {"0", "0.00", "-0.00", "000.0"}) EXPECT_TRUE(IsZeroAmount(std::string(zero))) << zero;
  for (const char* other : {"0.01", "-0.01", "120.00", "-5.00"}) EXPECT_FALSE(IsZeroAmount(std::string(other))) << other;
}

TEST(AdjustmentsApply, YoungerThanTenYearsAndNotAMotorcycle) {
  struct Case {
    const char* type;
    const char* year;
    const char* latest;
    bool apply;
  } cases[] = {
      {"A", "1999", "2008", true},  {"A", "1998", "2008", false}, {"M", "2008", "2008", true},
      {"A", " 2005 ", "2008", true}, {"c", "2005", "2008", true},  {"C", "2005", "2008", false},
      {"C", "word", "", false},      // motorcycles never convert
  };
  for (const Case& c : cases)
    EXPECT_EQ(AdjustmentsApply(c.type, c.year, c.latest), c.apply) << c.type << " " << c.year << " " << c.latest;
}

TEST(AdjustmentsApply, ConvertsTheYearFirst) {
  try {
    AdjustmentsApply("A", "word", "");
    FAIL() << "no error";
  } catch (const ConvertError& e) {
    EXPECT_STREQ(e.what(), "'word' is not a valid integer value");
  }
  try {
    AdjustmentsApply("A", "2005", "");
    FAIL() << "no error";
  } catch (const ConvertError& e) {
    EXPECT_STREQ(e.what(), "'' is not a valid integer value");
  }
}

}  // namespace
