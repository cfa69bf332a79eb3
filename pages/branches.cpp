// The handlers that write nothing themselves: they pick the page that comes
// next and run its handler within the same request.
#include "webmodule/TestF.h"
#include "wizard/catalogue.h"
#include "wizard/mileage.h"
#include "wizard/vehicle_types.h"

void TWebModule1::WebModule1ActionFormAction(TWebModuleAction& Sender, TWebRequest& Request,
                                             TWebResponse& Response, bool& Handled) {
  GetParams();
  if (!CheckExists(state_.Company())) return;
  if (state_.Company().Disclaimer)
    WebModule1GetDisclaimerAction(Sender, Request, Response, Handled);
  else
    WebModule1GetTypeAction(Sender, Request, Response, Handled);
}

// Motorcycles have no models: they go from the make straight to the variants.
void TWebModule1::WebModule1CheckIfModelAction(TWebModuleAction& Sender, TWebRequest& Request,
                                               TWebResponse& Response, bool& Handled) {
  GetParams();
  if (!wizard::TypeHasModels(state_.TypeCode()))
    WebModule1GetVariantAction(Sender, Request, Response, Handled);
  else
    WebModule1GetModelAction(Sender, Request, Response, Handled);
}

// Mileage and condition are asked only for younger vehicles that are not
// motorcycles; the others go straight to the estimate.
void TWebModule1::WebModule1CheckIfAdjustmentsAction(TWebModuleAction& Sender, TWebRequest& Request,
                                                     TWebResponse& Response, bool& Handled) {
  GetParams();
  const std::string latest_value_year = wizard::LatestValueYear(ADOConnection1);
  if (wizard::AdjustmentsApply(state_.TypeCode(), state_.RegYear(), latest_value_year))
    WebModule1GetMileageAction(Sender, Request, Response, Handled);
  else
    WebModule1TradeRetailAction(Sender, Request, Response, Handled);
}
