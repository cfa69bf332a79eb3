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
  Stage = 4;
  GetParams();
  if (!CheckExists(Company)) return;
  AddPageOpening();
  AddContent(FormLine(Request, "/CheckIfAdjustments"));
  InsertTitle(Company);

  // The model code, first where the make has a published vehicle valued for
  // the year, else by type, make and name alone. An empty year matches
  // nothing; any other year that is not an integer ends the request.
  ModelCode = wizard::ModelCodeOfName(ADOConnection1, TypeCode, MakeCode, ModelName, RegYear);

  AddContent(kSummaryStart);
  AddContent(SummaryRow("Vehicle Type", "colour1", TypeName));
  AddContent(SummaryRow("Vehicle Make", "colour2", MakeName));
  AddContent(SummaryRow("Year", "colour1", RegYear));
  if (wizard::TypeHasModels(TypeCode)) AddContent(SummaryRow("Vehicle Model", "colour2", ModelName));
  AddContent("</table><br><br><br>");
  AddContent("<table align=\"center\">");
  AddContent("<tr><td class = \"h2\">Vehicle Variant :</td><td>");

  // Any failure of the list is dropped and leaves the variant row without
  // its select (an empty or non-numeric year among them).
  try {
    const wizard::Rows variants =
        wizard::VariantNames(ADOConnection1, TypeCode, MakeCode, ModelCode, RegYear);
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
