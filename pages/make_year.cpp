// The make and year page: the makes published for the chosen vehicle type
// and the registration years of the last 24 years.
#include "base/text.h"
#include "pages/page_lines.h"
#include "webmodule/TestF.h"
#include "webmodule/wizard_rules.h"

#include <exception>

void TWebModule1::WebModule1GetMakeAction(TWebModuleAction&, TWebRequest& Request, TWebResponse&, bool&) {
  state_.SetStage(WizardStage::MakeAndYear);
  GetParams();
  if (!CheckExists(state_.Company())) return;
  // The names are the options of the vehicle-type page, matched exactly;
  // an unknown name keeps the code posted as "VehicleType".
  for (const VehicleType& type : kVehicleTypes)
    if (state_.TypeName() == type.name) state_.SetTypeCode(type.code);

  AddPageOpening();
  AddContent(page_lines::FormLine(Request, "/CheckIfModel"));
  InsertTitle(state_.Company());
  AddContent("<br><table align=\"center\" width=\"35%\" cellpadding=\"2\" cellspacing=\"1\"><tr> ");
  AddContent("<td NOWRAP><B>Vehicle Type:</B></td><td NOWRAP class=\"colour1\">" +
             PageText::Escaped(state_.TypeName()) + kMakeSummaryEnd);
  AddContent("<table align=\"center\">");

  // Opens the statement set on ADOQuery2 and writes its first column as the
  // options of a select, under the row's heading. Throws what the query
  // throws, after the lines written so far.
  auto add_list = [this](const PageText& heading, const PageText& select) {
    ADOQuery2.Open();
    ADOQuery2.First();
    AddContent(heading);
    AddContent(select);
    for (; !ADOQuery2.Eof(); ADOQuery2.Next())
      AddContent("<option>", ADOQuery2.AsText(0), "</option><br>");
    AddContent("</select>");
  };

  // A failing make list leaves its message in place of the make row.
  ADOQuery2.SetStatement(db::Statement::MakeList);
  ADOQuery2.AddText(state_.TypeCode());
  try {
    add_list("<tr><td class=\"h2\">Vehicle Make: </td><td>", "<select name=\"make\" class =\"select\" >");
  } catch (const std::exception& error) {
    LogCaught("make list", error);
    AddContent(PageText::Escaped(error.what()));
  }
  ADOQuery2.Close();
  AddContent("</td></tr>");
  AddContent("<tr><td></td></tr>");

  // A failing year list leaves the year row out, without a word.
  ADOQuery2.SetStatement(db::Statement::YearList);
  try {
    add_list("<tr><td class = \"h2\">Year: </td><td>", "<select name=\"RegYear\" class =\"select\" >");
  } catch (const std::exception& error) {
    LogCaught("year list", error);
  }
  ADOQuery2.Close();

  AddContent("</td></tr>");
  AddContent(page_lines::kBackAndSubmitRow);
  AddContent("</table>");
  AddHiddenValues();
  AddContent("</form>");
  AddPageClosing();
}
