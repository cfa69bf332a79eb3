// The mileage and condition page: the bands by type and age, the medium and
// heavy commercial rows, the vehicle code lookup and the description table.
#include "tests/cgi/wizard_fixture.h"
#include "tests/support/plain_client_site.h"

#include <gtest/gtest.h>

namespace korvan_test {
namespace {

const std::vector<std::string> kConditionRows = {
    "<tr><td class=\"h2\" NOWRAP>Vehicle Condition:</td><td><input type=\"radio\" name=\"rdcondition\" value=\"1\">Poor</input></td></tr>",
    "<tr><td class=\"h2\" NOWRAP></td><td><input type=\"radio\" name=\"rdcondition\" value=\"2\">Average</input></td></tr>",
    "<tr><td class=\"h2\" NOWRAP></td><td><input type=\"radio\" name=\"rdcondition\" value=\"3\" checked>Good</input></td></tr>",
    "<tr><td class=\"h2\" NOWRAP></td><td><input type=\"radio\" name=\"rdcondition\" value=\"4\">Very good</input></td></tr>",
};

const std::vector<std::string> kDescriptionTable = {
    "<Table>",
    "<TR><td colspan=\"4\">Vehicle Condition:</td></tr> ",
    "<TR><TD valign=\"top\">",
    "<table cellpadding=\"2\" cellspacing=\"0\">",
    "<tr><td valign=\"top\">",
    "\t\t\t<ul><lh><b>Poor</b></lh>",
    "\t\t\t  <li> Bodywork has visible dents and rust, repairs are necessary. </li>",
    "\t\t\t\t<li> 1 or more tyres need replacing or 1 or more tyres are retreads. </li>",
    "\t\t\t\t<li> Windscreen has visible cracks and chips. </li>",
    "\t\t\t\t<li> Exhaust needs some repair or replacement. </li>",
    "\t\t\t\t<li> Vehicle has audible noise, vibration, an oil leak or exhuast smoke from tranmission or engine. </li>",
    "\t\t\t\t<li> Brakes in need of repair. </li>",
    "\t\t\t\t<li> Upholstery needs repair, dashboard is cracked. </li>",
    "\t\t\t\t<li> Vehicle has no service history. </li>",
    "\t\t\t\t<li> Shocks need replacing and / or there is detectable steering play with the suspension and steering.</li></ul>",
    "</td></tr></table> ",
    "</TD><TD valign=\"top\">",
    "<table width=\"100%\" cellpadding=\"2\" cellspacing=\"0\">",
    "<tr><td valign=\"top\">",
    "\t<ul><lh><b>Average</b></lh>",
    "\t\t<li> Bodywork has minor flaws / dents, no rust, vehicle has minor body repair history. </li>",
    "\t\t<li> Tyres OK but will need to be replaced shortly. </li>",
    "\t\t<li> Windscreen has small scratches only, out of the line of sight. </li>",
    "\t\t<li> Exhaust needs minor repairs or has had repairs recently. </li>",
    "\t\t<li> Vehicle has audible noise or vibration in the transmission and engine. </li>",
    "\t\t<li> Brakes need minor attention or repair. </li>",
    "\t\t<li> Upholstery has no tears or visible stains. There are no floor mats. </li>",
    "\t\t<li> Vehicle has irregular service history. </li>",
    "\t\t<li> Suspension and steering require minor adjustment as well as alignment.</li>",
    "</ul></td></tr></table>",
    "</TD><TD valign=\"top\">",
    "<table width=\"100%\" cellpadding=\"2\" cellspacing=\"0\">",
    "<tr><td valign=\"top\">",
    "\t<ul><lh><b>Good</b></lh>",
    "\t\t<li> All the tyres have more then 50% tread. </li>",
    "\t\t<li> Windscreen has small scratches only, out of the line of sight. </li>",
    "\t\t<li> Exhaust has no leaks and the entire system is in good condition. </li>",
    "\t\t<li> Idling is smooth and there is no detectable problem with the transmission and engine. </li>",
    "\t\t<li> Brakes and handbrake need minor adjustment only. </li>",
    "\t\t<li> Upholstery is good, requiring only valet. </li>",
    "\t\t<li> Vehicle has regular service history. </li>",
    "\t\t<li> Suspension and steering have no detectable problems.</li></ul></td></tr></table>",
    "</TD><TD valign=\"top\">",
    "<table width=\"100%\" cellpadding=\"2\" cellspacing=\"0\">",
    "<tr><td valign=\"top\">",
    "\t<ul><lh><b>Very good</b></lh>",
    "\t\t<li> All five tyres are virtually new. </li>",
    "\t\t<li> Windscreen has no visible chips or scratches. </li>",
    "\t\t<li> Exhaust has recently been replaced or is new. </li>",
    "\t\t<li> Vehicle has no noise, vibration or judder in the transmission or engine. </li>",
    "\t\t<li> Brakes and handbrake are fully functional, no attention is required. </li>",
    "\t\t<li> Upholstery requires no attention and has fitted mats. </li>",
    "\t\t<li> Vehicle has full service history with approved agent. </li>",
    "\t\t<li> Suspention and steering have no detectable problems.</li></ul></td></tr></table> ",
    "</TD></TR>",
    "</table>",
};

class MileagePage : public PlainClientSite {};

// What the variant page posts.
std::string VariantPagePost(const std::string& type_name, const std::string& type_code, const std::string& make,
                            const std::string& make_code, const std::string& year, const std::string& model,
                            const std::string& model_code, const std::string& variant) {
  return "variant=" + FormEncode(variant) + "&Company_Name=Plain&Veh_Type=" + FormEncode(type_name) +
         "&VehicleType=" + type_code + "&RegYear=" + FormEncode(year) + "&make=" + FormEncode(make) +
         "&VehicleMake=" + make_code + "&ModelCode=" + model_code + "&Model=" + FormEncode(model);
}

std::string YoungAero() {
  return VariantPagePost("PASSENGER", "A", "Arven", "ARV", YearsAgo(2), "Aero", "01", "Aero 1.6 GL");
}

TEST_P(MileagePage, OffersTheBandsOfTheAgeAndTheFourGrades) {
  CgiResult r = site_->Run({"/GetMileage", "", YoungAero()});
  std::string body = CrLf(Join({PlainOpening(),
                                {"<form action=\"/cgi-bin/korvan.exe/TradeRetail\" method=\"POST\">", kSummaryStart,
                                 SummaryRow("Vehicle Type", 1, "PASSENGER"), SummaryRow("Vehicle Make", 2, "Arven"),
                                 SummaryRow("Year", 1, YearsAgo(2)), SummaryRow("Vehicle Model", 2, "Aero"),
                                 SummaryRow("Vehicle Variant", 1, "Aero 1.6 GL") + "</table><br><br><br>",
                                 "<table align=\"center\" width=\"60%\">",
                                 "<tr><td class = \"h2\" NOWRAP>Vehicle Kilometers:</td>",
                                 "<td><select name=\"mileage\">",
                                 "<option >LOW (0 - 20000)</option>",
                                 "<option selected>AVERAGE (20001 - 60000)</option>",
                                 "<option >HIGH (60001 - 250000)</option>",
                                 "</select></td>",
                                 "</tr>"},
                                kConditionRows,
                                {std::string(kBackAndSubmitRow) + "</table>"},
                                HiddenInputs(5, {"Plain", "PASSENGER", "A", YearsAgo(2), "Arven", "ARV", "01", "Aero",
                                                 "Aero 1.6 GL", "ARV001"}),
                                {"</form>", "</td></tr></table>"},
                                kDescriptionTable,
                                {"</body>", "</html>"}}));
  EXPECT_EQ(r.output, Ok(body));
}

TEST_P(MileagePage, KilometresRowByTypeAndAge) {
  const std::string head = "<tr><td class = \"h2\" NOWRAP>Vehicle Kilometers:</td>";
  const std::vector<std::string> not_applicable = {
      "<tr><td class=\"h2\" NOWRAP>Vehicle Kilometers:</td><td>Kilometers not applicable to Medium and Heavy "
      "commercial vehicles.</td></tr>"};
  struct Case {
    std::string name, post;
    std::vector<std::string> row;
  } cases[] = {
      {"older car: every band with the word is preselected",
       VariantPagePost("PASSENGER", "A", "Arven", "ARV", YearsAgo(9), "Aero", "01", "Aero 1.6 GL"),
       {head, "<td><select name=\"mileage\">", "<option selected>BELOW AVERAGE (0 - 50000)</option>",
        "<option selected>AVERAGE (50001 - 120000)</option>", "<option >ABOVE (120001 - 400000)</option>",
        "</select></td>", "</tr>"}},
      {"no bands for the type",
       VariantPagePost("LIGHT COMMERCIAL", "B", "Lumo", "LUM", YearsAgo(1), "Cargo", "01", "Cargo 1.3"),
       {head, "<td><select name=\"mileage\">", "</select></td>", "</tr>"}},
      {"a year the bands cannot place",
       VariantPagePost("PASSENGER", "A", "Arven", "ARV", "abc", "Aero", "01", "Aero 1.6 GL"),
       {head, "<td><select name=\"mileage\">", "</select></td>", "</tr>"}},
      {"medium commercial", VariantPagePost("MEDIUM COMMERCIAL", "M", "Haulmark", "HAU", YearsAgo(4), "Hauler", "01", "Hauler 8t"),
       not_applicable},
      {"heavy commercial", VariantPagePost("HEAVY COMMERCIAL", "H", "Titan", "TIT", YearsAgo(9), "Titan", "01", "Titan 30t"),
       not_applicable},
  };
  for (const Case& c : cases) {
    std::vector<std::string> lines = site_->Run({"/GetMileage", "", c.post}).Lines();
    EXPECT_EQ(Section(lines, "<tr><td class", "<tr><td class=\"h2\" NOWRAP>Vehicle Condition"),
              Join({c.row, {kConditionRows[0]}}))
        << c.name;
    // Only the two commercial types carry the fixed mileage, right after the form line.
    bool commercial = c.row == not_applicable;
    EXPECT_EQ(lines[PlainOpening().size() + 1] == "<input type=\"hidden\" id=\"mileage\" name=\"mileage\" value=\"N/A\">",
              commercial)
        << c.name;
  }
}

TEST_P(MileagePage, MotorcycleHasNoModelRow) {
  std::vector<std::string> lines =
      site_->Run({"/GetMileage", "", VariantPagePost("MOTORCYCLES", "C", "Kestrel", "KES", YearsAgo(3), "", "", "Kestrel 650")}).Lines();
  EXPECT_EQ(Section(lines, kSummaryStart, "<table"),
            (std::vector<std::string>{kSummaryStart, SummaryRow("Vehicle Type", 1, "MOTORCYCLES"),
                                      SummaryRow("Vehicle Make", 2, "Kestrel"), SummaryRow("Year", 1, YearsAgo(3)),
                                      SummaryRow("Vehicle Variant", 1, "Kestrel 650") + "</table><br><br><br>",
                                      "<table align=\"center\" width=\"60%\">"}));
  EXPECT_EQ(Section(lines, "<td><select name=\"mileage\">", "</select>"),
            (std::vector<std::string>{"<td><select name=\"mileage\">", "<option >LOW (1 - 10000)</option>",
                                      "<option >HIGH (10001 - 90000)</option>", "</select></td>"}));
  EXPECT_EQ(Section(lines, "<input type=\"hidden\" id=\"QQCode\"", "")[0], HiddenInput("QQCode", "KES002"));
}

TEST_P(MileagePage, VehicleCodeLookup) {
  struct Case {
    std::string name, post, message, qq_code;
  } cases[] = {
      {"found", YoungAero() + "&QQCode=OLD", "", "ARV001"},
      {"no vehicle of that name", VariantPagePost("PASSENGER", "A", "Arven", "ARV", YearsAgo(2), "Aero", "01", "Aero 9") + "&QQCode=OLD",
       "", ""},
      // A failure shows its message and keeps the posted code.
      {"year is no number", VariantPagePost("PASSENGER", "A", "Arven", "ARV", "abc", "Aero", "01", "Aero 1.6 GL") + "&QQCode=OLD",
       "&#39;abc&#39; is not a valid integer value", "OLD"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> lines = site_->Run({"/GetMileage", "", c.post}).Lines();
    std::vector<std::string> after_form = {lines.begin() + PlainOpening().size() + 1, lines.begin() + PlainOpening().size() + 3};
    std::vector<std::string> expected = {kSummaryStart};
    if (!c.message.empty()) expected.insert(expected.begin(), c.message);
    expected.resize(2, SummaryRow("Vehicle Type", 1, "PASSENGER"));
    EXPECT_EQ(after_form, expected) << c.name;
    EXPECT_EQ(Section(lines, "<input type=\"hidden\" id=\"QQCode\"", "")[0], HiddenInput("QQCode", c.qq_code)) << c.name;
  }
}

TEST_P(MileagePage, FailingBandListLeavesTheRowHeadAlone) {
  site_->Sql("DROP TABLE MileageBand;");
  std::vector<std::string> lines = site_->Run({"/GetMileage", "", YoungAero()}).Lines();
  EXPECT_EQ(Section(lines, "<tr><td class = \"h2\" NOWRAP>Vehicle Kilometers", "<tr><td class=\"h2\" NOWRAP>Vehicle Condition"),
            (std::vector<std::string>{"<tr><td class = \"h2\" NOWRAP>Vehicle Kilometers:</td>", "</tr>", kConditionRows[0]}));
}

INSTANTIATE_TEST_SUITE_P(EveryBackend, MileagePage, EverySite(), SiteNamer());

}  // namespace
}  // namespace korvan_test
