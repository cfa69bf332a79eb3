#include "tools/korvan_db/report/calendar.h"

#include "tools/korvan_db/utc_clock.h"

#include <cctype>
#include <cstdio>

namespace korvan_db {

namespace {

// Days since 1970-01-01 of a civil date, and back (proleptic Gregorian).
long DaysFromCivil(int y, int m, int d) {
  y -= m <= 2;
  const long era = (y >= 0 ? y : y - 399) / 400;
  const long yoe = y - era * 400;
  const long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

struct Civil {
  int y, m, d;
};

Civil CivilFromDays(long z) {
  z += 719468;
  const long era = (z >= 0 ? z : z - 146096) / 146097;
  const long doe = z - era * 146097;
  const long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const long mp = (5 * doy + 2) / 153;
  const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  return {static_cast<int>(yoe + era * 400 + (m <= 2)), m, d};
}

}  // namespace

long DayNumber(const std::string& date) {
  return DaysFromCivil(std::stoi(date.substr(0, 4)), std::stoi(date.substr(5, 2)), std::stoi(date.substr(8, 2)));
}

std::string DateText(long day) {
  Civil c = CivilFromDays(day);
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", c.y, c.m, c.d);
  return text;
}

// The period a day falls in: the day itself, its ISO week, or its month.
std::string PeriodOf(long day, Grouping by) {
  if (by == Grouping::Day) return DateText(day);
  if (by == Grouping::Month) return DateText(day).substr(0, 7);
  const long weekday = ((day % 7) + 7 + 3) % 7;  // Monday 0; 1970-01-01 was a Thursday
  const long thursday = day - weekday + 3;
  const int year = CivilFromDays(thursday).y;
  const long week = (thursday - DaysFromCivil(year, 1, 1)) / 7 + 1;
  char text[32];
  std::snprintf(text, sizeof text, "%04d-W%02ld", year, week);
  return text;
}

const char* GroupingName(Grouping by) {
  return by == Grouping::Day ? "day" : by == Grouping::Week ? "week" : "month";
}

std::string TodayUtc() { return UtcNow("%Y-%m-%d"); }

std::string MonthStartBefore(const std::string& day, int back) {
  int months = std::stoi(day.substr(0, 4)) * 12 + std::stoi(day.substr(5, 2)) - 1 - back;
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-01", months / 12, months % 12 + 1);
  return text;
}

bool IsDate(const std::string& text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
  for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
  const int m = std::stoi(text.substr(5, 2)), d = std::stoi(text.substr(8, 2));
  if (m < 1 || m > 12 || d < 1) return false;
  return DateText(DayNumber(text)) == text;  // no 31 April
}

}  // namespace korvan_db
