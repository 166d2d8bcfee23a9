// The visit date as the list shows it: local time, day first, from the browser's count of
// seconds since 2001.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// "%.2d-%.2d-%.4d  %.2d:%.2d:%.2d" in local time for a text whose leading integer counts
// seconds since 2001-01-01 00:00:00 UTC; empty when the time lies outside 1970-01-01 00:00:00
// to 3000-12-31 23:59:59 UTC, the range every platform's conversion accepts.
std::string FormatVisitedDate(std::string_view seconds_since_2001);
// The same for a number of whole seconds.
std::string FormatVisitedSeconds(int64_t seconds_since_2001);

// The same text in UTC, from arithmetic alone; 0 bytes (or an empty text) outside that range.
size_t FormatUtcVisitedSecondsInto(int64_t seconds_since_2001, char* out);
std::string FormatUtcVisitedSeconds(int64_t seconds_since_2001);

// The same for the many dates of one history. Asking the system for the local time costs more
// than the rest of an entry's scan (measured under Wine, where each call walks the zone's
// rules; on Windows the call is cheaper but still a system call and more than the
// arithmetic below, so the reason holds there too), and a history's visits fall into far fewer
// six-hour stretches than there are visits. So the formatter asks the system about a stretch when
// it first meets it: where the offset from UTC is the same at the stretch's start, middle and end,
// a date inside it is worked out from UTC plus that offset, which is what the system would give. A
// stretch in which the offset changes (a switch to or from summer time) asks the system for each of
// its dates. One formatter per scan, so that a change of the zone reaches the next scan.
class VisitDateFormatter {
 public:
  std::string Format(std::string_view seconds_since_2001);
  std::string FormatSeconds(int64_t seconds_since_2001);
  // Into `out`, kVisitDateLength bytes, for a scan that formats a date for every entry; gives
  // the bytes written, 0 or kVisitDateLength.
  static constexpr size_t kVisitDateLength = 20;
  size_t FormatInto(std::string_view seconds_since_2001, char* out);
  size_t FormatSecondsInto(int64_t seconds_since_2001, char* out);

 private:
  static constexpr int64_t kStretch = 6 * 3600;
  static constexpr int64_t kAskSystem = INT64_MIN;  // the offset changes within the stretch
  // The stretches met, each in the slot its number picks; a stretch met again after another
  // took its slot is asked about again. A fixed size whatever the dates, kept on the heap.
  struct Slot {
    int64_t stretch = -1;  // none yet
    int64_t offset = 0;
  };
  static constexpr size_t kSlots = size_t(1) << 14;
  std::vector<Slot> m_slots;
};
