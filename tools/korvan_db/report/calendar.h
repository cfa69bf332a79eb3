// The report's calendar: civil dates as day numbers and back, the period
// a day falls in (its day, ISO week or month), and the dates of a report's
// options, all in UTC.
#pragma once

#include <string>

namespace korvan_db {

enum class Grouping { Day, Week, Month };

// "day", "week" or "month".
const char* GroupingName(Grouping by);

// Days since 1970-01-01 of a date written YYYY-MM-DD, and back.
long DayNumber(const std::string& date);
std::string DateText(long day);

// The period a day falls in: "2026-12-17", week "2026-W51", month "2026-12".
std::string PeriodOf(long day, Grouping by);

// Today's date, UTC, as YYYY-MM-DD; and the first day of the month `back`
// months before `day`'s.
std::string TodayUtc();
std::string MonthStartBefore(const std::string& day, int back);
// Whether `text` is a date written YYYY-MM-DD.
bool IsDate(const std::string& text);

}  // namespace korvan_db
