// A calendar date with a time of day, held as days since 30 December 1899.
#pragma once

#include <cstdint>
#include <ostream>

class ft_Date {
 public:
  // The current local date and time, to the second.
  ft_Date();
  explicit ft_Date(double days) : value(days) {}
  // Years below 1900 are two-digit years (70 .. 99 the 1900s, else the 2000s);
  // months outside 1..12 move the year; the day is taken as it is.
  ft_Date(std::int16_t year, std::int16_t month, std::int16_t day, std::int16_t hours = 0,
          std::int16_t minutes = 0, std::int16_t seconds = 0);
  virtual ~ft_Date() = default;

  void date(int& year, int& month, int& day) const;
  void time_of_day(int& hours, int& minutes, int& seconds) const;

  // "21-Dec-1997 17:05:09", or "21-Dec-1997" at midnight, in a buffer that all
  // dates share: the next call overwrites it.
  const char* text() const;
  virtual std::ostream& print(std::ostream& os) const;

  static double day_number(std::int16_t year, std::int16_t month, std::int16_t day, std::int16_t hours,
                           std::int16_t minutes, std::int16_t seconds);

  double value = 0;
};

inline std::ostream& operator<<(std::ostream& os, const ft_Date& d) { return d.print(os); }
