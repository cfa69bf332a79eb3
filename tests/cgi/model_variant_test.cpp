// The model page and the variant page: the latest value period, the model
// code lookups, the motorcycle list by make, and what an empty or failing
// list leaves.
#include "tests/cgi/wizard_fixture.h"
#include "tests/support/plain_client_site.h"

#include <gtest/gtest.h>

namespace korvan_test {
namespace {

class ModelVariantPages : public PlainClientSite {};

// What the make and year page posts, through the model branch's target.
std::string MakePagePost(const std::string& type_name, const std::string& type_code, const std::string& make,
                         const std::string& year) {
  return "make=" + FormEncode(make) + "&RegYear=" + FormEncode(year) + "&Company_Name=Plain&Veh_Type=" +
         FormEncode(type_name) + "&VehicleType=" + type_code;
}

std::vector<std::string> Select(const std::string& name, const std::vector<std::string>& options) {
  std::vector<std::string> lines = {"<select name=\"" + name + "\">"};
  for (const auto& option : options) lines.push_back("<option>" + option + "</option>");
  lines.push_back("</select>");
  return lines;
}

TEST_P(ModelVariantPages, ModelPageOffersTheModelsValuedInTheLatestPeriod) {
  CgiResult r = site_->Run({"/GetModel", "", MakePagePost("PASSENGER", "A", "Arven", YearsAgo(2))});
  // Brisk has values for that year, but only in older periods.
  EXPECT_EQ(r.output,
            Ok(PlainPage(Join({{"<form action=\"/cgi-bin/korvan.exe/GetVariant\" method=\"POST\">", kSummaryStart,
                                SummaryRow("Vehicle Type", 1, "PASSENGER"), SummaryRow("Vehicle Make", 2, "Arven"),
                                SummaryRow("Year", 1, YearsAgo(2)) + "</table><br><br><br>", "<table align=\"center\">",
                                "<tr><td class=\"h2\">Vehicle Model:</td><td>"},
                               Select("model", {"Aero"}),
                               {"</td></tr>", kBackAndSubmitRow, "</table>"},
                               HiddenInputs(3, {"Plain", "PASSENGER", "A", YearsAgo(2), "Arven", "ARV"}),
                               {"</form>"}}))));
}

TEST_P(ModelVariantPages, ModelRowByMakeAndYear) {
  const std::vector<std::string> none = Select("model", {"No Models available for the year specified"});
  struct Case {
    std::string make, year;
    std::vector<std::string> select;  // empty: the row is cut short before it
  } cases[] = {
      {"Bolt & Co", YearsAgo(2), Select("model", {"O&#39;Neil"})},
      {"Arven", YearsAgo(5), none},  // valued for that year in an older period only
      {"Zed", YearsAgo(2), none},    // no such make: no code, no models
      {"Arven", "", {}},
      {"Arven", "abc", {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> lines = site_->Run({"/GetModel", "", MakePagePost("PASSENGER", "A", c.make, c.year)}).Lines();
    std::vector<std::string> expected = Join({{"<table align=\"center\">", "<tr><td class=\"h2\">Vehicle Model:</td><td>"},
                                              c.select,
                                              c.select.empty() ? std::vector<std::string>{} : std::vector<std::string>{"</td></tr>"},
                                              {kBackAndSubmitRow}});
    EXPECT_EQ(Section(lines, "<table align=\"center\">", kBackAndSubmitRow), expected) << c.make << " " << c.year;
  }
}

TEST_P(ModelVariantPages, TheMakeCodeIsALikePatternForTheVehicleCodes) {
  // Vehicle codes begin with the make code as LIKE matches it: in either
  // letter case, "_" standing for any one character.
  std::string y = std::to_string(ThisYear()), reg = YearsAgo(2);
  site_->Sql("INSERT INTO make VALUES ('g_p', 'Gap'), ('low', 'Lowly'), ('QRS', 'Quirk');"
             "INSERT INTO VehicleModel VALUES ('01', 'Gapper', 'A', 'g_p'), ('01', 'Lowrider', 'A', 'low'),"
             "  ('01', 'Quirky', 'A', 'QRS');"
             "INSERT INTO Vehicle VALUES ('GXP001', 'A', 'g_p', '01', 'Gapper 1'), ('LOW001', 'A', 'low', '01', 'Low 1'),"
             "  ('QRT001', 'A', 'QRS', '01', 'Quirky 1');"
             "INSERT INTO VehicleValue VALUES ('GXP001', " + reg + ", " + y + ", 3, 1, 1), ('LOW001', " + reg + ", " + y +
             ", 3, 1, 1), ('QRT001', " + reg + ", " + y + ", 3, 1, 1);");
  struct Case {
    std::string make, model;
  } cases[] = {{"Gap", "Gapper"}, {"Lowly", "Lowrider"}};
  for (const Case& c : cases) {
    std::vector<std::string> lines = site_->Run({"/GetModel", "", MakePagePost("PASSENGER", "A", c.make, reg)}).Lines();
    EXPECT_EQ(Section(lines, "<select name=\"model\"", "</select>"), Select("model", {c.model})) << c.make;
  }
  // A vehicle code that does not begin with the make code gives no model.
  std::vector<std::string> lines = site_->Run({"/GetModel", "", MakePagePost("PASSENGER", "A", "Quirk", reg)}).Lines();
  EXPECT_EQ(Section(lines, "<select name=\"model\"", "</select>"),
            Select("model", {"No Models available for the year specified"}));
}

TEST_P(ModelVariantPages, ModelListFailureIsDroppedAndMakeLookupFailureIsNot) {
  site_->Sql("DROP TABLE VehicleModel;");
  std::vector<std::string> lines = site_->Run({"/GetModel", "", MakePagePost("PASSENGER", "A", "Arven", YearsAgo(2))}).Lines();
  EXPECT_EQ(Section(lines, "<table align=\"center\">", kBackAndSubmitRow),
            (std::vector<std::string>{"<table align=\"center\">", "<tr><td class=\"h2\">Vehicle Model:</td><td>",
                                      kBackAndSubmitRow}));
  EXPECT_EQ(lines.back(), "</html>");
  site_->Sql("DROP TABLE make;");
  EXPECT_EQ(site_->Run({"/GetModel", "", MakePagePost("PASSENGER", "A", "Arven", YearsAgo(2))}).output,
            ErrorOutput(NoSuchTable(*site_, "make"), "/GetModel"));
}

// What the model page posts.
std::string ModelPagePost(const std::string& make, const std::string& make_code, const std::string& year,
                          const std::string& model) {
  return "model=" + FormEncode(model) + "&Company_Name=Plain&Veh_Type=PASSENGER&VehicleType=A&RegYear=" + FormEncode(year) +
         "&make=" + FormEncode(make) + "&VehicleMake=" + make_code;
}

TEST_P(ModelVariantPages, VariantPageOffersTheVehiclesOfTheModel) {
  CgiResult r = site_->Run({"/GetVariant", "", ModelPagePost("Arven", "ARV", YearsAgo(2), "Aero")});
  EXPECT_EQ(r.output,
            Ok(PlainPage(Join({{"<form action=\"/cgi-bin/korvan.exe/CheckIfAdjustments\" method=\"POST\">", kSummaryStart,
                                SummaryRow("Vehicle Type", 1, "PASSENGER"), SummaryRow("Vehicle Make", 2, "Arven"),
                                SummaryRow("Year", 1, YearsAgo(2)), SummaryRow("Vehicle Model", 2, "Aero"),
                                "</table><br><br><br>", "<table align=\"center\">",
                                "<tr><td class = \"h2\">Vehicle Variant :</td><td>"},
                               Select("variant", {"Aero 1.6 GL", "Aero 2.0 &lt;GT&gt;"}),
                               {"</td></tr>", kBackAndSubmitRow, "</table>"},
                               HiddenInputs(4, {"Plain", "PASSENGER", "A", YearsAgo(2), "Arven", "ARV", "01", "Aero"}),
                               {"</form>"}}))));
}

TEST_P(ModelVariantPages, VariantRowAndModelCodeByModelAndYear) {
  // A model code longer than its two characters is cut for the variant list.
  site_->Sql("INSERT INTO VehicleModel (Code, Name, Type_Code, Make_Code) VALUES ('01Z','Aero Z','A','ARV');");
  const std::vector<std::string> none = Select("variant", {"No Variants are available for the Year and Modelrange specified"});
  struct Case {
    std::string make, make_code, year, model, model_code;
    std::vector<std::string> select;  // empty: the row is cut short before it
  } cases[] = {
      {"Bolt & Co", "BOL", YearsAgo(2), "O'Neil", "01", Select("variant", {"O&#39;Neil S"})},
      // No value of the make is published: the code comes from the name alone.
      {"Unlisted", "UNP", YearsAgo(2), "Plain", "01", Select("variant", {"Plain 1.0"})},
      {"Arven", "ARV", YearsAgo(2), "Aero Z", "01Z", Select("variant", {"Aero 1.6 GL", "Aero 2.0 &lt;GT&gt;"})},
      {"Arven", "ARV", YearsAgo(5), "Aero", "01", none},  // older periods only
      {"Arven", "ARV", YearsAgo(2), "Nothing", "", none},
      {"Arven", "ARV", "", "Aero", "01", {}},  // no year: only the second lookup finds the model
  };
  for (const Case& c : cases) {
    std::vector<std::string> lines = site_->Run({"/GetVariant", "", ModelPagePost(c.make, c.make_code, c.year, c.model)}).Lines();
    std::vector<std::string> expected =
        Join({{"<tr><td class = \"h2\">Vehicle Variant :</td><td>"}, c.select,
              c.select.empty() ? std::vector<std::string>{} : std::vector<std::string>{"</td></tr>"}, {kBackAndSubmitRow}});
    EXPECT_EQ(Section(lines, "<tr><td class = \"h2\">Vehicle Variant", kBackAndSubmitRow), expected) << c.model << " " << c.year;
    EXPECT_EQ(Section(lines, "<input type=\"hidden\" id=\"ModelCode\"", "")[0], HiddenInput("ModelCode", c.model_code))
        << c.model << " " << c.year;
  }
}

TEST_P(ModelVariantPages, MotorcyclesListTheVariantsOfTheMakeWithoutAModelRow) {
  std::string post = "make=Kestrel&RegYear=" + YearsAgo(3) + "&Company_Name=Plain&Veh_Type=MOTORCYCLES&VehicleType=C&ModelCode=99";
  std::vector<std::string> lines = site_->Run({"/GetVariant", "", post}).Lines();
  EXPECT_EQ(Section(lines, kSummaryStart, "<tr><td class = \"h2\">Vehicle Variant"),
            Join({{kSummaryStart, SummaryRow("Vehicle Type", 1, "MOTORCYCLES"), SummaryRow("Vehicle Make", 2, "Kestrel"),
                   SummaryRow("Year", 1, YearsAgo(3)), "</table><br><br><br>", "<table align=\"center\">",
                   "<tr><td class = \"h2\">Vehicle Variant :</td><td>"}}));
  EXPECT_EQ(Section(lines, "<select name=\"variant\">", "</select>"), Select("variant", {"Kestrel 250", "Kestrel 650"}));
  EXPECT_EQ(Section(lines, "<input type=\"hidden\" id=\"ModelCode\"", "")[0], HiddenInput("ModelCode", ""));
}

TEST_P(ModelVariantPages, AYearThatIsNoNumberEndsTheVariantPage) {
  EXPECT_EQ(site_->Run({"/GetVariant", "", ModelPagePost("Arven", "ARV", "abc", "Aero")}).output,
            ErrorOutput("&#39;abc&#39; is not a valid integer value", "/GetVariant"));
}

INSTANTIATE_TEST_SUITE_P(EveryBackend, ModelVariantPages, EverySite(), SiteNamer());

}  // namespace
}  // namespace korvan_test
