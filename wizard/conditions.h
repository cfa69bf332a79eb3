// The condition grades a vehicle is valued in: how each is asked, shown
// and passed to the valuation, and what each means.
#pragma once

#include <cstddef>
#include <string_view>

namespace wizard {

// A fixed list of texts, walked with a range-for.
struct TextList {
  const char* const* first;
  size_t count;
  const char* const* begin() const { return first; }
  const char* const* end() const { return first + count; }
  size_t size() const { return count; }
};

struct ConditionGrade {
  int value;         // the value of the radio "rdcondition"
  const char* word;  // as the estimate shows it: "VERY GOOD"
  const char* code;  // as the valuation takes it: "VG"
  const char* name;  // as the grade is offered: "Very good"
  TextList points;   // what the grade means, point by point
};

// The four grades, from the worst.
extern const ConditionGrade kConditionGrades[4];

// The grade offered as chosen before the visitor picks one.
inline constexpr int kPreselectedGrade = 3;
// The condition code a vehicle is valued in when condition is not asked.
inline constexpr char kUnaskedConditionCode[] = "VG";

// The grade of a radio value, or of a code; null for none.
const ConditionGrade* GradeOfValue(int value);
const ConditionGrade* GradeOfCode(std::string_view code);

}  // namespace wizard
