// Property-list time: seconds counted from 2001-01-01 00:00:00 UTC, and the proleptic
// Gregorian calendar that names them.
#pragma once

#include <cstddef>
#include <cstdint>

// Seconds from 1970-01-01 00:00:00 UTC (the C library's epoch) to 2001-01-01 00:00:00 UTC.
inline constexpr int64_t kSecondsFrom1970To2001 = 978307200;

// Days from 1970-01-01 to the given day, and back.
int64_t DaysFromCivil(int64_t year, int month, int day);
void CivilFromDays(int64_t days, int64_t& year, int& month, int& day);

inline bool IsLeapYear(int64_t year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// Text of a "<date>" element without the tags: YYYY-MM-DDTHH:MM:SSZ in UTC, the time rounded
// down. Gives false for times that are not finite or lie too far out to name a year.
bool FormatPlistDate(double seconds_since_2001, char out[32], size_t& size);
