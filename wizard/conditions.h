// The condition grades a vehicle is valued in: how each is asked, shown
// and passed to the valuation, and what each means.
#pragma once

#include <cstddef>
#include <string_view>

namespace wizard {

// The texts are held in the table itself rather than pointed to, so that
// the table costs a process's start nothing (no relocation to apply).
inline constexpr size_t kMostPoints = 9;
inline constexpr size_t kLongestPoint = 112;

struct ConditionGrade {
  int value;         // the value of the radio "rdcondition"
  char word[10];     // as the estimate shows it: "VERY GOOD"
  char code[3];      // as the valuation takes it: "VG"
  char name[10];     // as the grade is offered: "Very good"
  size_t point_count;
  char points[kMostPoints][kLongestPoint];  // what the grade means, point by point

  std::string_view Point(size_t i) const { return points[i]; }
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
