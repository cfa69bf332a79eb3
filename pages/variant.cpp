// The variant page: the vehicles of the chosen model (of the chosen make for
// motorcycles) valued for the chosen registration year in the latest value
// period.
#include "base/text.h"
#include "pages/page_lines.h"
#include "webmodule/TestF.h"
#include "wizard/catalogue.h"
#include "wizard/vehicle_types.h"

#include <exception>

using namespace page_lines;

void TWebModule1::WebModule1GetVariantAction(TWebModuleAction&, TWebRequest& Request, TWebResponse&, bool&) {
  state_.SetStage(WizardStage::Variant);
  GetParams();
  if (!CheckExists(state_.Company())) return;
  // The model code, first where the make has a published vehicle valued for
  // the year, else by type, make and name alone. An empty year matches
  // nothing; any other year that is not an integer ends the request.
  state_.SetModelCode(wizard::ModelCodeOfName(ADOConnection1, state_.TypeCode(), state_.MakeCode(),
                                              state_.ModelName(), state_.RegYear()));
  if (ServeAccessiblePage(Request)) return;
  AddPageOpening();
  AddContent(FormLine(Request, "/CheckIfAdjustments"));
  InsertTitle(state_.Company());

  AddContent(kSummaryStart);
  AddContent(SummaryRow("Vehicle Type", "colour1", state_.TypeName()));
  AddContent(SummaryRow("Vehicle Make", "colour2", state_.MakeName()));
  AddContent(SummaryRow("Year", "colour1", state_.RegYear()));
  if (wizard::TypeHasModels(state_.TypeCode())) AddContent(SummaryRow("Vehicle Model", "colour2", state_.ModelName()));
  AddContent("</table><br><br><br>");
  AddContent("<table align=\"center\">");
  AddContent("<tr><td class = \"h2\">Vehicle Variant :</td><td>");

  // Any failure of the list is dropped and leaves the variant row without
  // its select (an empty or non-numeric year among them).
  try {
    const wizard::Rows variants = wizard::VariantNames(ADOConnection1, state_.TypeCode(), state_.MakeCode(),
                                                       state_.ModelCode(), state_.RegYear());
    AddContent("<select name=\"variant\">");
    for (std::string_view variant : variants) AddContent("<option>", variant, "</option>");
    if (variants.empty())
      AddContent("<option>No Variants are available for the Year and Modelrange specified</option>");
    AddContent("</select>");
    AddContent("</td></tr>");
  } catch (const std::exception& error) {
    LogCaught("variant list", error);
  }

  AddContent(kBackAndSubmitRow);
  AddContent("</table>");
  AddHiddenValues();
  AddContent("</form>");
  AddPageClosing();
}
