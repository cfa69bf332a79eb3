#include "wizard/walk.h"

#include "wizard/vehicle_types.h"

namespace wizard {

namespace {

constexpr int kLastStep = static_cast<int>(Step::Estimate);

}  // namespace

bool Skips(const Visit& visit, Step step) {
  switch (step) {
    case Step::Disclaimer: return !visit.disclaimer;
    case Step::Model: return !TypeHasModels(visit.type_code);
    case Step::MileageAndCondition: return !visit.adjustments();
    default: return false;
  }
}

Step FirstStep(const Visit& visit) { return Skips(visit, Step::Disclaimer) ? Step::VehicleType : Step::Disclaimer; }

std::optional<Step> NextStep(const Visit& visit, Step step) {
  for (int next = static_cast<int>(step) + 1; next <= kLastStep; ++next)
    if (!Skips(visit, static_cast<Step>(next))) return static_cast<Step>(next);
  return std::nullopt;
}

std::optional<Step> PreviousStep(const Visit& visit, Step step) {
  for (int before = static_cast<int>(step) - 1; before >= 0; --before)
    if (!Skips(visit, static_cast<Step>(before))) return static_cast<Step>(before);
  return std::nullopt;
}

}  // namespace wizard
