// The variant page: the vehicles of the chosen model (of the chosen make for
// motorcycles) valued for the chosen registration year in the latest value
// period.
#include "base/text.h"
#include "pages/page_lines.h"
#include "webmodule/TestF.h"

#include <exception>

using namespace page_lines;

void TWebModule1::WebModule1GetVariantAction(TWebModuleAction&, TWebRequest& Request, TWebResponse&, bool&) {
  state_.SetStage(WizardStage::Variant);
  GetParams();
  if (!CheckExists(state_.Company())) return;
  AddPageOpening();
  AddContent(FormLine(Request, "/CheckIfAdjustments"));
  InsertTitle(state_.Company());

  // The model code, first where the make has a published vehicle valued for
  // the year, else by type, make and name alone. An empty year matches
  // nothing; any other year that is not an integer ends the request.
  ADOQuery1.Close();
  ADOQuery1.SetStatement(db::Statement::ModelCodeOfValuedMake);
  ADOQuery1.AddText(state_.TypeCode());
  ADOQuery1.AddText(state_.MakeCode());
  ADOQuery1.AddText(state_.ModelName());
  if (state_.RegYear().empty())
    ADOQuery1.AddNull();
  else
    ADOQuery1.AddInteger(StrToInt(state_.RegYear()));
  ADOQuery1.Open();
  state_.SetModelCode(ADOQuery1.AsString("code"));
  ADOQuery1.Close();
  if (state_.ModelCode().empty()) {
    ADOQuery1.SetStatement(db::Statement::ModelCodeByName);
    ADOQuery1.AddText(state_.TypeCode());
    ADOQuery1.AddText(state_.MakeCode());
    ADOQuery1.AddText(state_.ModelName());
    ADOQuery1.Open();
    state_.SetModelCode(ADOQuery1.AsString("code"));
    ADOQuery1.Close();
  }

  const bool motorcycle = state_.TypeCode() == "C";
  AddContent(kSummaryStart);
  AddContent(SummaryRow("Vehicle Type", "colour1", state_.TypeName()));
  AddContent(SummaryRow("Vehicle Make", "colour2", state_.MakeName()));
  AddContent(SummaryRow("Year", "colour1", state_.RegYear()));
  if (!motorcycle) AddContent(SummaryRow("Vehicle Model", "colour2", state_.ModelName()));
  AddContent("</table><br><br><br>");
  AddContent("<table align=\"center\">");
  AddContent("<tr><td class = \"h2\">Vehicle Variant :</td><td>");

  // Any failure here is dropped; one before the list is open (an empty or
  // non-numeric year among them) leaves the variant row without its select.
  try {
    if (motorcycle) {
      ADOQuery2.SetStatement(db::Statement::VariantsByMake);
      ADOQuery2.AddText(state_.TypeCode());
      ADOQuery2.AddText(state_.MakeCode());
    } else {
      ADOQuery2.SetStatement(db::Statement::VariantsByModel);
      ADOQuery2.AddText(state_.TypeCode());
      ADOQuery2.AddText(state_.MakeCode());
      ADOQuery2.AddText(state_.ModelCode());
    }
    ADOQuery2.AddInteger(StrToInt(state_.RegYear()));
    ADOQuery2.Open();
    AddContent("<select name=\"variant\">");
    if (ADOQuery2.RecordCount() > 0) {
      for (ADOQuery2.First(); !ADOQuery2.Eof(); ADOQuery2.Next())
        AddContent("<option>", ADOQuery2.AsText(0), "</option>");
    } else {
      AddContent("<option>No Variants are available for the Year and Modelrange specified</option>");
    }
    AddContent("</select>");
    AddContent("</td></tr>");
  } catch (const std::exception& error) {
    LogCaught("variant list", error);
  }
  ADOQuery2.Close();

  AddContent(kBackAndSubmitRow);
  AddContent("</table>");
  AddHiddenValues();
  AddContent("</form>");
  AddPageClosing();
}
