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
  state_.SetStage(WizardStage::Estimate);
  GetParams();
  // From the adjustments branch no vehicle code is posted: the first vehicle
  // of the variant's name and type stands for it.
  if (state_.VehicleCode().empty())
    state_.SetVehicleCode(wizard::VehicleCodeByName(ADOConnection1, state_.VariantName(), state_.TypeCode()));
  if (!CheckExists(state_.Company())) return;
  AddPageOpening();
  AddContent("<form>");
  InsertTitle(state_.Company());

  const bool adjustments =
      wizard::AdjustmentsApply(state_.TypeCode(), state_.RegYear(), wizard::LatestValueYear(ADOConnection1));
  std::optional<std::string> band;
  if (adjustments) {
    if (state_.MileageRange() != wizard::kNoBand) band = state_.MileageRange();
    const wizard::ConditionGrade* grade = wizard::GradeOfValue(StrToInt(Request.ContentField("rdcondition")));
    if (grade) state_.SetCondition(grade->word);
    state_.SetConditionCode(grade ? grade->code : "");
  } else {
    state_.SetConditionCode(wizard::kUnaskedConditionCode);
  }

  UpdateHitCount(state_.Company());

  // A band that starts at zero, or none at all, has no mileage key of its
  // own: each build has its fallback key.
  state_.SetExact(wizard::MileageKey(ADOConnection1, state_.TypeCode(), state_.RegYear(), band));

  AddContent(kSummaryStart);
  AddContent(SummaryRow("Vehicle Type", "colour1", state_.TypeName()));
  AddContent(SummaryRow("Vehicle Make", "colour2", state_.MakeName()));
  AddContent(SummaryRow("Year", "colour1", state_.RegYear()));
  if (wizard::TypeHasModels(state_.TypeCode())) AddContent(SummaryRow("Vehicle Model", "colour2", state_.ModelName()));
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
    const wizard::Valuation valuation{state_.VehicleCode(), state_.RegYear(), state_.ConditionCode(), state_.Exact()};
    const std::vector<wizard::Estimate> rows =
        wizard::EstimatedRanges(ADOConnection1, valuation, {state_.Company().ShowTrade, state_.Company().ShowRetail});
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
