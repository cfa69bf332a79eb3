// The wizard core's questions to the catalogue, case by case: the years,
// the makes of a type, the models of a make, the variants of a model and
// the vehicle code a variant is valued by.
#include "base/errors.h"
#include "tests/cgi/wizard_core.h"
#include "wizard/catalogue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvan_test {
namespace {

using Names = std::vector<std::string>;

// The first column of a list the catalogue gives.
Names Texts(const wizard::Rows& rows) {
  Names texts;
  for (std::string_view text : rows) texts.emplace_back(text);
  return texts;
}

class CoreCatalogue : public WizardCore {};

TEST_P(CoreCatalogue, TheLatestValueYearIsTheGreatestYearOfAValue) {
  EXPECT_EQ(wizard::LatestValueYear(connection_), std::to_string(ThisYear()));
  // A value period newer than every registration year still counts.
  site_->Sql("INSERT INTO VehicleValue VALUES ('ARV001', " + YearsAgo(12) + ", " + std::to_string(ThisYear() + 1) +
             ", 1, 1, 1);");
  EXPECT_EQ(wizard::LatestValueYear(connection_), std::to_string(ThisYear() + 1));
}

TEST_P(CoreCatalogue, OffersTheYearsOfTheLast24ThatHaveAnyValue) {
  // This year and 25 years back lie outside the window; 6 to 8, 10, 11 and
  // 13 to 23 years back have no value at all. 5 years back is valued in an
  // older period only, and is offered all the same: which vehicles have a
  // value that year is asked later, of the latest period.
  Names offered;
  for (int back : {1, 2, 3, 4, 5, 9, 12, 24}) offered.push_back(YearsAgo(back));
  EXPECT_EQ(Texts(wizard::OfferedYears(connection_)), offered);

  struct Case {
    std::string year;
    bool offered;
  } cases[] = {{YearsAgo(1), true},   {YearsAgo(5), true},   {YearsAgo(24), true}, {YearsAgo(0), false},
               {YearsAgo(25), false}, {YearsAgo(6), false}};
  for (const Case& c : cases) EXPECT_EQ(wizard::IsOfferedYear(connection_, c.year), c.offered) << c.year;
}

TEST_P(CoreCatalogue, AnEmptyValueTableHasNoLatestYearAndOffersNoYear) {
  site_->Sql("DELETE FROM VehicleValue;");
  EXPECT_EQ(wizard::LatestValueYear(connection_), "");
  EXPECT_EQ(Texts(wizard::OfferedYears(connection_)), Names{});
}

// A make as "name=code".
Names Shown(const wizard::Rows& makes) {
  Names shown;
  for (size_t i = 0; i < makes.size(); ++i)
    shown.push_back(std::string(makes.Text(i, 0)) + "=" + std::string(makes.Text(i, 1)));
  return shown;
}

TEST_P(CoreCatalogue, MakesOfATypeAreThoseWithAPublishedVehicleByName) {
  struct Case {
    const char* type;
    Names makes;
  } cases[] = {
      {"A", {"Arven=ARV", "Bolt & Co=BOL"}},  // Unlisted's vehicle lies in an unpublished section
      {"B", {"Lumo=LUM"}},
      {"C", {"Kestrel=KES"}},
      {"M", {"Haulmark=HAU"}},  // published in the second section
      {"H", {"Titan=TIT"}},
      {"a", {}},
      {"Z", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(Shown(wizard::Makes(connection_, c.type)), c.makes) << c.type;
}

TEST_P(CoreCatalogue, MakeCodeOfANameAndWhetherAMakeExists) {
  struct Case {
    const char* name;
    const char* code;
  } cases[] = {
      {"Arven", "ARV"}, {"Bolt & Co", "BOL"},
      {"Unlisted", "UNP"},  // a make without a published vehicle has its code too
      {"arven", ""},        {"Arven ", ""}, {"Zed", ""}, {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(wizard::MakeCodeOfName(connection_, c.name), c.code) << c.name;

  for (const char* code : {"ARV", "UNP"}) EXPECT_TRUE(wizard::MakeExists(connection_, code)) << code;
  for (const char* code : {"arv", "AR", "", "Arven"}) EXPECT_FALSE(wizard::MakeExists(connection_, code)) << code;
}

TEST_P(CoreCatalogue, ModelNamesAreThoseValuedForTheYearInTheLatestPeriod) {
  struct Case {
    const char* why;
    const char* type;
    const char* make;
    std::string year;
    Names models;
  } cases[] = {
      {"Brisk is valued that year in older periods only", "A", "ARV", YearsAgo(2), {"Aero"}},
      {"a name with a quote", "A", "BOL", YearsAgo(2), {"O'Neil"}},
      {"valued that year in an older period only", "A", "ARV", YearsAgo(5), {}},
      {"an old year of the latest period", "A", "ARV", YearsAgo(24), {"Aero"}},
      {"medium commercial", "M", "HAU", YearsAgo(4), {"Hauler"}},
      {"no value that year", "M", "HAU", YearsAgo(2), {}},
      {"the make has no model of the type", "B", "ARV", YearsAgo(2), {}},
      {"motorcycles have no models", "C", "KES", YearsAgo(3), {}},
  };
  for (const Case& c : cases) EXPECT_EQ(Texts(wizard::ModelNames(connection_, c.type, c.make, c.year)), c.models) << c.why;
  for (const char* year : {"", "abc", "2O20"})
    EXPECT_THROW(wizard::ModelNames(connection_, "A", "ARV", year), ConvertError) << year;
}

TEST_P(CoreCatalogue, ModelCodeOfANameWhetherOrNotTheMakeIsValuedThatYear) {
  struct Case {
    const char* why;
    const char* type;
    const char* make;
    const char* name;
    std::string year;
    const char* code;
  } cases[] = {
      {"valued that year", "A", "ARV", "Aero", YearsAgo(2), "01"},
      {"valued that year in older periods only", "A", "ARV", "Brisk", YearsAgo(2), "02"},
      {"the make has no value that year: by name", "A", "ARV", "Aero", YearsAgo(7), "01"},
      {"no year: by name", "A", "ARV", "Aero", "", "01"},
      {"a name with a quote", "A", "BOL", "O'Neil", YearsAgo(2), "01"},
      {"no such name", "A", "ARV", "Zed", YearsAgo(2), ""},
      {"the name of another make's model", "A", "BOL", "Aero", YearsAgo(2), ""},
      {"the name under another type", "B", "ARV", "Aero", YearsAgo(2), ""},
      {"letter case counts", "A", "ARV", "aero", YearsAgo(2), ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(wizard::ModelCodeOfName(connection_, c.type, c.make, c.name, c.year), c.code) << c.why;
  EXPECT_THROW(wizard::ModelCodeOfName(connection_, "A", "ARV", "Aero", "abc"), ConvertError);

  EXPECT_TRUE(wizard::ModelExists(connection_, "A", "ARV", "02"));
  EXPECT_FALSE(wizard::ModelExists(connection_, "B", "ARV", "01"));
  EXPECT_FALSE(wizard::ModelExists(connection_, "A", "BOL", "02"));
}

TEST_P(CoreCatalogue, VariantNamesOfAModelOrForMotorcyclesOfTheMake) {
  struct Case {
    const char* why;
    const char* type;
    const char* make;
    const char* model;
    std::string year;
    Names variants;
  } cases[] = {
      {"every valued variant, by name", "A", "ARV", "01", YearsAgo(2), {"Aero 1.6 GL", "Aero 2.0 <GT>"}},
      {"valued in older periods only", "A", "ARV", "02", YearsAgo(2), {}},
      {"the year valued in an older period only", "A", "ARV", "01", YearsAgo(5), {}},
      {"one variant valued that year", "A", "ARV", "01", YearsAgo(12), {"Aero 1.6 GL"}},
      {"the codes are cut to their widths", "AX", "ARVX", "01X", YearsAgo(2), {"Aero 1.6 GL", "Aero 2.0 <GT>"}},
      {"medium commercial", "M", "HAU", "01", YearsAgo(4), {"Hauler 8t"}},
      {"motorcycles by make", "C", "KES", "", YearsAgo(3), {"Kestrel 250", "Kestrel 650"}},
      {"a motorcycle's model code is not asked", "C", "KES", "99", YearsAgo(3), {"Kestrel 250", "Kestrel 650"}},
      {"motorcycles without a value that year", "C", "KES", "", YearsAgo(2), {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Texts(wizard::VariantNames(connection_, c.type, c.make, c.model, c.year)), c.variants) << c.why;
  EXPECT_THROW(wizard::VariantNames(connection_, "A", "ARV", "01", "abc"), ConvertError);
  EXPECT_THROW(wizard::VariantNames(connection_, "C", "KES", "", ""), ConvertError);
}

TEST_P(CoreCatalogue, VehicleCodeOfAVariantValuedForTheYearInAnyPeriod) {
  struct Case {
    const char* why;
    const char* type;
    const char* make;
    const char* model;
    const char* name;
    std::string year;
    const char* code;
  } cases[] = {
      {"valued in the latest period", "A", "ARV", "01", "Aero 1.6 GL", YearsAgo(2), "ARV001"},
      {"valued in an older period only", "A", "ARV", "01", "Aero 1.6 GL", YearsAgo(5), "ARV001"},
      {"valued in older periods only", "A", "ARV", "02", "Brisk 1.4", YearsAgo(2), "ARV003"},
      {"no value that year", "A", "ARV", "01", "Aero 1.6 GL", YearsAgo(7), ""},
      {"under another model", "A", "ARV", "02", "Aero 1.6 GL", YearsAgo(2), ""},
      {"under another type", "B", "ARV", "01", "Aero 1.6 GL", YearsAgo(2), ""},
      {"a motorcycle", "C", "KES", "", "Kestrel 650", YearsAgo(3), "KES002"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(wizard::VehicleCodeOfVariant(connection_, c.type, c.make, c.model, c.name, c.year), c.code) << c.why;
  EXPECT_THROW(wizard::VehicleCodeOfVariant(connection_, "A", "ARV", "01", "Aero 1.6 GL", "abc"), ConvertError);
}

TEST_P(CoreCatalogue, VehicleCodeByNameAndType) {
  struct Case {
    const char* name;
    const char* type;
    const char* code;
  } cases[] = {
      {"Aero 2.0 <GT>", "A", "ARV002"}, {"Kestrel 250", "C", "KES001"},
      {"Plain 1.0", "A", "UNP001"},  // unpublished vehicles have codes too
      {"Aero 2.0 <GT>", "B", ""},      {"aero 2.0 <gt>", "A", ""},         {"", "A", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(wizard::VehicleCodeByName(connection_, c.name, c.type), c.code) << c.name;
}

TEST_P(CoreCatalogue, TheRuleValuesByTheValuedVehicleWhereMileageIsAskedElseByName) {
  struct Case {
    const char* why;
    const char* type;
    std::string year;
    const char* make;
    const char* model;
    const char* name;
    const char* code;
  } cases[] = {
      {"the valued vehicle", "A", YearsAgo(2), "ARV", "01", "Aero 1.6 GL", "ARV001"},
      {"none valued under that model: by name", "A", YearsAgo(2), "ARV", "02", "Aero 1.6 GL", "ARV001"},
      {"no mileage at that age: by name", "A", YearsAgo(12), "ARV", "99", "Aero 1.6 GL", "ARV001"},
      {"medium commercial", "M", YearsAgo(4), "HAU", "01", "Hauler 8t", "HAU001"},
      {"motorcycles: by name", "C", YearsAgo(3), "KES", "", "Kestrel 250", "KES001"},
      {"a motorcycle's year is never read", "C", "abc", "KES", "", "Kestrel 650", "KES002"},
      {"no such variant", "A", YearsAgo(2), "ARV", "01", "Zed", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(wizard::VehicleCodeRule(connection_, c.type, c.year).CodeOf(c.make, c.model, c.name), c.code) << c.why;
  EXPECT_THROW(wizard::VehicleCodeRule(connection_, "A", "abc"), ConvertError);
}

TEST_P(CoreCatalogue, WhereMileageIsAskedTheValuedVehicleWinsOverItsNamesake) {
  // An unvalued namesake under another model, with the smaller code and
  // made before the valued vehicle, so that a lookup by name meets it
  // first (neither backend orders that lookup: each walks its rows in the
  // order they were made or by code).
  site_->Sql("DELETE FROM Vehicle WHERE QQCode = 'ARV001';"
             "INSERT INTO Vehicle (QQCode, Type_Code, Make_Code, Model_Code, Name) "
             "VALUES ('ARV000', 'A', 'ARV', '02', 'Aero 1.6 GL'), ('ARV001', 'A', 'ARV', '01', 'Aero 1.6 GL');");
  ASSERT_EQ(wizard::VehicleCodeByName(connection_, "Aero 1.6 GL", "A"), "ARV000");
  const wizard::VehicleCodeRule rule(connection_, "A", YearsAgo(2));
  EXPECT_EQ(rule.CodeOf("ARV", "01", "Aero 1.6 GL"), "ARV001");
  EXPECT_EQ(wizard::VehicleCodeOfVariant(connection_, "A", "ARV", "02", "Aero 1.6 GL", YearsAgo(2)), "");
}

TEST_P(CoreCatalogue, FindsAVehicleByItsExactCode) {
  std::optional<wizard::Vehicle> found = wizard::FindVehicle(connection_, "KES001");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->code, "KES001");
  EXPECT_EQ(found->type_code, "C");
  EXPECT_EQ(found->name, "Kestrel 250");
  for (const char* code : {"kes001", "KES", "", "NOPE"}) EXPECT_FALSE(wizard::FindVehicle(connection_, code)) << code;
}

KORVAN_CORE_ON_EVERY_BACKEND(CoreCatalogue);

}  // namespace
}  // namespace korvan_test
