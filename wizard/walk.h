// The walk: the wizard's steps in the order a visit meets them, and the
// steps a visit passes by, so that every face goes forward and back the
// same way.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

namespace wizard {

// The steps in their order. A page carries on every choice made before
// it, so the later the step, the more its form carries.
enum class Step : uint8_t {
  Disclaimer = 0,
  VehicleType = 1,
  MakeAndYear = 2,
  Model = 3,
  Variant = 4,
  MileageAndCondition = 5,
  Estimate = 6,
};

// What the steps a visit passes by hang on: the disclaimer where the
// client shows none, the model where the type has none (motorcycles), the
// mileage and condition where adjustments do not apply.
struct Visit {
  bool disclaimer = false;     // the client's walk starts with its disclaimer
  std::string_view type_code;  // the type chosen
  // Whether mileage and condition are asked for the type and year chosen
  // (AdjustmentsApply). Called only by a turn that meets the mileage step:
  // it may have to ask the catalogue, and throws for a year that is no
  // integer.
  std::function<bool()> adjustments;
};

// Whether the visit passes `step` by.
bool Skips(const Visit& visit, Step step);

// The visit's first step: the disclaimer, or the vehicle type.
Step FirstStep(const Visit& visit);
// The step that follows `step` on the visit's walk, and the one before it;
// nothing after the estimate, or before the first step.
std::optional<Step> NextStep(const Visit& visit, Step step);
std::optional<Step> PreviousStep(const Visit& visit, Step step);

}  // namespace wizard
