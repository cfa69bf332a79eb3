// A page set other than the classic one, which a client's row may choose:
// a writer for the page of every stage, on the module's public writing
// calls. The program hands the set to the module (app/cgi_application.cpp),
// so that the module needs none of the set's headers.
#pragma once

#include "web/cgi_request.h"

class TWebModule1;

struct PageSetPages {
  using Writer = void (*)(TWebModule1& page, const TWebRequest& request);
  Writer disclaimer;
  Writer vehicle_type;
  Writer make_and_year;
  Writer model;
  Writer variant;
  Writer mileage_and_condition;
  Writer estimate;
  // The answer to the estimate's offer form (the action /Offer).
  Writer offer;
};
