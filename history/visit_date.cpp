#include "history/visit_date.h"

#include <ctime>

#include "core/plist_date.h"
#include "core/text.h"

namespace {
constexpr int64_t kLastAcceptedTime = 32535215999;  // 3000-12-31 23:59:59 UTC

bool ToLocalTime(int64_t t, std::tm& out) {
#ifdef _WIN32
  const __time64_t value = t;
  return _localtime64_s(&out, &value) == 0;
#else
  const std::time_t value = static_cast<std::time_t>(t);
  return localtime_r(&value, &out) != nullptr;
#endif
}
}  // namespace

std::string FormatVisitedDate(std::string_view seconds_since_2001) {
  return FormatVisitedSeconds(ParseLeadingInt64(seconds_since_2001));
}

std::string FormatVisitedSeconds(int64_t seconds) {
  if (seconds < -kSecondsFrom1970To2001 || seconds > kLastAcceptedTime - kSecondsFrom1970To2001)
    return {};
  std::tm local{};
  if (!ToLocalTime(seconds + kSecondsFrom1970To2001, local)) return {};
  // "%.2d-%.2d-%.4d  %.2d:%.2d:%.2d", written by hand: this runs once per history entry.
  char text[] = "dd-mm-yyyy  hh:mm:ss";
  auto put = [&text](int at, int digits, int value) {
    for (int i = digits - 1; i >= 0; --i, value /= 10) text[at + i] = static_cast<char>('0' + value % 10);
  };
  put(0, 2, local.tm_mday);
  put(3, 2, local.tm_mon + 1);
  put(6, 4, local.tm_year + 1900);
  put(12, 2, local.tm_hour);
  put(15, 2, local.tm_min);
  put(18, 2, local.tm_sec);
  return std::string(text, sizeof text - 1);
}
