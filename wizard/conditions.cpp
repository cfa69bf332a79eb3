#include "wizard/conditions.h"

namespace wizard {

// The texts are kept as visitors and partners have always read them, slips
// and all.
const ConditionGrade kConditionGrades[4] = {
    {1, "POOR", "PO", "Poor", 9, {
         "Bodywork has visible dents and rust, repairs are necessary.",
         "1 or more tyres need replacing or 1 or more tyres are retreads.",
         "Windscreen has visible cracks and chips.",
         "Exhaust needs some repair or replacement.",
         "Vehicle has audible noise, vibration, an oil leak or exhuast smoke from tranmission or engine.",
         "Brakes in need of repair.",
         "Upholstery needs repair, dashboard is cracked.",
         "Vehicle has no service history.",
         "Shocks need replacing and / or there is detectable steering play with the suspension and steering.",
     }},
    {2, "AVERAGE", "AV", "Average", 9, {
         "Bodywork has minor flaws / dents, no rust, vehicle has minor body repair history.",
         "Tyres OK but will need to be replaced shortly.",
         "Windscreen has small scratches only, out of the line of sight.",
         "Exhaust needs minor repairs or has had repairs recently.",
         "Vehicle has audible noise or vibration in the transmission and engine.",
         "Brakes need minor attention or repair.",
         "Upholstery has no tears or visible stains. There are no floor mats.",
         "Vehicle has irregular service history.",
         "Suspension and steering require minor adjustment as well as alignment.",
     }},
    {3, "GOOD", "GO", "Good", 8, {
         "All the tyres have more then 50% tread.",
         "Windscreen has small scratches only, out of the line of sight.",
         "Exhaust has no leaks and the entire system is in good condition.",
         "Idling is smooth and there is no detectable problem with the transmission and engine.",
         "Brakes and handbrake need minor adjustment only.",
         "Upholstery is good, requiring only valet.",
         "Vehicle has regular service history.",
         "Suspension and steering have no detectable problems.",
     }},
    {4, "VERY GOOD", "VG", "Very good", 8, {
         "All five tyres are virtually new.",
         "Windscreen has no visible chips or scratches.",
         "Exhaust has recently been replaced or is new.",
         "Vehicle has no noise, vibration or judder in the transmission or engine.",
         "Brakes and handbrake are fully functional, no attention is required.",
         "Upholstery requires no attention and has fitted mats.",
         "Vehicle has full service history with approved agent.",
         "Suspention and steering have no detectable problems.",
     }},
};

const ConditionGrade* GradeOfValue(int value) {
  for (const ConditionGrade& grade : kConditionGrades)
    if (grade.value == value) return &grade;
  return nullptr;
}

const ConditionGrade* GradeOfCode(std::string_view code) {
  for (const ConditionGrade& grade : kConditionGrades)
    if (code == grade.code) return &grade;
  return nullptr;
}

}  // namespace wizard
