#include "history/visit_cells.h"

#include <cmath>

#include "core/iso_time.h"

std::string OriginCell(int64_t origin) {
  if (origin == 0) return std::string(kThisDeviceCell);
  if (origin == 1) return std::string(kSyncedCell);
  return std::to_string(origin);
}

void FormatTimeCells(double seconds, VisitDateFormatter& dates, TimeCells& out) {
  out.local_size = out.utc_size = 0;
  out.time = kNoVisitTime;
  // Beyond this the date is out of every platform's range anyway; the cast would overflow.
  if (std::isnan(seconds) || !(seconds > -9.0e18 && seconds < 9.0e18)) return;
  const auto whole = static_cast<int64_t>(seconds);  // toward zero, as the sites'
  out.local_size = dates.FormatSecondsInto(whole, out.local);
  out.utc_size = FormatUtcVisitedSecondsInto(whole, out.utc);
  if (!MacAbsoluteToMicros(seconds, out.time)) out.time = kNoVisitTime;
}
