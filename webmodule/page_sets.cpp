// Which page set writes a client's pages: the classic handlers write their
// own unless the client's row asks for the accessible set, which the
// program lent the module.
#include "webmodule/TestF.h"

bool TWebModule1::ServeAccessiblePage(const TWebRequest& request) {
  if (state_.Company().Pages != wizard::PageSet::Accessible) return false;
  switch (state_.Stage()) {
    case WizardStage::Disclaimer: accessible_pages_.disclaimer(*this, request); break;
    case WizardStage::VehicleType: accessible_pages_.vehicle_type(*this, request); break;
    case WizardStage::MakeAndYear: accessible_pages_.make_and_year(*this, request); break;
    case WizardStage::Model: accessible_pages_.model(*this, request); break;
    case WizardStage::Variant: accessible_pages_.variant(*this, request); break;
    case WizardStage::MileageAndCondition: accessible_pages_.mileage_and_condition(*this, request); break;
    case WizardStage::Estimate: (offer_posted_ ? accessible_pages_.offer : accessible_pages_.estimate)(*this, request); break;
  }
  return true;
}
