#include "core/iso_time.h"

#include <cmath>
#include <ctime>

#include "core/plist_date.h"
#include "core/text.h"

namespace {

constexpr int64_t kSecondsPerDay = 86400;
constexpr int64_t kMicrosPerDay = kSecondsPerDay * kMicrosPerSecond;
// 200,000 years either way of 1970, far inside what microseconds in 64 bits hold.
constexpr int64_t kMostSeconds = 200000LL * 146097 / 400 * kSecondsPerDay;

int64_t FloorDiv(int64_t a, int64_t b) { return a / b - (a % b != 0 && (a % b < 0) != (b < 0)); }

class Utc : public ZoneRules {
 public:
  bool UtcOffsetAt(int64_t, int32_t& offset) const override {
    offset = 0;
    return true;
  }
};

class Local : public ZoneRules {
 public:
  bool UtcOffsetAt(int64_t t, int32_t& offset) const override {
    // The range every platform's conversion accepts (_localtime64_s refuses the rest).
    constexpr int64_t kLast = 32535215999;  // 3000-12-31 23:59:59 UTC
    t = t < 0 ? 0 : t > kLast ? kLast : t;
    std::tm local{};
    if (!SystemLocalTime(t, local)) return false;
    const int64_t days = DaysFromCivil(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
    offset = static_cast<int32_t>(days * kSecondsPerDay + local.tm_hour * 3600 + local.tm_min * 60 +
                                  local.tm_sec - t);
    return true;
  }
};

bool ParseDigits(std::string_view text, size_t& i, size_t count, int& value) {
  if (i + count > text.size()) return false;
  value = 0;
  for (size_t k = 0; k < count; ++k, ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return true;
}

int DaysInMonth(int64_t year, int month) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

}  // namespace

bool SystemLocalTime(int64_t utc_seconds, std::tm& out) {
#ifdef _WIN32
  const __time64_t value = utc_seconds;
  return _localtime64_s(&out, &value) == 0;
#else
  const std::time_t value = static_cast<std::time_t>(utc_seconds);
  return localtime_r(&value, &out) != nullptr;
#endif
}

const ZoneRules& UtcZone() {
  static const Utc zone;
  return zone;
}

const ZoneRules& LocalZone() {
  static const Local zone;
  return zone;
}

namespace {

// The instants t with t + offset(t) = L lie within a day of L, offsets being less than a day.
// The offsets in force a day before and a day after, and those at L less each of them, are
// every offset that can make L; each one that does, at its own instant, is an occurrence.
// None is the gap of a change forward, found by halving between the two instants where the
// offsets before and after the change would put L.
bool ResolveLocal(const ZoneRules& zone, int64_t local_micros, RepeatedLocalTime repeated,
                  int64_t& utc_micros, bool& skipped) {
  const int64_t local = FloorDiv(local_micros, kMicrosPerSecond);
  const int64_t fraction = local_micros - local * kMicrosPerSecond;
  int32_t before, after;
  if (!zone.UtcOffsetAt(local - kSecondsPerDay, before) ||
      !zone.UtcOffsetAt(local + kSecondsPerDay, after))
    return false;
  int32_t candidates[4] = {before, after, 0, 0};
  if (!zone.UtcOffsetAt(local - before, candidates[2]) ||
      !zone.UtcOffsetAt(local - after, candidates[3]))
    return false;
  bool found = false;
  int64_t best = 0;
  for (const int32_t offset : candidates) {
    const int64_t t = local - offset;
    int32_t actual;
    if (!zone.UtcOffsetAt(t, actual)) return false;
    if (actual != offset) continue;
    if (!found || (repeated == RepeatedLocalTime::kEarlier ? t < best : t > best)) best = t;
    found = true;
  }
  skipped = !found;
  if (found) {
    utc_micros = best * kMicrosPerSecond + fraction;
    return true;
  }
  // Before the change, L would lie at local - before, which already shows the offset after;
  // from the change on, at local - after, which still shows the offset before.
  int64_t low = local - after, high = local - before;
  int32_t at_high;
  if (after <= before || !zone.UtcOffsetAt(high, at_high) || at_high != after) {
    // Rules that change more than once within a day: the offset of the day before stands.
    utc_micros = (local - before) * kMicrosPerSecond + fraction;
    return true;
  }
  while (high - low > 1) {
    const int64_t middle = low + (high - low) / 2;
    int32_t offset;
    if (!zone.UtcOffsetAt(middle, offset)) return false;
    (offset == after ? high : low) = middle;
  }
  utc_micros = high * kMicrosPerSecond;
  return true;
}

// The first instant of the local day that holds `wall_micros`.
bool DayStart(int64_t wall_micros, const ZoneRules& zone, int64_t& micros) {
  const int64_t midnight = FloorDiv(wall_micros, kMicrosPerDay) * kMicrosPerDay;
  bool skipped;
  return ResolveLocal(zone, midnight, RepeatedLocalTime::kEarlier, micros, skipped);
}

// The instant of a value with a time; `skipped` when it is a local time the clocks skipped.
bool ToInstant(const IsoTime& time, const ZoneRules& zone, RepeatedLocalTime repeated,
               int64_t& micros, bool& skipped) {
  skipped = false;
  if (time.has_zone) {
    micros = time.wall_micros - int64_t{time.offset_seconds} * kMicrosPerSecond;
    return true;
  }
  return ResolveLocal(zone, time.wall_micros, repeated, micros, skipped);
}

}  // namespace

bool LocalToUtc(const ZoneRules& zone, int64_t local_micros, RepeatedLocalTime repeated,
                int64_t& utc_micros) {
  bool skipped;
  return ResolveLocal(zone, local_micros, repeated, utc_micros, skipped);
}

bool ParseIsoTime(std::string_view text, IsoTime& out, std::string& error) {
  const std::string_view written = TrimWhiteSpace(text);
  auto refuse = [&](const char* why) {
    error = "\"" + std::string(written) + "\": " + why;
    return false;
  };
  const char* kShape =
      "not an ISO 8601 date or date and time (YYYY-MM-DD or YYYY-MM-DDTHH:MM[:SS[.ffffff]], "
      "optionally ending in Z or an offset such as +02:00)";
  out = IsoTime{};
  size_t i = 0;
  int year, month, day;
  if (!ParseDigits(written, i, 4, year) || i >= written.size() || written[i++] != '-' ||
      !ParseDigits(written, i, 2, month) || i >= written.size() || written[i++] != '-' ||
      !ParseDigits(written, i, 2, day))
    return refuse(kShape);
  if (month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month))
    return refuse("no such day");
  out.wall_micros = DaysFromCivil(year, month, day) * kMicrosPerDay;
  if (i == written.size()) {
    out.date_only = true;
    return true;
  }
  const char separator = written[i++];
  if (separator != 'T' && separator != 't' && separator != ' ') {
    if (separator == 'Z' || separator == 'z' || separator == '+' || separator == '-')
      return refuse("a date alone takes no zone; give a time too, such as T00:00Z");
    return refuse(kShape);
  }
  int hour, minute, second = 0;
  if (!ParseDigits(written, i, 2, hour) || i >= written.size() || written[i++] != ':' ||
      !ParseDigits(written, i, 2, minute))
    return refuse(kShape);
  if (i < written.size() && written[i] == ':' && !ParseDigits(written, ++i, 2, second))
    return refuse(kShape);
  int64_t micros = 0;
  if (i < written.size() && (written[i] == '.' || written[i] == ',')) {
    const size_t first = ++i;
    for (; i < written.size() && written[i] >= '0' && written[i] <= '9'; ++i) {
      if (i - first < 6) micros = micros * 10 + (written[i] - '0');
      else out.beyond_micros |= written[i] != '0';
    }
    if (i == first) return refuse(kShape);
    for (size_t k = i - first; k < 6; ++k) micros *= 10;
  }
  if (hour == 24) return refuse("hour 24 is not taken; write 00:00 of the next day");
  if (hour > 23 || minute > 59) return refuse("no such time of day");
  if (second == 60) return refuse("second 60 (a leap second) is not taken");
  if (second > 59) return refuse("no such time of day");
  out.wall_micros += (hour * 3600 + minute * 60 + second) * kMicrosPerSecond + micros;

