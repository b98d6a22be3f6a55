// Dates as day numbers since 30 December 1899, on the Gregorian calendar
// throughout, and their text form for the trace.
#include "lib/date.h"

#include <cmath>
#include <cstdio>
#include <ctime>

namespace {

// Entry 0 is blank so that month numbers 1 to 12 index the table directly.
constexpr const char* month_names[13] = {"",        "January",  "February", "March",  "April",
                                         "May",     "June",     "July",     "August", "September",
                                         "October", "November", "December"};
// The Julian Day Number of day 0.
constexpr std::int32_t day_zero = 2415019;

char text_form[32];

}  // namespace

ft_Date::ft_Date() {
  std::time_t now = std::time(nullptr);
  const std::tm* local = std::localtime(&now);
  // Without a local time the value keeps its default 0, which is 30 December 1899.
  if (local == nullptr) return;
  value = day_number(static_cast<std::int16_t>(local->tm_year + 1900),
                     static_cast<std::int16_t>(local->tm_mon + 1), static_cast<std::int16_t>(local->tm_mday),
                     static_cast<std::int16_t>(local->tm_hour), static_cast<std::int16_t>(local->tm_min),
                     static_cast<std::int16_t>(local->tm_sec));
}

ft_Date::ft_Date(std::int16_t year, std::int16_t month, std::int16_t day, std::int16_t hours,
                 std::int16_t minutes, std::int16_t seconds)
    : value(day_number(year, month, day, hours, minutes, seconds)) {}

// The calendar date becomes a Julian Day Number, day_zero is taken off, and the time is added as a
// fraction of 86400 seconds. 1 January 1900 at midnight gives 2415021 - 2415019 = 2.
double ft_Date::day_number(std::int16_t year, std::int16_t month, std::int16_t day, std::int16_t hours,
                           std::int16_t minutes, std::int16_t seconds) {
  std::int32_t y = year;
  std::int32_t m = month;
  if (y < 1900) y += y >= 70 ? 1900 : 2000;
  if (m > 12) {
    // Month 14 becomes February of the next year. Month 24 adds only one year, and its remainder 0
    // stands for December.
    y += (m - 1) / 12;
    m %= 12;
    if (m == 0) m = 12;
  } else if (m < 1) {
    // Month 0 is December of the year before, and month -12 is December two years before.
    y -= -m / 12 + 1;
    m = m % 12 + 12;
  }
  // January and February count as months 14 and 15 of the preceding year. The leap day then ends
  // the counting year, so the month term needs no leap test.
  std::int32_t yy = m <= 2 ? y - 1 : y;
  std::int32_t mm = m <= 2 ? m + 13 : m + 1;
  std::int32_t days = 1461 * yy / 4 + 153 * mm / 5 + day + 1720997 - yy / 100 + (yy / 100) / 4 - day_zero;
  return days + (hours * 3600.0 + minutes * 60.0 + seconds) / 86400.0;
}

// Undoes day_number in integer steps, dropping the time of day. Day 2 gives b - k = 429 and e =
// 14, hence day 429 - 428 = 1, month 1, year 1900.
void ft_Date::date(int& year, int& month, int& day) const {
  std::int32_t j = static_cast<std::int32_t>(value) + day_zero;
  std::int32_t a = (4 * j - 7468865) / 146097;
  std::int32_t b = j + 1 + a - a / 4 + 1524;
  std::int32_t q = (100 * b - 12210) / 36525;
  std::int32_t k = 365 * q + q / 4;
  std::int32_t e = (b - k) * 10000 / 306001;
  day = b - k - 153 * e / 5;
  month = e - 1 > 12 ? e - 13 : e - 1;
  year = month > 2 ? q - 4716 : q - 4715;
}

// Rounds to the nearest second and carries upwards. The hours may come out as 24, because the day
// is not advanced here; text() handles that case.
void ft_Date::time_of_day(int& hours, int& minutes, int& seconds) const {
  double whole;
  double f = std::modf(value, &whole) * 24;
  hours = minutes = seconds = 0;
  // Whole days and negative fractions both read as midnight.
  if (f <= 0) return;
  double h;
  double m;
  double s = std::modf(std::modf(f, &h) * 60, &m) * 60;
  hours = static_cast<int>(h);
  minutes = static_cast<int>(m);
  // Stored values carry rounding error: 12:00:00 may come back as 11:59:59.9999.
  double s_whole;
  seconds = static_cast<int>(s) + (std::modf(s, &s_whole) >= 0.49999999999 ? 1 : 0);
  if (seconds >= 60) {
    seconds = 0;
    if (++minutes >= 60) {
      minutes = 0;
      ++hours;
    }
  }
}

const char* ft_Date::text() const {
  int year, month, day, hours, minutes, seconds;
  time_of_day(hours, minutes, seconds);
  // Within half a second of the next midnight: that midnight.
  if (hours >= 24) {
    ft_Date(std::floor(value) + 1).date(year, month, day);
    hours = minutes = seconds = 0;
  } else {
    date(year, month, day);
  }
  char abbreviation[4] = "";
  if (month >= 1 && month <= 12) std::snprintf(abbreviation, sizeof abbreviation, "%.3s", month_names[month]);
  if (hours + minutes + seconds != 0) {
    std::snprintf(text_form, sizeof text_form, "%02d-%3s-%04d %02d:%02d:%02d", day, abbreviation, year, hours,
                  minutes, seconds);
  } else {
    std::snprintf(text_form, sizeof text_form, "%02d-%3s-%04d", day, abbreviation, year);
  }
  return text_form;
}

std::ostream& ft_Date::print(std::ostream& os) const { return os << text(); }
