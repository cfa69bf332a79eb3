// The handlers that write nothing themselves: they pick the page that comes
// next and run its handler within the same request.
#include "app/errors.h"
#include "webmodule/TestF.h"

void TWebModule1::WebModule1ActionFormAction(TWebModuleAction& Sender, TWebRequest& Request,
                                             TWebResponse& Response, bool& Handled) {
  GetParams();
  if (!CheckExists(Company)) return;
  if (Company.Disclaimer)
    WebModule1GetDisclaimerAction(Sender, Request, Response, Handled);
  else
    WebModule1GetTypeAction(Sender, Request, Response, Handled);
}

void TWebModule1::WebModule1CheckIfModelAction(TWebModuleAction&, TWebRequest&, TWebResponse&,
                                               bool&) {
  throw DatabaseError("not built yet");
}

void TWebModule1::WebModule1CheckIfAdjustmentsAction(TWebModuleAction&, TWebRequest&,
                                                     TWebResponse&, bool&) {
  throw DatabaseError("not built yet");
}
