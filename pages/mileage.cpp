// The mileage and condition page: the mileage bands for the vehicle's type
// and age (none for medium and heavy commercial vehicles), the four
// condition grades, and what each grade means.
#include "base/text.h"
#include "pages/condition_descriptions.h"
#include "pages/page_lines.h"
#include "webmodule/TestF.h"
#include "webmodule/wizard_rules.h"

#include <exception>

using namespace page_lines;

void TWebModule1::WebModule1GetMileageAction(TWebModuleAction&, TWebRequest& Request, TWebResponse&, bool&) {
  state_.SetStage(WizardStage::MileageAndCondition);
  GetParams();
  if (!CheckExists(state_.Company())) return;
  AddPageOpening();
  AddContent(FormLine(Request, "/TradeRetail"));
  InsertTitle(state_.Company());
  const bool no_kilometres = !TypeHasKilometres(state_.TypeCode());
  if (no_kilometres) AddContent("<input type=\"hidden\" id=\"mileage\" name=\"mileage\" value=\"N/A\">");

  // The vehicle code of the chosen variant. A failure leaves its message as
  // a line and the posted code in place.
  try {
    ADOQuery1.SetStatement(db::Statement::VehicleCodeOfVariant);
    ADOQuery1.AddText(state_.TypeCode());
    ADOQuery1.AddText(state_.MakeCode());
    ADOQuery1.AddText(state_.ModelCode());
    ADOQuery1.AddText(state_.VariantName());
    ADOQuery1.AddInteger(StrToInt(state_.RegYear()));
    ADOQuery1.Open();
    state_.SetVehicleCode(ADOQuery1.AsString("QQCode"));
    ADOQuery1.Close();
  } catch (const std::exception& error) {
    LogCaught("vehicle code lookup", error);
    AddContent(PageText::Escaped(error.what()));
  }

  AddContent(kSummaryStart);
  AddContent(SummaryRow("Vehicle Type", "colour1", state_.TypeName()));
  AddContent(SummaryRow("Vehicle Make", "colour2", state_.MakeName()));
  AddContent(SummaryRow("Year", "colour1", state_.RegYear()));
  if (state_.TypeCode() != "C") AddContent(SummaryRow("Vehicle Model", "colour2", state_.ModelName()));
  AddContent(SummaryRow("Vehicle Variant", "colour1", state_.VariantName()) + "</table><br><br><br>");
  AddContent("<table align=\"center\" width=\"60%\">");

  if (no_kilometres) {
    AddContent("<tr><td class=\"h2\" NOWRAP>Vehicle Kilometers:</td><td>Kilometers not applicable to Medium and "
               "Heavy commercial vehicles.</td></tr>");
  } else {
    AddContent("<tr><td class = \"h2\" NOWRAP>Vehicle Kilometers:</td>");
    ADOQuery2.SetProcedure("KV_GetMileage");
    ADOQuery2.AddText(state_.TypeCode());
    ADOQuery2.AddText(state_.RegYear());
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
