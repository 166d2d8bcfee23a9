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
