// The estimate page: the trade and retail ranges that the valuation
// procedure gives for the chosen vehicle, its mileage and its condition.
#include "base/text.h"
#include "pages/page_lines.h"
#include "webmodule/TestF.h"
#include "webmodule/catalogue_lookups.h"
#include "webmodule/wizard_rules.h"

#include <exception>

using namespace page_lines;

void TWebModule1::WebModule1TradeRetailAction(TWebModuleAction&, TWebRequest& Request, TWebResponse&, bool&) {
  Stage = 6;
  GetParams();
  // From the adjustments branch no vehicle code is posted: the first vehicle
  // of the variant's name and type stands for it.
  if (VehicleCode.empty()) {
    ADOQuery1.Close();
    ADOQuery1.SetStatement(db::Statement::VehicleCodeByName);
    ADOQuery1.AddText(VariantName);
    ADOQuery1.AddText(TypeCode);
    ADOQuery1.Open();
    VehicleCode = ADOQuery1.AsString("QQCode");
    ADOQuery1.Close();
  }
  if (!CheckExists(Company)) return;
  AddPageOpening();
  AddContent("<form>");
  InsertTitle(Company);

  const bool adjustments = AdjustmentsApply(TypeCode, RegYear, LatestValueYear());
  BandBounds bounds{"0", "0"};
  if (adjustments) {
    if (MileageRange != "N/A") bounds = ParseBandBounds(MileageRange);
    int grade = StrToInt(Request.ContentField("rdcondition"));
    for (const ConditionGrade& g : kConditionGrades)
      if (g.value == grade) Condition = g.word;
    ConditionCode = Condition.substr(0, 2);
    if (grade == 4) ConditionCode = "VG";
  } else {
    ConditionCode = "VG";
  }

  UpdateHitCount(Company);

  // A band that starts at zero, or none at all, has no mileage key of its
  // own: each build has its fallback key.
  Exact = MileageKey(ADOQuery1, TypeCode, RegYear, bounds);

  AddContent(kSummaryStart);
  AddContent(SummaryRow("Vehicle Type", "colour1", TypeName));
  AddContent(SummaryRow("Vehicle Make", "colour2", MakeName));
  AddContent(SummaryRow("Year", "colour1", RegYear));
  if (TypeCode != "C") AddContent(SummaryRow("Vehicle Model", "colour2", ModelName));
  AddContent(SummaryRow("Vehicle Variant", "colour1", VariantName));
  if (adjustments) {
    AddContent(SummaryRow("Vehicle Kilometers", "colour2", Mileage));
    AddContent(SummaryRow("Vehicle Condition", "colour1", Condition));
  }
  AddContent("</table><br><br><br>");
  AddContent("<h1 align=\"center\">Vehicle Values:</h1>");
  AddContent("<table align=\"center\">");
  AddContent("</table><table align=\"center\" cellpadding=\"1\" cellspacing=\"1\">");

  // Any failure of the estimate is dropped: the range table keeps the rows
  // written so far.
  try {
    ADOQuery2.SetProcedure("GetEstimatedTradeAndRetail");
    ADOQuery2.AddText(VehicleCode);
    ADOQuery2.AddInteger(StrToInt(RegYear));
    ADOQuery2.AddText(ConditionCode);
    ADOQuery2.AddText(Exact);
    ADOQuery2.Open();
    const std::string separator = RegionalDecimalSeparator();
    auto amount = [&](const char* column) {
      return ADOQuery2.IsNull(column) ? std::nullopt : std::optional<std::string>(ADOQuery2.AsString(column));
    };
    auto range = [&](const char* min, const char* max, const PageText& start, const PageText& middle) {
      return start + PageText::Escaped(AmountText(amount(min), separator)) + middle +
             PageText::Escaped(AmountText(amount(max), separator)) + "</td></tr>";
    };
    auto shown = [&](const char* min, const char* max) {
      return !IsZeroAmount(amount(min)) || !IsZeroAmount(amount(max));
    };
    for (ADOQuery2.First(); !ADOQuery2.Eof(); ADOQuery2.Next()) {
      if (Company.ShowTrade) {
        if (shown("TradeMin", "TradeMax"))
          AddContent(range("TradeMin", "TradeMax", "<tr><td><B>Estimated Trade Range:</B></td><td>R ",
                           "</td><td> - R "));
        else
          AddContent("<tr><td><B>Estimated Trade Range: </B></td><td>N/A</td></tr> ");
      }
      if (Company.ShowRetail) {
        if (shown("RetailMin", "RetailMax"))
          AddContent(range("RetailMin", "RetailMax", "<tr><td><B>Estimated Retail Range: </B></td> <td>R ",
                           "</td><td> - R "));
        else
          AddContent("<tr><td><B>Estimated Retail Range: </B></td><td>N/A</td></tr> ");
      }
    }
  } catch (const std::exception& error) {
    LogCaught("estimate", error);
  }
  ADOQuery2.Close();

  AddContent("</td></tr><tr><td align=\"center\" colspan=\"3\"><INPUT TYPE=\"button\" VALUE=\"Back\" "
             "onClick=\"history.go(-1)\" class=\"button\"></td></tr>");
  AddContent("</table>");
  AddHiddenValues();
  AddContent("</form>");
  AddPageClosing();
}
