// The mileage and condition page: the mileage bands for the vehicle's type
// and age (none for medium and heavy commercial vehicles), the four
// condition grades, and what each grade means.
#include "base/text.h"
#include "pages/condition_descriptions.h"
#include "pages/page_lines.h"
#include "webmodule/TestF.h"
#include "wizard/catalogue.h"
#include "wizard/conditions.h"
#include "wizard/mileage.h"
#include "wizard/vehicle_types.h"

#include <exception>

using namespace page_lines;

void TWebModule1::WebModule1GetMileageAction(TWebModuleAction&, TWebRequest& Request, TWebResponse&, bool&) {
  state_.SetStage(WizardStage::MileageAndCondition);
  GetParams();
  if (!CheckExists(state_.Company())) return;
  if (ServeAccessiblePage(Request)) return;
  const std::string vehicle_code_failure = SettleVehicleCode();
  AddPageOpening();
  AddContent(FormLine(Request, "/TradeRetail"));
  InsertTitle(state_.Company());
  const bool no_kilometres = !wizard::TypeHasKilometres(state_.TypeCode());
  if (no_kilometres) {
    AddToLine("<input type=\"hidden\" id=\"mileage\" name=\"mileage\" value=\"");
    AddEscapedToLine(wizard::kNoBand);
    AddToLine("\">");
    EndLine();
  }

  // A failed lookup of the vehicle code leaves its message as a line.
  if (!vehicle_code_failure.empty()) AddContent(PageText::Escaped(vehicle_code_failure));

  AddContent(kSummaryStart);
  AddContent(SummaryRow("Vehicle Type", "colour1", state_.TypeName()));
  AddContent(SummaryRow("Vehicle Make", "colour2", state_.MakeName()));
  AddContent(SummaryRow("Year", "colour1", state_.RegYear()));
  if (wizard::TypeHasModels(state_.TypeCode())) AddContent(SummaryRow("Vehicle Model", "colour2", state_.ModelName()));
  AddContent(SummaryRow("Vehicle Variant", "colour1", state_.VariantName()) + "</table><br><br><br>");
  AddContent("<table align=\"center\" width=\"60%\">");

  if (no_kilometres) {
    AddContent("<tr><td class=\"h2\" NOWRAP>Vehicle Kilometers:</td><td>Kilometers not applicable to Medium and "
               "Heavy commercial vehicles.</td></tr>");
  } else {
    AddContent("<tr><td class = \"h2\" NOWRAP>Vehicle Kilometers:</td>");
    // A failing band list is dropped without a word.
    try {
      const std::vector<std::string> bands = wizard::MileageBands(ADOConnection1, state_.TypeCode(), state_.RegYear());
      AddContent("<td><select name=\"mileage\">");
      for (const std::string& band : bands)
        AddContent("<option " + IsAverage(band) + ">" + PageText::Escaped(band) + "</option>");
      AddContent("</select></td>");
    } catch (const std::exception& error) {
      LogCaught("mileage band list", error);
    }
    AddContent("</tr>");
  }

  // One radio button per grade; the first row carries the question.
  for (const wizard::ConditionGrade& grade : wizard::kConditionGrades) {
    if (&grade == wizard::kConditionGrades)
      AddToLine("<tr><td class=\"h2\" NOWRAP>Vehicle Condition:</td>");
    else
      AddToLine("<tr><td class=\"h2\" NOWRAP></td>");
    AddToLine("<td><input type=\"radio\" name=\"rdcondition\" value=\"");
    AddEscapedToLine(std::to_string(grade.value));
    if (grade.value == wizard::kPreselectedGrade)
      AddToLine("\" checked>");
    else
      AddToLine("\">");
    AddEscapedToLine(grade.name);
    AddToLine("</input></td></tr>");
    EndLine();
  }
  AddContent(kBackAndSubmitRow + "</table>");
  AddHiddenValues();
  AddContent("</form>");
  // The description table stands between the frame's closing lines.
  AddContent("</td></tr></table>");
  AddConditionDescriptions(*this);
  AddContent("</body>");
  AddContent("</html>");
}
