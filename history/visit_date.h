// The visit date as the list shows it: local time, day first, from the browser's count of
// seconds since 2001.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// "%.2d-%.2d-%.4d  %.2d:%.2d:%.2d" in local time for a text whose leading integer counts
// seconds since 2001-01-01 00:00:00 UTC; empty when the time lies outside 1970-01-01 00:00:00
// to 3000-12-31 23:59:59 UTC, the range every platform's conversion accepts.
std::string FormatVisitedDate(std::string_view seconds_since_2001);
// The same for a number of whole seconds.
std::string FormatVisitedSeconds(int64_t seconds_since_2001);

// The same for the many dates of one history, which lie close together. Asking the system for
// the local time costs more than the rest of an entry's scan (under Wine, a walk through the
// zone's rules on every call), so the formatter keeps a span of time, six hours long, over
// which the offset from UTC was found the same at its start, middle and end; a date inside it
// is worked out from UTC plus that offset, which is what the system would give. A span in
// which the offset changes (a switch to or from summer time) is not kept: its dates ask the
// system. One formatter per scan, so that a change of the zone reaches the next one.
class VisitDateFormatter {
 public:
  std::string Format(std::string_view seconds_since_2001);
  std::string FormatSeconds(int64_t seconds_since_2001);

 private:
  int64_t m_from = 1, m_to = 0;  // the span, empty to begin with
  int64_t m_offset = 0;
};
