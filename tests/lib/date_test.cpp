/*
 * Checks the conversion between calendar fields and ft_Date::value, whose whole part counts days
 * and whose fraction is the time of day. Tables fix known dates and odd inputs, while two loops
 * run through long ranges of days and seconds and convert each one there and back. text() hands
 * out one shared buffer, so a result has to be used before the next call.
 */
#include "lib/date.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <sstream>
#include <string>

TEST(ftDate, KnownDays) {
  struct Case {
    std::int16_t y, m, d, h, n, s;
    double value;
    const char* text;
  };
  // Day 2 is 1 January 1900. A time is its seconds over 86400: 17:05:09 is 61200 + 300 + 9 =
  // 61509. The text leaves the time out at midnight. Short years get a century: 70 becomes 1970,
  // 69 becomes 2069, and 1899 becomes 1899 + 1900 = 3799.
  const Case cases[] = {
      {1899, 12, 30, 0, 0, 0, 693961, "30-Dec-3799"},  // 1899 counts as a two-digit year
      {1900, 1, 1, 0, 0, 0, 2, "01-Jan-1900"},
      {1997, 12, 21, 17, 5, 9, 35785 + 61509 / 86400.0, "21-Dec-1997 17:05:09"},
      {1997, 12, 21, 0, 0, 0, 35785, "21-Dec-1997"},
      {1997, 12, 21, 12, 0, 0, 35785.5, "21-Dec-1997 12:00:00"},
      {2000, 2, 29, 23, 59, 59, 36585 + 86399 / 86400.0, "29-Feb-2000 23:59:59"},
      {2024, 3, 1, 0, 0, 1, 45352 + 1 / 86400.0, "01-Mar-2024 00:00:01"},
      {70, 1, 1, 0, 0, 0, 25569, "01-Jan-1970"},
      {69, 1, 1, 0, 0, 0, 61729, "01-Jan-2069"},
  };
  for (const Case& c : cases) {
    ft_Date d(c.y, c.m, c.d, c.h, c.n, c.s);
    EXPECT_DOUBLE_EQ(d.value, c.value) << c.text;
    EXPECT_STREQ(d.text(), c.text);
  }
}

TEST(ftDate, MonthsOutsideTheYearMoveTheYear) {
  struct Case {
    std::int16_t y, m, d;
    const char* text;
  };
  // Month 0 is December of the year before, so -12 is twelve months earlier still, December 1995.
  // Day 0 is the last day of the previous month.
  const Case cases[] = {
      {1997, 0, 15, "15-Dec-1996"}, {1997, 13, 15, "15-Jan-1998"}, {1997, 24, 1, "01-Dec-1998"},
      {1997, 25, 1, "01-Jan-1999"}, {1997, -1, 1, "01-Nov-1996"},  {1997, -12, 1, "01-Dec-1995"},
      {1997, 3, 0, "28-Feb-1997"},  {1997, 1, 32, "01-Feb-1997"},
  };
  for (const Case& c : cases) EXPECT_STREQ(ft_Date(c.y, c.m, c.d).text(), c.text);
}

TEST(ftDate, DayNumbersRoundTrip) {
  // Every day from 1900 to the end of 2199 comes back as itself, the
  // centuries with and without a leap day included.
  double first = ft_Date(1900, 1, 1).value;
  double last = ft_Date(2199, 12, 31).value;
  // The day before the first one, so that the successor check also holds on the first pass, across
  // the turn of the year.
  int py = 1899, pm = 12, pd = 31;
  for (double v = first; v <= last; ++v) {
    int y, m, d;
    ft_Date(v).date(y, m, d);
    ASSERT_DOUBLE_EQ(
        ft_Date(static_cast<std::int16_t>(y), static_cast<std::int16_t>(m), static_cast<std::int16_t>(d))
            .value,
        v)
        << y << '-' << m << '-' << d;
    // Each day follows the one before it on the calendar.
    bool next_in_month = y == py && m == pm && d == pd + 1;
    bool next_month = d == 1 && ((y == py && m == pm + 1) || (y == py + 1 && m == 1 && pm == 12));
    ASSERT_TRUE(next_in_month || next_month) << y << '-' << m << '-' << d;
    py = y, pm = m, pd = d;
  }
  // The 29th of February only in leap years: 1900 and 2100 have none.
  EXPECT_STREQ(ft_Date(1900, 2, 29).text(), "01-Mar-1900");
  EXPECT_STREQ(ft_Date(2100, 2, 29).text(), "01-Mar-2100");
  EXPECT_STREQ(ft_Date(2000, 2, 29).text(), "29-Feb-2000");
  EXPECT_EQ(py * 10000 + pm * 100 + pd, 21991231);
}

TEST(ftDate, EveryWholeSecondOfADayRoundTrips) {
  struct Day {
    std::int16_t y, m, d;
  };
  for (Day day : {Day{1900, 1, 1}, Day{1997, 12, 21}, Day{2024, 3, 1}}) {
    for (int t = 0; t < 86400; ++t) {
      auto h = static_cast<std::int16_t>(t / 3600), n = static_cast<std::int16_t>(t / 60 % 60),
           s = static_cast<std::int16_t>(t % 60);
      ft_Date d(day.y, day.m, day.d, h, n, s);
      int hh, nn, ss;
      d.time_of_day(hh, nn, ss);
      ASSERT_EQ(hh * 3600 + nn * 60 + ss, t) << day.y;
      // The sum above cannot tell 0:59:60 from 1:00:00, so seconds and minutes need limits of
      // their own.
      ASSERT_LT(ss, 60);
      ASSERT_LT(nn, 60);
    }
  }
}

TEST(ftDate, NearlyMidnightIsWrittenAsTheNextDay) {
  // 86399.7 seconds round up to 86400, which must carry into the day instead of printing 24:00:00.
  ft_Date d(35785 + 86399.7 / 86400);
  EXPECT_STREQ(d.text(), "22-Dec-1997");
}

TEST(ftDate, TextBufferIsShared) {
  ft_Date a(2), b(35785);
  const char* first = a.text();
  const char* second = b.text();
  EXPECT_EQ(first, second);
  EXPECT_STREQ(first, "21-Dec-1997");
  std::ostringstream os;
  os << a;
  EXPECT_EQ(os.str(), "01-Jan-1900");
}

TEST(ftDate, NowIsTheLocalTimeToTheSecond) {
  std::time_t before = std::time(nullptr);
  ft_Date now;
  std::time_t after = std::time(nullptr);
  // Copied at once because localtime returns a pointer to storage that later calls may overwrite.
  std::tm local = *std::localtime(&before);
  ft_Date expected(static_cast<std::int16_t>(local.tm_year + 1900),
                   static_cast<std::int16_t>(local.tm_mon + 1), static_cast<std::int16_t>(local.tm_mday),
                   static_cast<std::int16_t>(local.tm_hour), static_cast<std::int16_t>(local.tm_min),
                   static_cast<std::int16_t>(local.tm_sec));
  // The clock was read on both sides of the constructor, so now must lie between the two readings,
  // even if a second ticks over.
  EXPECT_GE(now.value, expected.value - 1e-9);
  EXPECT_LE(now.value, expected.value + double(after - before) / 86400 + 1e-9);
  // Whole seconds only.
  double seconds = (now.value - std::floor(now.value)) * 86400;
  EXPECT_NEAR(seconds, std::round(seconds), 1e-4);
}
