// Which page set writes a client's pages: the classic handlers write their
// own unless the client's row asks for the accessible set.
#include "accessible/pages.h"
#include "webmodule/TestF.h"

bool TWebModule1::ServeAccessiblePage(const TWebRequest& request) {
  if (state_.Company().Pages != wizard::PageSet::Accessible) return false;
  switch (state_.Stage()) {
    case WizardStage::Disclaimer: accessible::DisclaimerPage(*this, request); break;
    case WizardStage::VehicleType: accessible::VehicleTypePage(*this, request); break;
    case WizardStage::MakeAndYear: accessible::MakeAndYearPage(*this, request); break;
    case WizardStage::Model: accessible::ModelPage(*this, request); break;
    case WizardStage::Variant: accessible::VariantPage(*this, request); break;
    case WizardStage::MileageAndCondition: accessible::MileageAndConditionPage(*this, request); break;
    case WizardStage::Estimate: accessible::EstimatePage(*this, request); break;
  }
  return true;
}
