// The cells the History.db reader makes of a database's values, for every reading that lists a
// database's rows (the live rows, and rows recovered from the file's bytes): the same value
// reads the same whichever way it was found.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "history/history_table.h"
#include "history/visit_date.h"

// A visit's origin: 0 is this device, 1 a synced visit, and any other number is shown as it is.
std::string OriginCell(int64_t origin);

// A moment as the browser counts it, seconds since 2001, as the date cells show it: in local
// time and in UTC, cut toward zero to whole seconds, and the moment itself.
struct TimeCells {
  char local[VisitDateFormatter::kVisitDateLength];
  char utc[VisitDateFormatter::kVisitDateLength];
  size_t local_size = 0, utc_size = 0;
  VisitTime time = kNoVisitTime;
  std::string_view Local() const { return {local, local_size}; }
  std::string_view Utc() const { return {utc, utc_size}; }
};
// Empty cells and kNoVisitTime for a time that is none (NaN) or lies outside every date's range.
void FormatTimeCells(double seconds_since_2001, VisitDateFormatter& dates, TimeCells& out);
