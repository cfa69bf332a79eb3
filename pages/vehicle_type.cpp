// The vehicle-type page: the types, posted by their visible names, on one
// line.
#include "pages/page_lines.h"
#include "webmodule/TestF.h"
#include "wizard/vehicle_types.h"

void TWebModule1::WebModule1GetTypeAction(TWebModuleAction&, TWebRequest& Request, TWebResponse&,
                                          bool&) {
  state_.SetStage(WizardStage::VehicleType);
  GetParams();
  if (!CheckExists(state_.Company())) return;
  if (ServeAccessiblePage(Request)) return;
  AddPageOpening();
  AddContent(page_lines::FormLine(Request, "/GetMake"));
  InsertTitle(state_.Company());
  AddContent("<br> ");
  AddContent("<table align=\"center\">");
  AddContent("<TR><TD colspan=\"2\">&nbsp;</TD></TR><tr><td class=\"h2\">Vehicle Type: </td><td>");
  AddContent("<select name=\"Veh_Type\" class =\"select\" >");
  for (const wizard::VehicleType& type : wizard::kVehicleTypes) {
    AddToLine("<option>");
    AddEscapedToLine(type.name);
    AddToLine("</option>");
  }
  EndLine();
  AddContent("</select>");
  AddContent("</td></tr>");
  AddContent("<tr><td colspan=\"2\"><center><br><input type=\"Submit\" class=\"button\" value=\"Submit\"></center></td></tr>");
  AddContent("</table>");
  AddHiddenValues();
  AddContent("</form>");
  AddPageClosing();
}
