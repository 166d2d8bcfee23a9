/*
 * Converts between calendar dates and day counts with integer arithmetic alone, and builds the
 * date text on top of that. Both directions work in 400-year eras of 146097 days, with years that
 * begin in March so that the leap day comes last.
 */
#include "core/plist_date.h"

#include <cmath>
#include <cstddef>

// For 2001-01-01, January belongs to March-based year 2000: era 5, yoe 0, doy 306, giving 5 *
// 146097 + 306 - 719468 = 11323 days.
int64_t DaysFromCivil(int64_t y, int m, int d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

void CivilFromDays(int64_t days, int64_t& year, int& month, int& day) {
  const int64_t z = days + 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  year = yoe + era * 400 + (month <= 2 ? 1 : 0);
}

namespace {
char* PutTwo(char* p, int v) {
  *p++ = static_cast<char>('0' + v / 10);
  *p++ = static_cast<char>('0' + v % 10);
  return p;
}
}  // namespace

bool FormatPlistDate(double seconds, char out[32], size_t& size) {
  // About 285 million years either way: every year still fits an int.
  if (!(std::fabs(seconds) < 9.0e15)) return false;
  const int64_t unix_time = static_cast<int64_t>(std::floor(seconds)) + kSecondsFrom1970To2001;
  int64_t days = unix_time / 86400;
  int64_t rest = unix_time % 86400;
  // Division truncates towards zero, so times before 1970 need a correction: -1 gives day 0 and
  // rest -1, which become day -1 and 86399, or 23:59:59 on 1969-12-31.
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  int64_t year;
  int month, day;
  CivilFromDays(days, year, month, day);

  char* p = out;
  // The year as "%04d" writes it: at least four characters, a minus sign counting as one.
  uint64_t y = static_cast<uint64_t>(year < 0 ? -year : year);
  char digits[20];
  size_t n = 0;
  do {
    digits[n++] = static_cast<char>('0' + y % 10);
    y /= 10;
  } while (y);
  if (year < 0) *p++ = '-';
  // Year -5 has one digit and a sign, so two zeros are added: "-005".
  for (size_t w = n + (year < 0 ? 1 : 0); w < 4; ++w) *p++ = '0';
  while (n) *p++ = digits[--n];
  *p++ = '-';
  p = PutTwo(p, month);
  *p++ = '-';
  p = PutTwo(p, day);
  *p++ = 'T';
  p = PutTwo(p, static_cast<int>(rest / 3600));
  *p++ = ':';
  p = PutTwo(p, static_cast<int>(rest / 60 % 60));
  *p++ = ':';
  p = PutTwo(p, static_cast<int>(rest % 60));
  *p++ = 'Z';
  // No NUL is written; the caller must go by size.
  size = static_cast<size_t>(p - out);
  return true;
}
