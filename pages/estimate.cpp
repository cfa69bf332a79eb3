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
  state_.SetStage(WizardStage::Estimate);
  GetParams();
  // From the adjustments branch no vehicle code is posted: the first vehicle
  // of the variant's name and type stands for it.
  if (state_.VehicleCode().empty()) {
    ADOQuery1.Close();
    ADOQuery1.SetStatement(db::Statement::VehicleCodeByName);
    ADOQuery1.AddText(state_.VariantName());
    ADOQuery1.AddText(state_.TypeCode());
    ADOQuery1.Open();
    state_.SetVehicleCode(ADOQuery1.AsString("QQCode"));
    ADOQuery1.Close();
  }
  if (!CheckExists(state_.Company())) return;
  AddPageOpening();
  AddContent("<form>");
  InsertTitle(state_.Company());

  const bool adjustments = AdjustmentsApply(state_.TypeCode(), state_.RegYear(), LatestValueYear());
  BandBounds bounds{"0", "0"};
  if (adjustments) {
    if (state_.MileageRange() != "N/A") bounds = ParseBandBounds(state_.MileageRange());
    int grade = StrToInt(Request.ContentField("rdcondition"));
    for (const ConditionGrade& g : kConditionGrades)
      if (g.value == grade) state_.SetCondition(g.word);
    state_.SetConditionCode(state_.Condition().substr(0, 2));
    if (grade == 4) state_.SetConditionCode("VG");
  } else {
    state_.SetConditionCode("VG");
  }

  UpdateHitCount(state_.Company());

  // A band that starts at zero, or none at all, has no mileage key of its
  // own: each build has its fallback key.
  state_.SetExact(MileageKey(ADOQuery1, state_.TypeCode(), state_.RegYear(), bounds));

  AddContent(kSummaryStart);
  AddContent(SummaryRow("Vehicle Type", "colour1", state_.TypeName()));
  AddContent(SummaryRow("Vehicle Make", "colour2", state_.MakeName()));
  AddContent(SummaryRow("Year", "colour1", state_.RegYear()));
  if (state_.TypeCode() != "C") AddContent(SummaryRow("Vehicle Model", "colour2", state_.ModelName()));
  AddContent(SummaryRow("Vehicle Variant", "colour1", state_.VariantName()));
  if (adjustments) {
    AddContent(SummaryRow("Vehicle Kilometers", "colour2", state_.Mileage()));
    AddContent(SummaryRow("Vehicle Condition", "colour1", state_.Condition()));
  }
  AddContent("</table><br><br><br>");
  AddContent("<h1 align=\"center\">Vehicle Values:</h1>");
  AddContent("<table align=\"center\">");
  AddContent("</table><table align=\"center\" cellpadding=\"1\" cellspacing=\"1\">");

  // Any failure of the estimate is dropped: the range table keeps the rows
  // written so far.
  try {
    ADOQuery2.SetProcedure("GetEstimatedTradeAndRetail");
    ADOQuery2.AddText(state_.VehicleCode());
    ADOQuery2.AddInteger(StrToInt(state_.RegYear()));
    ADOQuery2.AddText(state_.ConditionCode());
    ADOQuery2.AddText(state_.Exact());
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
      if (state_.Company().ShowTrade) {
        if (shown("TradeMin", "TradeMax"))
          AddContent(range("TradeMin", "TradeMax", "<tr><td><B>Estimated Trade Range:</B></td><td>R ",
                           "</td><td> - R "));
        else
          AddContent("<tr><td><B>Estimated Trade Range: </B></td><td>N/A</td></tr> ");
      }
      if (state_.Company().ShowRetail) {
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