  if (i == written.size()) return true;
  out.has_zone = true;
  const char sign = written[i++];
  if ((sign == 'Z' || sign == 'z') && i == written.size()) return true;
  if (sign != '+' && sign != '-') return refuse(kShape);
  int offset_hours, offset_minutes = 0;
  if (!ParseDigits(written, i, 2, offset_hours)) return refuse(kShape);
  if (i < written.size()) {
    if (written[i] == ':') ++i;
    if (!ParseDigits(written, i, 2, offset_minutes) || i != written.size()) return refuse(kShape);
  }
  if (offset_hours > 23 || offset_minutes > 59)
    return refuse("an offset from UTC goes up to 23:59");
  out.offset_seconds = (sign == '-' ? -1 : 1) * (offset_hours * 3600 + offset_minutes * 60);
  return true;
}

bool IsoTimeToMicros(const IsoTime& time, const ZoneRules& zone, int64_t& micros) {
  bool skipped;
  return ToInstant(time, zone, RepeatedLocalTime::kEarlier, micros, skipped);
}

bool RangeStart(const IsoTime& from, const ZoneRules& zone, int64_t& micros) {
  if (from.date_only) return DayStart(from.wall_micros, zone, micros);
  bool skipped;
  if (!ToInstant(from, zone, RepeatedLocalTime::kEarlier, micros, skipped)) return false;
  // A visit, at a whole microsecond, is at or after a value between two only from the next
  // one on; a skipped local time stands for the change, the first instant after it.
  if (from.beyond_micros && !skipped) ++micros;
  return true;
}

bool RangeEnd(const IsoTime& to, const ZoneRules& zone, int64_t& end_micros) {
  if (to.date_only) return DayStart(to.wall_micros + kMicrosPerDay, zone, end_micros);
  bool skipped;
  if (!ToInstant(to, zone, RepeatedLocalTime::kLater, end_micros, skipped)) return false;
  // The value itself is in; a skipped local time stands for the change, already after it.
  if (!skipped) ++end_micros;
  return true;
}

bool MakeIsoDate(int64_t year, int month, int day, IsoTime& out) {
  if (year < 0 || year > 9999 || month < 1 || month > 12 || day < 1 ||
      day > DaysInMonth(year, month))
    return false;
  out = IsoTime{};
  out.wall_micros = DaysFromCivil(year, month, day) * kMicrosPerDay;
  out.date_only = true;
  return true;
}

void AppendIsoUtcMicros(int64_t micros, std::string& out) {
  const int64_t seconds = FloorDiv(micros, kMicrosPerSecond);
  const int64_t fraction = micros - seconds * kMicrosPerSecond;
  char text[48];
  size_t size;
  FormatPlistDate(static_cast<double>(seconds - kSecondsFrom1970To2001), text, size);
  out.append(text, size - 1);  // without its 'Z'
  char digits[8] = {'.'};
  int64_t rest = fraction;
  for (int k = 6; k >= 1; --k, rest /= 10) digits[k] = static_cast<char>('0' + rest % 10);
  digits[7] = 'Z';
  out.append(digits, 8);
}

std::string FormatIsoUtcMicros(int64_t micros) {
  std::string out;
  AppendIsoUtcMicros(micros, out);
  return out;
}

// x = mantissa * 2^exponent, the mantissa a whole number below 2^53: seconds times a million
// is mantissa * 10^6 (below 2^73, held in two words) shifted right, the bits shifted out
// telling the rounding. No step rounds but the last.
bool MacAbsoluteToMicros(double seconds, int64_t& micros) {
  if (!std::isfinite(seconds) || std::fabs(seconds) > static_cast<double>(kMostSeconds))
    return false;
  int exponent;
  const double fraction = std::frexp(seconds, &exponent);
  const bool negative = fraction < 0;
  const uint64_t mantissa = static_cast<uint64_t>(std::ldexp(std::fabs(fraction), 53));
  exponent -= 53;
  int64_t magnitude;
  if (exponent >= 0) {
    magnitude = static_cast<int64_t>(mantissa << exponent) * kMicrosPerSecond;
  } else if (exponent < -74) {
    magnitude = 0;  // below 2^-21 seconds, under half a microsecond
  } else {
    // mantissa * 10^6 as high:low, from the mantissa's two halves.
    const uint64_t low_part = (mantissa & 0xFFFFFFFF) * kMicrosPerSecond;
    const uint64_t high_part = (mantissa >> 32) * kMicrosPerSecond;
    const uint64_t low = low_part + (high_part << 32);
    const uint64_t high = (high_part >> 32) + (low < low_part);
    const unsigned shift = static_cast<unsigned>(-exponent);  // 1 to 74
    const uint64_t whole =
        shift < 64 ? (low >> shift) | (high << (64 - shift)) : high >> (shift - 64);
    // The bit worth a half, and whether any bit below it is set.
    const unsigned h = shift - 1;
    const bool half = h < 64 ? (low >> h) & 1 : (high >> (h - 64)) & 1;
    const bool below = h < 64 ? (low & ((uint64_t{1} << h) - 1)) != 0
                              : low != 0 || (high & ((uint64_t{1} << (h - 64)) - 1)) != 0;
    // The nearest, a half towards the later: up for a positive value, down in size otherwise.
    magnitude = static_cast<int64_t>(whole + (half && (below || !negative)));
  }
  micros = (negative ? -magnitude : magnitude) + kSecondsFrom1970To2001 * kMicrosPerSecond;
  return true;
}

bool MacAbsoluteTextToMicros(std::string_view seconds_since_2001, int64_t& micros) {
  const std::string_view text = TrimWhiteSpace(seconds_since_2001);
  size_t i = 0;
  const bool negative = i < text.size() && text[i] == '-';
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  int64_t seconds = 0;
  const size_t first = i;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    seconds = seconds * 10 + (text[i] - '0');
    if (seconds > kMostSeconds) return false;
  }
  bool digits = i > first;
  int64_t fraction = 0;
  int round = 0;  // the digits past the sixth: 0 none, 1 below a half, 2 a half, 3 above
  if (i < text.size() && text[i] == '.') {
    const size_t point = ++i;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
      const size_t place = i - point;
      if (place < 6) {
        fraction = fraction * 10 + (text[i] - '0');
      } else if (place == 6) {
        round = text[i] > '5' ? 3 : text[i] == '5' ? 2 : text[i] > '0' ? 1 : 0;
      } else if (text[i] != '0') {
        round = round == 2 ? 3 : round == 0 ? 1 : round;
      }
    }
    for (size_t k = i - point; k < 6; ++k) fraction *= 10;
    digits |= i > point;
  }
  if (!digits || i != text.size()) return false;
  int64_t magnitude = seconds * kMicrosPerSecond + fraction;
  if (round == 3 || (round == 2 && !negative)) ++magnitude;
  micros = (negative ? -magnitude : magnitude) + kSecondsFrom1970To2001 * kMicrosPerSecond;
  return true;
}

bool PlistDateToMicros(std::string_view text, int64_t& micros) {
  IsoTime time;
  std::string error;
  if (!ParseIsoTime(text, time, error) || !time.has_zone) return false;
  return IsoTimeToMicros(time, UtcZone(), micros);
}
