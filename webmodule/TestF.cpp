#include "webmodule/TestF.h"

#include "base/error_log.h"
#include "db/program_database.h"

namespace {

// The action table, in its order. "/search" and "/record" have no handler:
// they fall through to the default action.
TWebModuleAction Actions[] = {
    {"ActionSearch", "/search", false, nullptr},
    {"ActionForm", "/form", true, &TWebModule1::WebModule1ActionFormAction},
    {"ActionRecord", "/record", false, nullptr},
    {"GetMake", "/GetMake", false, &TWebModule1::WebModule1GetMakeAction},
    {"GetModel", "/GetModel", false, &TWebModule1::WebModule1GetModelAction},
    {"GetVariant", "/GetVariant", false, &TWebModule1::WebModule1GetVariantAction},
    {"CheckIfAdjustments", "/CheckIfAdjustments", false,
     &TWebModule1::WebModule1CheckIfAdjustmentsAction},
    {"GetMileage", "/GetMileage", false, &TWebModule1::WebModule1GetMileageAction},
    {"TradeRetail", "/TradeRetail", false, &TWebModule1::WebModule1TradeRetailAction},
    {"Offer", "/Offer", false, &TWebModule1::WebModule1OfferAction},
    {"GetDisclaimer", "/GetDisclaimer", false, &TWebModule1::WebModule1GetDisclaimerAction},
    {"GetType", "/GetType", false, &TWebModule1::WebModule1GetTypeAction},
    {"CheckIfModel", "/CheckIfModel", false, &TWebModule1::WebModule1CheckIfModelAction},
};

}  // namespace

TWebModule1::TWebModule1(TWebRequest& request, TWebResponse& response, db::Connection& connection,
                         const PageSetPages& accessible_pages, std::FILE* log)
    : ADOConnection1(connection),
      Request_(request),
      Response_(response),
      accessible_pages_(accessible_pages),
      log_(log) {
  WebModuleCreate(this);
}

void TWebModule1::WebModuleCreate(TWebModule1* /*Sender*/) {
  db::OpenProgramDatabase(ADOConnection1);
}

void TWebModule1::Dispatch() { DispatchAction(*this, Actions, Request_, Response_, &running_action_); }

void TWebModule1::LogCaught(const char* operation, const std::exception& error) const {
  LogFailure(log_, running_action_, operation, error.what());
}

void TWebModule1::AddContent(const PageText& line) { AddContentAsItStands(line.Html()); }

void TWebModule1::AddContent(const PageText& before, std::string_view value, const PageText& after) {
  AddToLine(before);
  AddEscapedToLine(value);
  AddToLine(after);
  EndLine();
}

void TWebModule1::AddEscapedToLine(std::string_view value) {
  ForEachEscapedPiece(value, [this](std::string_view piece) { Response_.AppendContent(piece); });
}

void TWebModule1::AddContentAsItStands(const std::string& text) {
  Response_.AppendContent(text);
  Response_.AppendContent("\r\n");
}
