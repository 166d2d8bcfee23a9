/*
 * Turns seconds since 2001 into a fixed-width date text, by two routes that share one range check
 * and one digit writer. The UTC route is pure arithmetic. The local route either asks the system
 * for each date or, through the formatter, keeps UTC offsets in a table and does the same
 * arithmetic on the shifted time. Text input is parsed to a whole number first, and the string
 * forms wrap the calls that fill a buffer.
 */
#include "history/visit_date.h"

#include <ctime>

#include "core/iso_time.h"
#include "core/plist_date.h"
#include "core/text.h"

namespace {
constexpr int64_t kLastAcceptedTime = 32535215999;  // 3000-12-31 23:59:59 UTC

bool ToLocalTime(int64_t t, std::tm& out) { return SystemLocalTime(t, out); }
// The local time's distance from UTC at t, as the system's rules give it.
bool LocalOffset(int64_t t, std::tm& local, int64_t& offset) {
  if (!ToLocalTime(t, local)) return false;
  const int64_t days = DaysFromCivil(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
  // Reads the local clock fields as if they were UTC and subtracts t: at t = 0, a local 01:00 on 1
  // January 1970 gives 3600.
  offset = days * 86400 + local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec - t;
  return true;
}

// Must pass before the 1970 shift is added: it keeps that sum from overflowing and makes it zero
// or more.
bool InAcceptedRange(int64_t seconds) {
  return seconds >= -kSecondsFrom1970To2001 &&
         seconds <= kLastAcceptedTime - kSecondsFrom1970To2001;
}

// "%.2d-%.2d-%.4d  %.2d:%.2d:%.2d", written by hand: this runs once per history entry.
size_t PutDate(const std::tm& local, char* text) {
  auto put = [text](int at, int digits, int value) {
    // Fills from the last digit back, so 7 in two places becomes "07".
    for (int i = digits - 1; i >= 0; --i, value /= 10)
      text[at + i] = static_cast<char>('0' + value % 10);
  };
  put(0, 2, local.tm_mday);
  text[2] = '-';
  put(3, 2, local.tm_mon + 1);
  text[5] = '-';
  put(6, 4, local.tm_year + 1900);
  text[10] = text[11] = ' ';
  put(12, 2, local.tm_hour);
  text[14] = ':';
  put(15, 2, local.tm_min);
  text[17] = ':';
  put(18, 2, local.tm_sec);
  // No terminating zero is written, so callers must carry this length along with the buffer.
  return VisitDateFormatter::kVisitDateLength;
}

}  // namespace

std::string FormatVisitedDate(std::string_view seconds_since_2001) {
  return FormatVisitedSeconds(ParseLeadingInt64(seconds_since_2001));
}

std::string FormatVisitedSeconds(int64_t seconds) {
  char text[VisitDateFormatter::kVisitDateLength];
  std::tm local{};
  if (InAcceptedRange(seconds) && ToLocalTime(seconds + kSecondsFrom1970To2001, local))
    return std::string(text, PutDate(local, text));
  return {};
}

size_t FormatUtcVisitedSecondsInto(int64_t seconds, char* out) {
  if (!InAcceptedRange(seconds)) return 0;
  const int64_t t = seconds + kSecondsFrom1970To2001;  // never negative here
  const int64_t days = t / 86400, second_of_day = t % 86400;
  int64_t year = 0;
  int month = 0, day = 0;
  CivilFromDays(days, year, month, day);
  std::tm utc{};
  utc.tm_year = static_cast<int>(year - 1900);
  utc.tm_mon = month - 1;
  utc.tm_mday = day;
  utc.tm_hour = static_cast<int>(second_of_day / 3600);
  utc.tm_min = static_cast<int>(second_of_day / 60 % 60);
  utc.tm_sec = static_cast<int>(second_of_day % 60);
  return PutDate(utc, out);
}

std::string FormatUtcVisitedSeconds(int64_t seconds) {
  char text[VisitDateFormatter::kVisitDateLength];
  // Out of range the length is 0, so the unfilled buffer is never read.
  return std::string(text, FormatUtcVisitedSecondsInto(seconds, text));
}

std::string VisitDateFormatter::Format(std::string_view seconds_since_2001) {
  return FormatSeconds(ParseLeadingInt64(seconds_since_2001));
}

std::string VisitDateFormatter::FormatSeconds(int64_t seconds) {
  char text[kVisitDateLength];
  return std::string(text, FormatSecondsInto(seconds, text));
}

size_t VisitDateFormatter::FormatInto(std::string_view seconds_since_2001, char* out) {
  return FormatSecondsInto(ParseLeadingInt64(seconds_since_2001), out);
}

// Updates m_slots as it goes, so threads must not share one formatter without a lock.
size_t VisitDateFormatter::FormatSecondsInto(int64_t seconds, char* out) {
  if (!InAcceptedRange(seconds)) return 0;
  const int64_t t = seconds + kSecondsFrom1970To2001;
  const int64_t stretch = t / kStretch;  // t is never negative here
  if (m_slots.empty()) m_slots.resize(kSlots);
  // 16384 slots of six hours span 4096 days; stretches that far apart share a slot, hence the
  // comparison of the full number below.
  Slot& slot = m_slots[static_cast<size_t>(stretch) % kSlots];
  if (slot.stretch != stretch) {
    const int64_t start = stretch * kStretch;
    int64_t first = 0, middle = 0, last = 0;
    std::tm probe{};
    const bool same =
        LocalOffset(start, probe, first) && LocalOffset(start + kStretch / 2, probe, middle) &&
        LocalOffset(start + kStretch - 1, probe, last) && first == middle && middle == last;
    // A failed probe also stores kAskSystem, leaving each date to succeed or fail by itself.
    slot = {stretch, same ? first : kAskSystem};
  }
  std::tm local{};
  if (slot.offset == kAskSystem) {
    if (!ToLocalTime(t, local)) return 0;
  } else {
    const int64_t at = t + slot.offset;
    // Rounds down, since a zone behind UTC can make `at` negative: -18000 gives day -1 and second
    // 68400, which is 19:00 on 31 December 1969.
    const int64_t days = at >= 0 ? at / 86400 : (at - 86399) / 86400;
    const int64_t second_of_day = at - days * 86400;
    int64_t year = 0;
    int month = 0, day = 0;
    CivilFromDays(days, year, month, day);
    local.tm_year = static_cast<int>(year - 1900);
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = static_cast<int>(second_of_day / 3600);
    local.tm_min = static_cast<int>(second_of_day / 60 % 60);
    local.tm_sec = static_cast<int>(second_of_day % 60);
  }
  return PutDate(local, out);
}
