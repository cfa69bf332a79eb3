// The handlers that write nothing themselves: they pick the page that comes
// next on the visit's walk (wizard/walk.h) and run its handler within the
// same request.
#include "webmodule/TestF.h"
#include "wizard/catalogue.h"
#include "wizard/mileage.h"
#include "wizard/walk.h"

namespace {

using Handler = void (TWebModule1::*)(TWebModuleAction&, TWebRequest&, TWebResponse&, bool&);

// The handler that writes a step's page.
Handler HandlerOf(wizard::Step step) {
  switch (step) {
    case wizard::Step::Disclaimer: return &TWebModule1::WebModule1GetDisclaimerAction;
    case wizard::Step::VehicleType: return &TWebModule1::WebModule1GetTypeAction;
    case wizard::Step::MakeAndYear: return &TWebModule1::WebModule1GetMakeAction;
    case wizard::Step::Model: return &TWebModule1::WebModule1GetModelAction;
    case wizard::Step::Variant: return &TWebModule1::WebModule1GetVariantAction;
    case wizard::Step::MileageAndCondition: return &TWebModule1::WebModule1GetMileageAction;
    case wizard::Step::Estimate: return &TWebModule1::WebModule1TradeRetailAction;
  }
  return &TWebModule1::WebModule1TradeRetailAction;
}

// The visit of the request's client and type. Mileage and condition are
// asked only for younger vehicles that are not motorcycles; the catalogue's
// latest value year is read for every vehicle, motorcycles too.
wizard::Visit ClassicVisit(TWebModule1& module) {
  const RequestState& state = module.State();
  return {state.Company().Disclaimer, state.TypeCode(), [&module, &state] {
            const std::string latest_value_year = wizard::LatestValueYear(module.ADOConnection1);
            return wizard::AdjustmentsApply(state.TypeCode(), state.RegYear(), latest_value_year);
          }};
}

void RunStep(TWebModule1& module, wizard::Step step, TWebModuleAction& Sender, TWebRequest& Request,
             TWebResponse& Response, bool& Handled) {
  (module.*HandlerOf(step))(Sender, Request, Response, Handled);
}

}  // namespace

void TWebModule1::WebModule1ActionFormAction(TWebModuleAction& Sender, TWebRequest& Request,
                                             TWebResponse& Response, bool& Handled) {
  GetParams();
  if (!CheckExists(state_.Company())) return;
  RunStep(*this, wizard::FirstStep(ClassicVisit(*this)), Sender, Request, Response, Handled);
}

// Motorcycles have no models: they go from the make straight to the variants.
void TWebModule1::WebModule1CheckIfModelAction(TWebModuleAction& Sender, TWebRequest& Request,
                                               TWebResponse& Response, bool& Handled) {
  GetParams();
  const wizard::Step next = *wizard::NextStep(ClassicVisit(*this), wizard::Step::MakeAndYear);
  RunStep(*this, next, Sender, Request, Response, Handled);
}

// The vehicles without mileage and condition go straight to the estimate.
void TWebModule1::WebModule1CheckIfAdjustmentsAction(TWebModuleAction& Sender, TWebRequest& Request,
                                                     TWebResponse& Response, bool& Handled) {
  GetParams();
  const wizard::Step next = *wizard::NextStep(ClassicVisit(*this), wizard::Step::Variant);
  RunStep(*this, next, Sender, Request, Response, Handled);
}
