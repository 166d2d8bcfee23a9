// Times as people write them (ISO 8601) and as the timeline writes them, and the browser's times
// turned into microseconds since 1970-01-01 00:00:00 UTC, the one count the timeline sorts and
// filters by.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

inline constexpr int64_t kMicrosPerSecond = 1000000;

// A time zone's rules: its distance from UTC at an instant. The local zone's comes from the C
// library's local time (the calls the list's dates use); tests give rules of their own, with
// summer time. What a local time is in UTC is worked out from this alone (LocalToUtc).
class ZoneRules {
 public:
  virtual ~ZoneRules() = default;
  // Seconds east of UTC in force at `utc_seconds` since 1970; false when the zone cannot tell.
  virtual bool UtcOffsetAt(int64_t utc_seconds, int32_t& offset) const = 0;
};
const ZoneRules& UtcZone();
// The C library's local time at an instant: localtime_r, or _localtime64_s on Windows, which
// takes 1970-01-01 00:00:00 to 3000-12-31 23:59:59 UTC only.
bool SystemLocalTime(int64_t utc_seconds, std::tm& out);

// The system's local zone (TZ, or Windows' own setting). Before 1970 and after 3000, where the
// Windows calls give nothing, the offset of the nearest end of that range stands.
const ZoneRules& LocalZone();

// Which instant a local time names where the clocks go back and it occurs twice.
enum class RepeatedLocalTime { kEarlier, kLater };

// The instant (microseconds since 1970, UTC) of a local time given as microseconds counted as
// if it were UTC. A local time that does not occur, skipped when the clocks go forward, names
// the instant of the change: every instant before it shows an earlier local time, every one
// from it on a later one, so a range bounded by it keeps exactly what the user meant.
bool LocalToUtc(const ZoneRules& zone, int64_t local_micros, RepeatedLocalTime repeated,
                int64_t& utc_micros);

// A date or a date and time as written in ISO 8601.
struct IsoTime {
  // The date and time as written, counted as if in UTC: microseconds since 1970-01-01T00:00.
  int64_t wall_micros = 0;
  bool date_only = false;
  // "Z" or an offset was written: it, not the chosen zone, tells where the value lies.
  bool has_zone = false;
  int32_t offset_seconds = 0;  // east of UTC, when has_zone
  // Digits past the sixth of the seconds were not all zero: the value lies less than a
  // microsecond after wall_micros.
  bool beyond_micros = false;
};

// Reads "YYYY-MM-DD", or that, "T" (or "t" or one space) and "HH:MM", "HH:MM:SS" or
// "HH:MM:SS.f..." (any number of digits after "." or ","), with "Z" or an offset "+HH:MM",
// "+HHMM" or "+HH" ("-" too, up to 23:59) at the end. White space around it is ignored. The
// value must name a real day and time: 2023-02-29 is refused, and so are hour 24 (write 00:00
// of the next day) and second 60 (the clocks of the history files have no leap seconds). On a
// refusal, `error` says why.
bool ParseIsoTime(std::string_view text, IsoTime& out, std::string& error);

// The value as an instant: its own offset, or else a local time of `zone`, the earlier where
// it occurs twice and the change where it is skipped (LocalToUtc). Digits past the microsecond
// are dropped.
bool IsoTimeToMicros(const IsoTime& time, const ZoneRules& zone, int64_t& micros);

// A range [from, to) of instants as the user gives it, "to" included: a visit at t is in it when
// from <= t < to_end.
// - From: a date starts at that day's first instant; a date and time at that instant (the
//   earlier where it occurs twice; the next microsecond where digits past it were given).
// - To: a date ends where the next day begins, so the whole day is in; a date and time is itself
//   in the range (the later where it occurs twice).
bool RangeStart(const IsoTime& from, const ZoneRules& zone, int64_t& micros);
bool RangeEnd(const IsoTime& to, const ZoneRules& zone, int64_t& end_micros);

// A date as a date picker gives it, year, month and day; false for a day that does not exist.
bool MakeIsoDate(int64_t year, int month, int day, IsoTime& out);

// "2024-03-03T20:14:05.123456Z": ISO 8601 in UTC with six digits of the second. Years outside
// 0000 to 9999 are written as FormatPlistDate writes them.
void AppendIsoUtcMicros(int64_t micros, std::string& out);
std::string FormatIsoUtcMicros(int64_t micros);

// The browser's times, counted in seconds since 2001-01-01 00:00:00 UTC, as microseconds since
// 1970, rounded to the nearest (a half towards the later): a History.db's visit_time (a REAL),
// exactly from the double's own binary value, with no rounding on the way; and the decimal text
// of a History.plist's lastVisitedDate ("[+-]digits[.digits]"), exactly from its digits. False
// for values that are not finite, not such text, or further than 200,000 years from 1970.
bool MacAbsoluteToMicros(double seconds_since_2001, int64_t& micros);
bool MacAbsoluteTextToMicros(std::string_view seconds_since_2001, int64_t& micros);

// A property list's date text ("2024-03-03T20:14:05Z", as FormatPlistDate writes it) as
// microseconds since 1970.
bool PlistDateToMicros(std::string_view text, int64_t& micros);
