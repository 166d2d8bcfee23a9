#include "history/visit_date.h"

#include <cmath>
#include <ctime>

#include "core/iso_time.h"
#include "core/plist_date.h"
#include "core/text.h"

namespace {
constexpr int64_t kNoMicroseconds = INT64_MIN;
constexpr int64_t kLastAcceptedTime = 32535215999;  // 3000-12-31 23:59:59 UTC

bool ToLocalTime(int64_t t, std::tm& out) { return SystemLocalTime(t, out); }
// The local time's distance from UTC at t, as the system's rules give it.
bool LocalOffset(int64_t t, std::tm& local, int64_t& offset) {
  if (!ToLocalTime(t, local)) return false;
  const int64_t days = DaysFromCivil(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
  offset = days * 86400 + local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec - t;
  return true;
}

bool InAcceptedRange(int64_t seconds) {
  return seconds >= -kSecondsFrom1970To2001 &&
         seconds <= kLastAcceptedTime - kSecondsFrom1970To2001;
}

// "%.2d-%.2d-%.4d  %.2d:%.2d:%.2d", written by hand: this runs once per history entry.
size_t PutDate(const std::tm& local, char* text) {
  auto put = [text](int at, int digits, int value) {
    for (int i = digits - 1; i >= 0; --i, value /= 10) text[at + i] = static_cast<char>('0' + value % 10);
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
  return std::string(text, FormatUtcVisitedSecondsInto(seconds, text));
}

int64_t MicrosecondsFromSeconds2001(double seconds) {
  if (!std::isfinite(seconds)) return kNoMicroseconds;
  // The double is m * 2^e exactly, m an integer of at most 53 bits: m * 10^6 * 2^e is the
  // count of microseconds, worked out in 128 bits (two halves, for 32-bit builds too) so that
  // nothing rounds but the end.
  int exponent = 0;
  const double mantissa = std::frexp(std::fabs(seconds), &exponent);
  const auto m = static_cast<uint64_t>(std::ldexp(mantissa, 53));
  exponent -= 53;
  // m * 10^6, as hi * 2^64 + lo.
  const uint64_t low_part = (m & 0xFFFFFFFFu) * 1000000u;
  const uint64_t high_part = (m >> 32) * 1000000u;  // below 2^41
  uint64_t lo = low_part + (high_part << 32);
  uint64_t hi = (high_part >> 32) + (lo < low_part ? 1 : 0);
  if (exponent >= 0) {
    if (hi != 0 || exponent > 10 || (lo >> (63 - exponent)) != 0) return kNoMicroseconds;
    lo <<= exponent;
  } else {
    const int shift = -exponent;
    if (shift >= 128) {
      lo = 0;
    } else {
      // Adds half of the last place kept, then drops the places below it.
      const int half_bit = shift - 1;
      if (half_bit < 64) {
        const uint64_t add = uint64_t{1} << half_bit;
        lo += add;
        if (lo < add) ++hi;
      } else {
        hi += uint64_t{1} << (half_bit - 64);
      }
      if (shift >= 64) {
        lo = shift == 64 ? hi : hi >> (shift - 64);
        hi = 0;
      } else {
        lo = (lo >> shift) | (hi << (64 - shift));
        hi >>= shift;
      }
    }
    if (hi != 0) return kNoMicroseconds;
  }
  const auto limit = static_cast<uint64_t>(INT64_MAX - kSecondsFrom1970To2001 * 1000000);
  if (lo > limit) return kNoMicroseconds;
  const auto value = static_cast<int64_t>(lo);
  return (seconds < 0 ? -value : value) + kSecondsFrom1970To2001 * 1000000;
}

int64_t MicrosecondsFromSecondsText(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && IsAsciiSpace(static_cast<unsigned char>(text[i]))) ++i;
  const bool negative = i < text.size() && text[i] == '-';
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
  int64_t whole = 0;
  size_t digits = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++digits) {
    if (whole > (INT64_MAX / 1000000 - kSecondsFrom1970To2001) / 10) return kNoMicroseconds;
    whole = whole * 10 + (text[i] - '0');
  }
  int64_t fraction = 0;
  int places = 0;
  bool round_up = false;
  if (i < text.size() && text[i] == '.') {
    for (++i; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++digits) {
      if (places < 6) {
        fraction = fraction * 10 + (text[i] - '0');
        ++places;
      } else if (places == 6) {
        round_up = text[i] >= '5';  // half away from zero
        ++places;
      }
    }
  }
  // Exponents and the like are no part of the dates the browser writes.
  if (digits == 0 || (i < text.size() && !IsAsciiSpace(static_cast<unsigned char>(text[i]))))
    return kNoMicroseconds;
  for (; places < 6; ++places) fraction *= 10;
  const int64_t micros = whole * 1000000 + fraction + (round_up ? 1 : 0);
  return (negative ? -micros : micros) + kSecondsFrom1970To2001 * 1000000;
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

size_t VisitDateFormatter::FormatSecondsInto(int64_t seconds, char* out) {
  if (!InAcceptedRange(seconds)) return 0;
  const int64_t t = seconds + kSecondsFrom1970To2001;
  const int64_t stretch = t / kStretch;  // t is never negative here
  if (m_slots.empty()) m_slots.resize(kSlots);
  Slot& slot = m_slots[static_cast<size_t>(stretch) % kSlots];
  if (slot.stretch != stretch) {
    const int64_t start = stretch * kStretch;
    int64_t first = 0, middle = 0, last = 0;
    std::tm probe{};
    const bool same = LocalOffset(start, probe, first) &&
                      LocalOffset(start + kStretch / 2, probe, middle) &&
                      LocalOffset(start + kStretch - 1, probe, last) && first == middle &&
                      middle == last;
    slot = {stretch, same ? first : kAskSystem};
  }
  std::tm local{};
  if (slot.offset == kAskSystem) {
    if (!ToLocalTime(t, local)) return 0;
  } else {
    const int64_t at = t + slot.offset;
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
