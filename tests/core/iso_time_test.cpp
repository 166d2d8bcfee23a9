#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "core/iso_time.h"
#include "core/plist_date.h"

namespace {

int64_t Utc(int64_t year, int month, int day, int hour = 0, int minute = 0, int second = 0,
            int64_t micros = 0) {
  return (DaysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second) *
             kMicrosPerSecond +
         micros;
}

// A zone given by its changes: the offset before the first, and each change's instant (UTC
// seconds) with the offset from then on.
class ChangingZone : public ZoneRules {
 public:
  ChangingZone(int32_t first, std::vector<std::pair<int64_t, int32_t>> changes)
      : m_first(first), m_changes(std::move(changes)) {}
  bool UtcOffsetAt(int64_t t, int32_t& offset) const override {
    offset = m_first;
    for (const auto& change : m_changes)
      if (t >= change.first) offset = change.second;
    return true;
  }

 private:
  int32_t m_first;
  std::vector<std::pair<int64_t, int32_t>> m_changes;
};

int64_t Seconds(int64_t micros) { return micros / kMicrosPerSecond; }

// Central Europe in 2024: summer time from 31 March 01:00 UTC (02:00 becomes 03:00) to
// 27 October 01:00 UTC (03:00 becomes 02:00).
const ChangingZone kBerlin(3600, {{Seconds(Utc(2024, 3, 31, 1)), 7200},
                                  {Seconds(Utc(2024, 10, 27, 1)), 3600}});
// New York in 2024, west of UTC.
const ChangingZone kNewYork(-18000, {{Seconds(Utc(2024, 3, 10, 7)), -14400},
                                     {Seconds(Utc(2024, 11, 3, 6)), -18000}});
// Clocks that skip midnight (00:00 becomes 01:00 on 4 November 2018) and that repeat it
// (01:00 becomes 00:00 on 3 November 2024).
const ChangingZone kSkipsMidnight(-10800, {{Seconds(Utc(2018, 11, 4, 3)), -7200}});
const ChangingZone kRepeatsMidnight(-14400, {{Seconds(Utc(2024, 11, 3, 5)), -18000}});

IsoTime Parsed(const std::string& text) {
  IsoTime time;
  std::string error;
  EXPECT_TRUE(ParseIsoTime(text, time, error)) << text << ": " << error;
  return time;
}

TEST(IsoTimeTest, ReadsDatesAndTimesAsWritten) {
  const struct {
    const char* text;
    int64_t wall;
    bool date_only, has_zone;
    int32_t offset;
    bool beyond;
  } cases[] = {
      {"2024-03-03", Utc(2024, 3, 3), true, false, 0, false},
      {" 2024-02-29 ", Utc(2024, 2, 29), true, false, 0, false},
      {"2000-02-29", Utc(2000, 2, 29), true, false, 0, false},
      {"0000-01-01", Utc(0, 1, 1), true, false, 0, false},
      {"9999-12-31T23:59:59.999999", Utc(9999, 12, 31, 23, 59, 59, 999999), false, false, 0, false},
      {"2024-03-03T20:14", Utc(2024, 3, 3, 20, 14), false, false, 0, false},
      {"2024-03-03t20:14:05", Utc(2024, 3, 3, 20, 14, 5), false, false, 0, false},
      {"2024-03-03 20:14:05.5", Utc(2024, 3, 3, 20, 14, 5, 500000), false, false, 0, false},
      {"2024-03-03T20:14:05,123456", Utc(2024, 3, 3, 20, 14, 5, 123456), false, false, 0, false},
      {"2024-03-03T20:14:05.1234567", Utc(2024, 3, 3, 20, 14, 5, 123456), false, false, 0, true},
      {"2024-03-03T20:14:05.123456000", Utc(2024, 3, 3, 20, 14, 5, 123456), false, false, 0, false},
      {"2024-03-03T00:00:00.0000001", Utc(2024, 3, 3), false, false, 0, true},
      {"2024-03-03T20:14Z", Utc(2024, 3, 3, 20, 14), false, true, 0, false},
      {"2024-03-03T20:14:05z", Utc(2024, 3, 3, 20, 14, 5), false, true, 0, false},
      {"2024-03-03T20:14+02:00", Utc(2024, 3, 3, 20, 14), false, true, 7200, false},
      {"2024-03-03T20:14-0530", Utc(2024, 3, 3, 20, 14), false, true, -19800, false},
      {"2024-03-03T20:14+14:00", Utc(2024, 3, 3, 20, 14), false, true, 50400, false},
      {"2024-03-03T20:14-14", Utc(2024, 3, 3, 20, 14), false, true, -50400, false},
      {"2024-03-03T20:14:05.25-00:00", Utc(2024, 3, 3, 20, 14, 5, 250000), false, true, 0, false},
      {"2024-03-03T20:14+23:59", Utc(2024, 3, 3, 20, 14), false, true, 86340, false},
  };
  for (const auto& c : cases) {
    const IsoTime time = Parsed(c.text);
    EXPECT_EQ(time.wall_micros, c.wall) << c.text;
    EXPECT_EQ(time.date_only, c.date_only) << c.text;
    EXPECT_EQ(time.has_zone, c.has_zone) << c.text;
    EXPECT_EQ(time.offset_seconds, c.offset) << c.text;
    EXPECT_EQ(time.beyond_micros, c.beyond) << c.text;
  }
}

TEST(IsoTimeTest, RefusesWhatNamesNoRealTimeAndSaysWhy) {
  const struct {
    const char* text;
    const char* why;
  } cases[] = {
      {"2024-02-30", "no such day"},
      {"2023-02-29", "no such day"},
      {"1900-02-29", "no such day"},
      {"2024-04-31", "no such day"},
      {"2024-13-01", "no such day"},
      {"2024-00-10", "no such day"},
      {"2024-01-00", "no such day"},
      {"2024-01-01T24:00", "hour 24"},
      {"2024-01-01T25:00", "no such time"},
      {"2024-01-01T23:60", "no such time"},
      {"2024-01-01T23:59:60", "leap second"},
      {"2024-01-01T23:59:61", "no such time"},
      {"2024-01-01T10:00+24:00", "up to 23:59"},
      {"2024-01-01T10:00+05:60", "up to 23:59"},
      {"2024-01-01Z", "a date alone"},
      {"2024-01-01+02:00", "a date alone"},
      {"", "not an ISO 8601"},
      {"2024-1-01", "not an ISO 8601"},
      {"24-01-01", "not an ISO 8601"},
      {"2024/01/01", "not an ISO 8601"},
      {"2024-01-01T", "not an ISO 8601"},
      {"2024-01-01T10", "not an ISO 8601"},
      {"2024-01-01T10:0", "not an ISO 8601"},
      {"2024-01-01T10:00:0", "not an ISO 8601"},
      {"2024-01-01T10:00:00.", "not an ISO 8601"},
      {"2024-01-01T10:00Zjunk", "not an ISO 8601"},
      {"2024-01-01T10:00+5", "not an ISO 8601"},
      {"2024-01-01T10:00+05:", "not an ISO 8601"},
      {"2024-01-01T10:00+05:00:00", "not an ISO 8601"},
      {"2024-01-01x", "not an ISO 8601"},
      {"2024-01-01  10:00", "not an ISO 8601"},
      {"１２３４-01-01", "not an ISO 8601"},
  };
  for (const auto& c : cases) {
    IsoTime time;
    std::string error;
    EXPECT_FALSE(ParseIsoTime(c.text, time, error)) << c.text;
    EXPECT_NE(error.find(c.why), std::string::npos) << c.text << " gave: " << error;
    EXPECT_NE(error.find(c.text), std::string::npos) << "the message quotes the value: " << error;
  }
}

// A local time through each kind of zone: ordinary hours, the hour skipped in spring, the hour
// repeated in autumn, and a value whose own offset overrides the zone.
TEST(IsoTimeTest, PlacesLocalTimesInZonesWithSummerTime) {
  const struct {
    const ZoneRules* zone;
    const char* text;
    int64_t instant;  // the earlier where it occurs twice, the change where skipped
    int64_t start;    // RangeStart
    int64_t end;      // RangeEnd
  } cases[] = {
      {&UtcZone(), "2024-03-03T20:14:05.123456", Utc(2024, 3, 3, 20, 14, 5, 123456),
       Utc(2024, 3, 3, 20, 14, 5, 123456), Utc(2024, 3, 3, 20, 14, 5, 123457)},
      {&kBerlin, "2024-01-15T12:00", Utc(2024, 1, 15, 11), Utc(2024, 1, 15, 11),
       Utc(2024, 1, 15, 11, 0, 0, 1)},
      {&kBerlin, "2024-07-15T12:00", Utc(2024, 7, 15, 10), Utc(2024, 7, 15, 10),
       Utc(2024, 7, 15, 10, 0, 0, 1)},
      {&kBerlin, "2024-03-31T01:59:59.999999", Utc(2024, 3, 31, 0, 59, 59, 999999),
       Utc(2024, 3, 31, 0, 59, 59, 999999), Utc(2024, 3, 31, 1)},
      // Skipped: 02:00 to 02:59:59 do not occur; each names the change, 01:00 UTC.
      {&kBerlin, "2024-03-31T02:00", Utc(2024, 3, 31, 1), Utc(2024, 3, 31, 1), Utc(2024, 3, 31, 1)},
      {&kBerlin, "2024-03-31T02:30:00.5", Utc(2024, 3, 31, 1), Utc(2024, 3, 31, 1),
       Utc(2024, 3, 31, 1)},
      {&kBerlin, "2024-03-31T03:00", Utc(2024, 3, 31, 1), Utc(2024, 3, 31, 1),
       Utc(2024, 3, 31, 1, 0, 0, 1)},
      // Repeated: 02:30 is first at 00:30 UTC, then at 01:30 UTC.
      {&kBerlin, "2024-10-27T02:30", Utc(2024, 10, 27, 0, 30), Utc(2024, 10, 27, 0, 30),
       Utc(2024, 10, 27, 1, 30, 0, 1)},
      {&kBerlin, "2024-10-27T03:00", Utc(2024, 10, 27, 2), Utc(2024, 10, 27, 2),
       Utc(2024, 10, 27, 2, 0, 0, 1)},
      {&kNewYork, "2024-03-10T02:30", Utc(2024, 3, 10, 7), Utc(2024, 3, 10, 7),
       Utc(2024, 3, 10, 7)},
      {&kNewYork, "2024-11-03T01:30", Utc(2024, 11, 3, 5, 30), Utc(2024, 11, 3, 5, 30),
       Utc(2024, 11, 3, 6, 30, 0, 1)},
      // Digits past the microsecond: from the next microsecond on, up to this one.
      {&kBerlin, "2024-01-15T12:00:00.0000001", Utc(2024, 1, 15, 11), Utc(2024, 1, 15, 11, 0, 0, 1),
       Utc(2024, 1, 15, 11, 0, 0, 1)},
      // The value's own offset wins over the zone.
      {&kBerlin, "2024-03-31T02:30+05:00", Utc(2024, 3, 30, 21, 30), Utc(2024, 3, 30, 21, 30),
       Utc(2024, 3, 30, 21, 30, 0, 1)},
      {&kNewYork, "2024-03-03T20:14Z", Utc(2024, 3, 3, 20, 14), Utc(2024, 3, 3, 20, 14),
       Utc(2024, 3, 3, 20, 14, 0, 1)},
      {&kBerlin, "2024-03-03T00:00+14:00", Utc(2024, 3, 2, 10), Utc(2024, 3, 2, 10),
       Utc(2024, 3, 2, 10, 0, 0, 1)},
      {&kBerlin, "2024-03-03T00:00-14:00", Utc(2024, 3, 3, 14), Utc(2024, 3, 3, 14),
       Utc(2024, 3, 3, 14, 0, 0, 1)},
  };
  for (const auto& c : cases) {
    const IsoTime time = Parsed(c.text);
    int64_t instant = 0, start = 0, end = 0;
    ASSERT_TRUE(IsoTimeToMicros(time, *c.zone, instant)) << c.text;
    ASSERT_TRUE(RangeStart(time, *c.zone, start)) << c.text;
    ASSERT_TRUE(RangeEnd(time, *c.zone, end)) << c.text;
    EXPECT_EQ(FormatIsoUtcMicros(instant), FormatIsoUtcMicros(c.instant)) << c.text;
    EXPECT_EQ(FormatIsoUtcMicros(start), FormatIsoUtcMicros(c.start)) << c.text;
    EXPECT_EQ(FormatIsoUtcMicros(end), FormatIsoUtcMicros(c.end)) << c.text;
  }
}

// A date from its first instant to the next day's first: 23 or 25 hours on the days the clocks
// change, whatever hour they change at.
TEST(IsoTimeTest, ADateRangeHoldsTheWholeLocalDay) {
  const struct {
    const ZoneRules* zone;
    const char* date;
    int64_t start, end;
  } cases[] = {
      {&UtcZone(), "2024-02-29", Utc(2024, 2, 29), Utc(2024, 3, 1)},
      {&UtcZone(), "2023-12-31", Utc(2023, 12, 31), Utc(2024, 1, 1)},
      {&kBerlin, "2024-01-15", Utc(2024, 1, 14, 23), Utc(2024, 1, 15, 23)},
      {&kBerlin, "2024-03-31", Utc(2024, 3, 30, 23), Utc(2024, 3, 31, 22)},
      {&kBerlin, "2024-10-27", Utc(2024, 10, 26, 22), Utc(2024, 10, 27, 23)},
      {&kNewYork, "2024-03-10", Utc(2024, 3, 10, 5), Utc(2024, 3, 11, 4)},
      {&kNewYork, "2024-11-03", Utc(2024, 11, 3, 4), Utc(2024, 11, 4, 5)},
      // Midnight skipped: the day begins at the change (01:00 local); the day before ends there.
      {&kSkipsMidnight, "2018-11-04", Utc(2018, 11, 4, 3), Utc(2018, 11, 5, 2)},
      {&kSkipsMidnight, "2018-11-03", Utc(2018, 11, 3, 3), Utc(2018, 11, 4, 3)},
      // Midnight repeated: the day begins at its first midnight.
      {&kRepeatsMidnight, "2024-11-03", Utc(2024, 11, 3, 4), Utc(2024, 11, 4, 5)},
      {&kRepeatsMidnight, "2024-11-02", Utc(2024, 11, 2, 4), Utc(2024, 11, 3, 4)},
  };
  for (const auto& c : cases) {
    const IsoTime date = Parsed(c.date);
    int64_t start = 0, end = 0;
    ASSERT_TRUE(RangeStart(date, *c.zone, start));
    ASSERT_TRUE(RangeEnd(date, *c.zone, end));
    EXPECT_EQ(FormatIsoUtcMicros(start), FormatIsoUtcMicros(c.start)) << c.date;
    EXPECT_EQ(FormatIsoUtcMicros(end), FormatIsoUtcMicros(c.end)) << c.date;
  }
  IsoTime picked;
  ASSERT_TRUE(MakeIsoDate(2024, 3, 31, picked));
  EXPECT_TRUE(picked.date_only);
  EXPECT_EQ(picked.wall_micros, Parsed("2024-03-31").wall_micros);
  EXPECT_FALSE(MakeIsoDate(2023, 2, 29, picked));
  EXPECT_FALSE(MakeIsoDate(2024, 13, 1, picked));
}

#ifdef _WIN32
// Run with TZ=UTC, which Wine's zone follows: the Windows calls give 0 inside their range, and
// the ends of the range stand for the times beyond it.
TEST(IsoTimeTest, TheSystemsLocalZoneGivesItsOffsets) {
  for (const int64_t t : {Utc(1960, 7, 1), Utc(1970, 1, 1), Utc(2024, 3, 31, 1), Utc(3500, 1, 1)}) {
    int32_t offset = -1;
    ASSERT_TRUE(LocalZone().UtcOffsetAt(Seconds(t), offset)) << FormatIsoUtcMicros(t);
    EXPECT_EQ(offset, 0) << FormatIsoUtcMicros(t);
  }
  int64_t start = 0;
  ASSERT_TRUE(RangeStart(Parsed("2024-03-31"), LocalZone(), start));
  EXPECT_EQ(start, Utc(2024, 3, 31));
}
#else
// The system's zone, set by TZ as a rule of its own (no zone files needed), agrees with the
// rules written out above around both changes; before 1970 the offset of 1970 stands.
TEST(IsoTimeTest, TheSystemsLocalZoneGivesItsOffsets) {
  const char* saved = std::getenv("TZ");
  const std::string before = saved ? saved : "";
  setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
  tzset();
  for (const int64_t t : {Utc(2024, 1, 15), Utc(2024, 3, 31, 0, 59, 59), Utc(2024, 3, 31, 1),
                          Utc(2024, 7, 1), Utc(2024, 10, 27, 0, 59, 59), Utc(2024, 10, 27, 1)}) {
    int32_t system = 0, written = 0;
    ASSERT_TRUE(LocalZone().UtcOffsetAt(Seconds(t), system));
    ASSERT_TRUE(kBerlin.UtcOffsetAt(Seconds(t), written));
    EXPECT_EQ(system, written) << FormatIsoUtcMicros(t);
  }
  int64_t instant = 0;
  ASSERT_TRUE(IsoTimeToMicros(Parsed("2024-10-27T02:30"), LocalZone(), instant));
  EXPECT_EQ(instant, Utc(2024, 10, 27, 0, 30));
  int32_t offset = 0;
  ASSERT_TRUE(LocalZone().UtcOffsetAt(Seconds(Utc(1960, 7, 1)), offset));
  EXPECT_EQ(offset, 3600);
  setenv("TZ", before.c_str(), 1);
  tzset();
}
#endif

TEST(IsoTimeTest, WritesUtcWithMicroseconds) {
  const struct {
    int64_t micros;
    const char* text;
  } cases[] = {
      {0, "1970-01-01T00:00:00.000000Z"},
      {-1, "1969-12-31T23:59:59.999999Z"},
      {Utc(2024, 3, 3, 20, 14, 5, 123456), "2024-03-03T20:14:05.123456Z"},
      {Utc(2024, 2, 29, 23, 59, 59, 999999), "2024-02-29T23:59:59.999999Z"},
      {Utc(1, 1, 1), "0001-01-01T00:00:00.000000Z"},
      {Utc(-1, 12, 31, 23, 59, 59, 1), "-001-12-31T23:59:59.000001Z"},  // as "%04d" writes -1
      {Utc(10000, 1, 1), "10000-01-01T00:00:00.000000Z"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatIsoUtcMicros(c.micros), c.text);
    std::string appended = "x";
    AppendIsoUtcMicros(c.micros, appended);
    EXPECT_EQ(appended, std::string("x") + c.text);
  }
  // Round trip through the reader.
  for (const int64_t micros :
       {int64_t{0}, Utc(2024, 3, 3, 20, 14, 5, 123456), Utc(1999, 12, 31, 23, 59, 59, 999999)}) {
    int64_t back = -1;
    ASSERT_TRUE(IsoTimeToMicros(Parsed(FormatIsoUtcMicros(micros)), kBerlin, back));
    EXPECT_EQ(back, micros);
  }
}

// Expected values from Python's fractions: the double's exact value times a million, rounded
// to the nearest, a half towards the later. Multiplying the double by a million first rounds
// 5e-7 (a little below half a microsecond) up to exactly a half.
TEST(IsoTimeTest, TurnsTheBrowsersSecondsIntoExactMicroseconds) {
  const struct {
    double seconds;
    int64_t micros;
  } cases[] = {
      {0.0, 978307200000000},
      {5e-7, 978307200000000},
      {-5e-7, 978307200000000},
      {1.5e-6, 978307200000002},
      {2.5e-6, 978307200000003},
      {0.0078125, 978307200007813},   // exactly 7812.5 microseconds: up
      {-0.0078125, 978307199992188},  // exactly -7812.5: towards the later
      {-1e-7, 978307200000000},
      {1e-300, 978307200000000},
      {752345678.123456, 1730652878123456},
      {752345678.9, 1730652878900000},
      {123456789.0000005, 1101763989000001},
      {-978307200.0, 0},
      {1099511627776.5, 1100489934976500000},
      {6000000000000.0, 6000978307200000000},
  };
  for (const auto& c : cases) {
    int64_t micros = -1;
    ASSERT_TRUE(MacAbsoluteToMicros(c.seconds, micros)) << c.seconds;
    EXPECT_EQ(micros, c.micros) << c.seconds;
  }
  int64_t micros = 0;
  for (const double bad : {std::nan(""), HUGE_VAL, -HUGE_VAL, 7e12, -7e12})
    EXPECT_FALSE(MacAbsoluteToMicros(bad, micros)) << bad;
}

TEST(IsoTimeTest, TurnsTheBrowsersSecondsTextIntoExactMicroseconds) {
  const struct {
    const char* text;
    int64_t micros;  // since 2001
  } cases[] = {
      {"752345678.9", 752345678900000},
      {"752345678", 752345678000000},
      {" 752345678.123456 ", 752345678123456},
      {"752345678.1234565", 752345678123457},  // a half: up
      {"752345678.12345649999", 752345678123456},
      {"752345678.1234565000000001", 752345678123457},
      {"752345678.1234564999999999", 752345678123456},
      {"0.0000005", 1},
      {"-0.0000005", 0},  // a half: towards the later
      {"-0.0000015", -1},
      {"-0.00000151", -2},
      {"-12.5", -12500000},
      {"+5", 5000000},
      {".5", 500000},
      {"5.", 5000000},
  };
  for (const auto& c : cases) {
    int64_t micros = -1;
    ASSERT_TRUE(MacAbsoluteTextToMicros(c.text, micros)) << c.text;
    EXPECT_EQ(micros - kSecondsFrom1970To2001 * kMicrosPerSecond, c.micros) << c.text;
  }
  int64_t micros = 0;
  for (const char* bad : {"", ".", "-", "1e9", "12a", "1.2.3", "0x10", "99999999999999999999"})
    EXPECT_FALSE(MacAbsoluteTextToMicros(bad, micros)) << bad;
}

TEST(IsoTimeTest, ReadsAPropertyListsDateText) {
  int64_t micros = 0;
  ASSERT_TRUE(PlistDateToMicros("2024-03-03T20:14:05Z", micros));
  EXPECT_EQ(micros, Utc(2024, 3, 3, 20, 14, 5));
  char text[32];
  size_t size = 0;
  ASSERT_TRUE(FormatPlistDate(752345678.0, text, size));
  ASSERT_TRUE(PlistDateToMicros(std::string(text, size), micros));
  EXPECT_EQ(micros, (752345678 + kSecondsFrom1970To2001) * kMicrosPerSecond);
  EXPECT_FALSE(PlistDateToMicros("2024-03-03T20:14:05", micros)) << "no zone";
  EXPECT_FALSE(PlistDateToMicros("yesterday", micros));
}

}  // namespace
