/*
 * Checks the date formatter against a table of known instants, and the conversions between day
 * numbers and calendar dates against a plain walk through the calendar. The formatter takes
 * seconds from 2001-01-01 UTC, while day numbers count from 1970-01-01. The walk keeps its own
 * year, month and day and tries both directions of the conversion at every step, so it stops at
 * the first date where they disagree.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "core/plist_date.h"

namespace {

// The result is built from the returned size, so no terminator is needed. A refusal becomes a word
// no date can equal, which lets good and bad input share one table.
std::string Format(double seconds) {
  char out[32];
  size_t size = 0;
  if (!FormatPlistDate(seconds, out, size)) return "refused";
  EXPECT_LE(size, sizeof out);
  return std::string(out, size);
}

TEST(FormatPlistDate, RoundsDownAcrossDaysLeapDaysCenturiesAndTheYearsWidth) {
  // A worked case: -26524800 is exactly 307 days before 2001-01-01. The year 2000 has 366 days, so
  // that is 59 days after its January 1, which is February 29.
  const std::pair<double, std::string> cases[] = {
      {0, "2001-01-01T00:00:00Z"},
      {0.999, "2001-01-01T00:00:00Z"},
      {-0.001, "2000-12-31T23:59:59Z"},  // down, not toward zero
      {-1, "2000-12-31T23:59:59Z"},
      {86399, "2001-01-01T23:59:59Z"},
      {86400, "2001-01-02T00:00:00Z"},
      {-978307200, "1970-01-01T00:00:00Z"},
      {-26524800, "2000-02-29T00:00:00Z"},  // a leap year by the 400 rule
      {-26438401, "2000-02-29T23:59:59Z"},
      {-3182284800, "1900-02-28T00:00:00Z"},  // not one by the 100 rule
      {-3182198400, "1900-03-01T00:00:00Z"},
      {99705600, "2004-02-29T00:00:00Z"},
      {3129235200, "2100-03-01T00:00:00Z"},
      {-12649305600, "1600-02-29T00:00:00Z"},
      {1169176448, "2038-01-19T03:14:08Z"},  // past 32-bit time
      {252423993599, "9999-12-31T23:59:59Z"},
      {252423993600, "10000-01-01T00:00:00Z"},
      {-63113904000, "0001-01-01T00:00:00Z"},
      {-63113904001, "0000-12-31T23:59:59Z"},
      {-63140428800, "0000-02-29T00:00:00Z"},  // year 0 is a leap year
      {-63177062400, "-001-01-01T00:00:00Z"},  // as "%04d" writes -1
      {std::nan(""), "refused"},
      {std::numeric_limits<double>::infinity(), "refused"},
      {-std::numeric_limits<double>::infinity(), "refused"},
      {9.0e15, "refused"},
      {-9.0e15, "refused"},
  };
  for (const auto& [seconds, text] : cases)
    EXPECT_EQ(Format(seconds), text) << std::fixed << seconds;
  // The farthest times still named fit the buffer.
  EXPECT_NE(Format(8.99e15), "refused");
  EXPECT_EQ(Format(-8.99e15).front(), '-');
}

TEST(CivilDays, EveryDayOfTwoMillenniaAgreesWithADayByDayWalk) {
  // Holds for negative years too, since a remainder is compared only with zero: -100 is divisible
  // by 4 and by 100 but not by 400, so it is no leap year.
  auto leap = [](int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; };
  auto days_in = [&](int64_t y, int m) {
    static const int lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && leap(y) ? 29 : lengths[m - 1];
  };
  // A failed ASSERT returns only from this lambda, so both loops ask HasFatalFailure after each
  // call to end the test itself.
  auto check = [](int64_t days, int64_t y, int m, int d) {
    int64_t year;
    int month, day;
    CivilFromDays(days, year, month, day);
    ASSERT_TRUE(year == y && month == m && day == d) << days << ": " << year << "-" << month << "-"
                                                     << day << " not " << y << "-" << m << "-" << d;
    ASSERT_EQ(DaysFromCivil(y, m, d), days) << y << "-" << m << "-" << d;
  };
  // Forward from 1970-01-01 to 2400, back from it to 800 years before year 0.
  int64_t y = 1970, days = 0;
  int m = 1, d = 1;
  while (y < 2401) {
    check(days, y, m, d);
    if (HasFatalFailure()) return;
    ++days;
    // The month's length is looked up before the month moves on, so December 32 becomes month 13
    // day 1, and the next line turns that into January of the following year.
    if (++d > days_in(y, m)) d = 1, ++m;
    if (m > 12) m = 1, ++y;
  }
  y = 1969, m = 12, d = 31, days = -1;
  while (y > -800) {
    check(days, y, m, d);
    if (HasFatalFailure()) return;
    --days;
    if (--d == 0) {
      // The month steps back before its length is read: from 2000-03-01 the day falls to 0, the
      // month to 2, and the day becomes 29.
      if (--m == 0) m = 12, --y;
      d = days_in(y, m);
    }
  }
  // The walk uses its own leap rule, so IsLeapYear is tried separately here.
  for (const auto& [year, is_leap] : {std::pair<int64_t, bool>{1900, false},
                                      {2000, true},
                                      {2004, true},
                                      {2023, false},
                                      {2100, false},
                                      {0, true},
                                      {-4, true},
                                      {-100, false},
                                      {-400, true},
                                      {-1, false}})
    EXPECT_EQ(IsLeapYear(year), is_leap) << year;
}

}  // namespace
