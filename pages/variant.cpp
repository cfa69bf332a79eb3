// The variant page: the vehicles of the chosen model (of the chosen make for
// motorcycles) valued for the chosen registration year in the latest value
// period.
#include "base/text.h"
#include "pages/page_lines.h"
#include "webmodule/TestF.h"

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
  ADOQuery1.Close();
  ADOQuery1.SetStatement(db::Statement::ModelCodeOfValuedMake);
  ADOQuery1.AddText(TypeCode);
  ADOQuery1.AddText(MakeCode);
  ADOQuery1.AddText(ModelName);
  if (RegYear.empty())
    ADOQuery1.AddNull();
  else
    ADOQuery1.AddInteger(StrToInt(RegYear));
  ADOQuery1.Open();
  ModelCode = ADOQuery1.AsString("code");
  ADOQuery1.Close();
  if (ModelCode.empty()) {
    ADOQuery1.SetStatement(db::Statement::ModelCodeByName);
    ADOQuery1.AddText(TypeCode);
    ADOQuery1.AddText(MakeCode);
    ADOQuery1.AddText(ModelName);
    ADOQuery1.Open();
    ModelCode = ADOQuery1.AsString("code");
    ADOQuery1.Close();
  }

  const bool motorcycle = TypeCode == "C";
  AddContent(kSummaryStart);
  AddContent(SummaryRow("Vehicle Type", "colour1", TypeName));
  AddContent(SummaryRow("Vehicle Make", "colour2", MakeName));
  AddContent(SummaryRow("Year", "colour1", RegYear));
  if (!motorcycle) AddContent(SummaryRow("Vehicle Model", "colour2", ModelName));
  AddContent("</table><br><br><br>");
  AddContent("<table align=\"center\">");
  AddContent("<tr><td class = \"h2\">Vehicle Variant :</td><td>");

  // Any failure here is dropped; one before the list is open (an empty or
  // non-numeric year among them) leaves the variant row without its select.
  try {
    if (motorcycle) {
      ADOQuery2.SetStatement(db::Statement::VariantsByMake);
      ADOQuery2.AddText(TypeCode);
      ADOQuery2.AddText(MakeCode);
    } else {
      ADOQuery2.SetStatement(db::Statement::VariantsByModel);
      ADOQuery2.AddText(TypeCode);
      ADOQuery2.AddText(MakeCode);
      ADOQuery2.AddText(ModelCode);
    }
    ADOQuery2.AddInteger(StrToInt(RegYear));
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
