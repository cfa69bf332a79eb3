// The model page: the models of the chosen type and make that have a vehicle
// valued for the chosen registration year in the latest value period.
#include "base/text.h"
#include "pages/page_lines.h"
#include "webmodule/TestF.h"
#include "wizard/catalogue.h"

#include <exception>

using namespace page_lines;

void TWebModule1::WebModule1GetModelAction(TWebModuleAction&, TWebRequest& Request, TWebResponse&, bool&) {
  state_.SetStage(WizardStage::Model);
  GetParams();
  if (!CheckExists(state_.Company())) return;
  LookUpMakeCode();
  if (ServeAccessiblePage(Request)) return;
  AddPageOpening();
  AddContent(FormLine(Request, "/GetVariant"));
  InsertTitle(state_.Company());

  AddContent(kSummaryStart);
  AddContent(SummaryRow("Vehicle Type", "colour1", state_.TypeName()));
  AddContent(SummaryRow("Vehicle Make", "colour2", state_.MakeName()));
  AddContent(SummaryRow("Year", "colour1", state_.RegYear()) + "</table><br><br><br>");

  // Any failure of the list is dropped, and cuts the model row short (an
  // empty or non-numeric year among them).
  try {
    AddContent("<table align=\"center\">");
    AddContent("<tr><td class=\"h2\">Vehicle Model:</td><td>");
    const wizard::Rows models =
        wizard::ModelNames(ADOConnection1, state_.TypeCode(), state_.MakeCode(), state_.RegYear());
    AddContent("<select name=\"model\">");
    for (std::string_view model : models) AddContent("<option>", model, "</option>");
    if (models.empty()) AddContent("<option>No Models available for the year specified</option>");
    AddContent("</select>");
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
