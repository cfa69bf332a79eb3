// The estimate page: the trade and retail ranges that the valuation
// procedure gives for the chosen vehicle, its mileage and its condition.
#include "base/text.h"
#include "pages/page_lines.h"
#include "webmodule/TestF.h"
#include "wizard/amounts.h"
#include "wizard/catalogue.h"
#include "wizard/conditions.h"
#include "wizard/estimate.h"
#include "wizard/mileage.h"
#include "wizard/vehicle_types.h"

#include <exception>

using namespace page_lines;

void TWebModule1::WebModule1TradeRetailAction(TWebModuleAction&, TWebRequest& Request, TWebResponse&, bool&) {
  Stage = 6;
  GetParams();
  // From the adjustments branch no vehicle code is posted: the first vehicle
  // of the variant's name and type stands for it.
  if (VehicleCode.empty()) VehicleCode = wizard::VehicleCodeByName(ADOConnection1, VariantName, TypeCode);
  if (!CheckExists(Company)) return;
  AddPageOpening();
  AddContent("<form>");
  InsertTitle(Company);

  const bool adjustments =
      wizard::AdjustmentsApply(TypeCode, RegYear, wizard::LatestValueYear(ADOConnection1));
  std::optional<std::string> band;
  if (adjustments) {
    if (MileageRange != wizard::kNoBand) band = MileageRange;
    const wizard::ConditionGrade* grade = wizard::GradeOfValue(StrToInt(Request.ContentField("rdcondition")));
    if (grade) Condition = grade->word;
    ConditionCode = grade ? grade->code : "";
  } else {
    ConditionCode = wizard::kUnaskedConditionCode;
  }

  UpdateHitCount(Company);

  // A band that starts at zero, or none at all, has no mileage key of its
  // own: each build has its fallback key.
  Exact = wizard::MileageKey(ADOConnection1, TypeCode, RegYear, band);

  AddContent(kSummaryStart);
  AddContent(SummaryRow("Vehicle Type", "colour1", TypeName));
  AddContent(SummaryRow("Vehicle Make", "colour2", MakeName));
  AddContent(SummaryRow("Year", "colour1", RegYear));
  if (wizard::TypeHasModels(TypeCode)) AddContent(SummaryRow("Vehicle Model", "colour2", ModelName));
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
    const wizard::Valuation valuation{VehicleCode, RegYear, ConditionCode, Exact};
    const std::vector<wizard::Estimate> rows =
        wizard::EstimatedRanges(ADOConnection1, valuation, {Company.ShowTrade, Company.ShowRetail});
    const std::string separator = wizard::RegionalDecimalSeparator();
    auto range = [&](const wizard::Range& r, const PageText& start, const PageText& middle) {
      return start + PageText::Escaped(wizard::AmountText(r.min, separator)) + middle +
             PageText::Escaped(wizard::AmountText(r.max, separator)) + "</td></tr>";
    };
    for (const wizard::Estimate& row : rows) {
      if (row.trade) {
        if (row.trade->HasAmount())
          AddContent(range(*row.trade, "<tr><td><B>Estimated Trade Range:</B></td><td>R ", "</td><td> - R "));
        else
          AddContent("<tr><td><B>Estimated Trade Range: </B></td><td>N/A</td></tr> ");
      }
      if (row.retail) {
        if (row.retail->HasAmount())
          AddContent(range(*row.retail, "<tr><td><B>Estimated Retail Range: </B></td> <td>R ", "</td><td> - R "));
        else
          AddContent("<tr><td><B>Estimated Retail Range: </B></td><td>N/A</td></tr> ");
      }
    }
  } catch (const std::exception& error) {
    LogCaught("estimate", error);
  }

  AddContent("</td></tr><tr><td align=\"center\" colspan=\"3\"><INPUT TYPE=\"button\" VALUE=\"Back\" "
             "onClick=\"history.go(-1)\" class=\"button\"></td></tr>");
  AddContent("</table>");
  AddHiddenValues();
  AddContent("</form>");
  AddPageClosing();
}
