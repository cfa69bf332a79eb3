// The mileage and condition page: the mileage bands for the vehicle's type
// and age (none for medium and heavy commercial vehicles), the four
// condition grades, and what each grade means.
#include "app/text.h"
#include "pages/page_lines.h"
#include "webmodule/TestF.h"

#include <exception>
#include <vector>

using namespace page_lines;

namespace {

// What each condition grade means. Built the first time the page is
// written, not at the start of every request's process.
const std::vector<PageText>& ConditionDescriptions() {
  static const std::vector<PageText> kLines = {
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
  return kLines;
}

}  // namespace

void TWebModule1::WebModule1GetMileageAction(TWebModuleAction&, TWebRequest& Request, TWebResponse&, bool&) {
  Stage = 5;
  GetParams();
  if (!CheckExists(Company)) return;
  AddPageOpening();
  AddContent(FormLine(Request, "/TradeRetail"));
  InsertTitle(Company);
  // Kilometres do not apply to medium and heavy commercial vehicles.
  const bool no_kilometres = TypeCode == "M" || TypeCode == "H";
  if (no_kilometres) AddContent("<input type=\"hidden\" id=\"mileage\" name=\"mileage\" value=\"N/A\">");

  // The vehicle code of the chosen variant. A failure leaves its message as
  // a line and the posted code in place.
  try {
    ADOQuery1.SetStatement(db::Statement::VehicleCodeOfVariant);
    ADOQuery1.AddText(TypeCode);
    ADOQuery1.AddText(MakeCode);
    ADOQuery1.AddText(ModelCode);
    ADOQuery1.AddText(VariantName);
    ADOQuery1.AddInteger(StrToInt(RegYear));
    ADOQuery1.Open();
    VehicleCode = ADOQuery1.AsString("QQCode");
    ADOQuery1.Close();
  } catch (const std::exception& error) {
    LogCaught("vehicle code lookup", error);
    AddContent(PageText::Escaped(error.what()));
  }

  AddContent(kSummaryStart);
  AddContent(SummaryRow("Vehicle Type", "colour1", TypeName));
  AddContent(SummaryRow("Vehicle Make", "colour2", MakeName));
  AddContent(SummaryRow("Year", "colour1", RegYear));
  if (TypeCode != "C") AddContent(SummaryRow("Vehicle Model", "colour2", ModelName));
  AddContent(SummaryRow("Vehicle Variant", "colour1", VariantName) + "</table><br><br><br>");
  AddContent("<table align=\"center\" width=\"60%\">");

  if (no_kilometres) {
    AddContent("<tr><td class=\"h2\" NOWRAP>Vehicle Kilometers:</td><td>Kilometers not applicable to Medium and "
               "Heavy commercial vehicles.</td></tr>");
  } else {
    AddContent("<tr><td class = \"h2\" NOWRAP>Vehicle Kilometers:</td>");
    ADOQuery2.SetProcedure("KV_GetMileage");
    ADOQuery2.AddText(TypeCode);
    ADOQuery2.AddText(RegYear);
    // A failing band list is dropped without a word.
    try {
      ADOQuery2.Open();
      ADOQuery2.First();
      AddContent("<td><select name=\"mileage\">");
      for (; !ADOQuery2.Eof(); ADOQuery2.Next()) {
        std::string band = ADOQuery2.AsString(size_t{0});
        AddContent("<option " + IsAverage(band) + ">" + PageText::Escaped(UpperCase(band)) + "</option>");
      }
      AddContent("</select></td>");
    } catch (const std::exception& error) {
      LogCaught("mileage band list", error);
    }
    ADOQuery2.Close();
    AddContent("</tr>");
  }

  AddContent("<tr><td class=\"h2\" NOWRAP>Vehicle Condition:</td><td><input type=\"radio\" name=\"rdcondition\" "
             "value=\"1\">Poor</input></td></tr>");
  AddContent("<tr><td class=\"h2\" NOWRAP></td><td><input type=\"radio\" name=\"rdcondition\" "
             "value=\"2\">Average</input></td></tr>");
  AddContent("<tr><td class=\"h2\" NOWRAP></td><td><input type=\"radio\" name=\"rdcondition\" "
             "value=\"3\" checked>Good</input></td></tr>");
  AddContent("<tr><td class=\"h2\" NOWRAP></td><td><input type=\"radio\" name=\"rdcondition\" "
             "value=\"4\">Very good</input></td></tr>");
  AddContent(kBackAndSubmitRow + "</table>");
  AddHiddenValues();
  AddContent("</form>");
  // The description table stands between the frame's closing lines.
  AddContent("</td></tr></table>");
  for (const PageText& line : ConditionDescriptions()) AddContent(line);
  AddContent("</body>");
  AddContent("</html>");
}
