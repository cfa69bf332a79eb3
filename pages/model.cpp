// The model page: the models of the chosen type and make that have a vehicle
// valued for the chosen registration year in the latest value period.
#include "base/text.h"
#include "pages/page_lines.h"
#include "webmodule/TestF.h"

#include <exception>

using namespace page_lines;

void TWebModule1::WebModule1GetModelAction(TWebModuleAction&, TWebRequest& Request, TWebResponse&, bool&) {
  state_.SetStage(WizardStage::Model);
  GetParams();
  if (!CheckExists(state_.Company())) return;
  AddPageOpening();
  AddContent(FormLine(Request, "/GetVariant"));
  InsertTitle(state_.Company());
  LookUpMakeCode();

  AddContent(kSummaryStart);
  AddContent(SummaryRow("Vehicle Type", "colour1", state_.TypeName()));
  AddContent(SummaryRow("Vehicle Make", "colour2", state_.MakeName()));
  AddContent(SummaryRow("Year", "colour1", state_.RegYear()) + "</table><br><br><br>");

  // Any failure here is dropped. One before the list is open (an empty or
  // non-numeric year among them) cuts the model row short; once it is open,
  // the row is always ended.
  try {
    AddContent("<table align=\"center\">");
    AddContent("<tr><td class=\"h2\">Vehicle Model:</td><td>");
    ADOQuery2.SetStatement(db::Statement::ModelList);
    ADOQuery2.AddInteger(StrToInt(state_.RegYear()));
    ADOQuery2.AddText(state_.MakeCode());
    ADOQuery2.AddText(state_.TypeCode());
    ADOQuery2.Open();
    try {
      AddContent("<select name=\"model\">");
      if (ADOQuery2.RecordCount() > 0) {
        for (ADOQuery2.First(); !ADOQuery2.Eof(); ADOQuery2.Next())
          AddContent("<option>", ADOQuery2.AsText(0), "</option>");
      } else {
        AddContent("<option>No Models available for the year specified</option>");
      }
      AddContent("</select>");
    } catch (const std::exception& error) {
      LogCaught("model list", error);
    }
    ADOQuery2.Close();
    AddContent("</td></tr>");
  } catch (const std::exception& error) {
    LogCaught("model list", error);
  }

  AddContent(kBackAndSubmitRow);
  AddContent("</table>");
  AddHiddenValues();
  AddContent("</form>");
  AddPageClosing();
}
