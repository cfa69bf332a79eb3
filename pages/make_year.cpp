// The make and year page: the makes published for the chosen vehicle type
// and the registration years of the last 24 years.
#include "base/text.h"
#include "pages/page_lines.h"
#include "webmodule/TestF.h"
#include "wizard/catalogue.h"
#include "wizard/vehicle_types.h"

#include <exception>

void TWebModule1::WebModule1GetMakeAction(TWebModuleAction&, TWebRequest& Request, TWebResponse&, bool&) {
  state_.SetStage(WizardStage::MakeAndYear);
  GetParams();
  if (!CheckExists(state_.Company())) return;
  // The names are the options of the vehicle-type page, matched exactly;
  // an unknown name keeps the code posted as "VehicleType".
  if (const wizard::VehicleType* type = wizard::TypeOfName(state_.TypeName())) state_.SetTypeCode(type->code);
  if (ServeAccessiblePage(Request)) return;

  AddPageOpening();
  AddContent(page_lines::FormLine(Request, "/CheckIfModel"));
  InsertTitle(state_.Company());
  AddContent("<br><table align=\"center\" width=\"35%\" cellpadding=\"2\" cellspacing=\"1\"><tr> ");
  AddContent("<td NOWRAP><B>Vehicle Type:</B></td><td NOWRAP class=\"colour1\">" +
             PageText::Escaped(state_.TypeName()) + kMakeSummaryEnd);
  AddContent("<table align=\"center\">");

  // Writes a list's first column as the options of a select, under the
  // row's heading.
  auto add_list = [this](const PageText& heading, const PageText& select, const wizard::Rows& rows) {
    AddContent(heading);
    AddContent(select);
    for (std::string_view text : rows) AddContent("<option>", text, "</option><br>");
    AddContent("</select>");
  };

  // A failing make list leaves its message in place of the make row.
  try {
    add_list("<tr><td class=\"h2\">Vehicle Make: </td><td>", "<select name=\"make\" class =\"select\" >",
             wizard::Makes(ADOConnection1, state_.TypeCode()));
  } catch (const std::exception& error) {
    LogCaught("make list", error);
    AddContent(PageText::Escaped(error.what()));
  }
  AddContent("</td></tr>");
  AddContent("<tr><td></td></tr>");

  // A failing year list leaves the year row out, without a word.
  try {
    add_list("<tr><td class = \"h2\">Year: </td><td>", "<select name=\"RegYear\" class =\"select\" >",
             wizard::OfferedYears(ADOConnection1));
  } catch (const std::exception& error) {
    LogCaught("year list", error);
  }

  AddContent("</td></tr>");
  AddContent(page_lines::kBackAndSubmitRow);
  AddContent("</table>");
  AddHiddenValues();
  AddContent("</form>");
  AddPageClosing();
}
