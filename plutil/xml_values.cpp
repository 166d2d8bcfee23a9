/*
 * Turns the text of leaf elements into integers, doubles, seconds and bytes. The number and date
 * parsers trim the text, take the sign themselves and refuse it if anything is left over at the
 * end. The outputs count only when nullptr is returned, since some are set before the text has
 * been fully checked.
 */
#include "plutil/xml_values.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include "core/base64.h"
#include "core/plist_date.h"

const char* ParseXmlInteger(XmlText t, uint64_t& magnitude, bool& negative) {
  t = TrimXml(t);
  const char* s = t.data;
  const char* e = t.data + t.size;
  negative = false;
  if (s < e && (*s == '-' || *s == '+')) negative = *s++ == '-';
  int base = 10;
  // A bare `0x` is not taken as hexadecimal: it is read as decimal, stops at the `x` and is
  // refused as malformed.
  if (e - s > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    base = 16;
    s += 2;
  }
  magnitude = 0;
  const auto r = std::from_chars(s, e, magnitude, base);
  // from_chars moves past the digits of a number that is too large, so trailing junk is told apart
  // from overflow here. Below, -9223372036854775808 just passes.
  if (s == e || r.ptr != e) return "malformed integer";
  if (r.ec != std::errc() || (negative && magnitude > (uint64_t(1) << 63))) {
    return "integer out of range";
  }
  return nullptr;
}

const char* ParseXmlReal(XmlText text, double& value) {
  text = TrimXml(text);
  const char* s = text.data;
  const char* e = text.data + text.size;
  bool negative = false;
  if (s < e && (*s == '-' || *s == '+')) negative = *s++ == '-';
  const size_t n = static_cast<size_t>(e - s);
  if (XmlEqualsNoCase(s, n, "nan")) {
    value = std::nan("");
  } else if (XmlEqualsNoCase(s, n, "inf") || XmlEqualsNoCase(s, n, "infinity")) {
    value = HUGE_VAL;
  } else {
    // from_chars would accept a minus of its own, so `--5` has to be refused here.
    if (s == e || *s == '-' || *s == '+') return "malformed real number";
    const auto r = std::from_chars(s, e, value, std::chars_format::general);
    if (r.ptr != e) return "malformed real number";
    if (r.ec == std::errc::result_out_of_range) {
      // Too large becomes infinity, too small zero, as strtod gives them.
      const std::string copy(s, e);
      value = std::strtod(copy.c_str(), nullptr);
    } else if (r.ec != std::errc()) {
      return "malformed real number";
    }
  }
  if (negative) value = -value;
  return nullptr;
}

const char* ParseXmlDate(XmlText t, double& seconds) {
  t = TrimXml(t);
  const char* s = t.data;
  const char* e = t.data + t.size;
  const bool bc = s < e && *s == '-';
  if (bc) ++s;
  // At most twelve digits are read, which keeps the year well within 64 bits; a thirteenth is then
  // refused as a malformed date.
  int64_t year = 0;
  const char* digits = s;
  while (s < e && *s >= '0' && *s <= '9' && s - digits < 12) year = year * 10 + (*s++ - '0');
  if (s - digits < 4) return "malformed date";
  if (bc) year = -year;
  // Parts left out keep these defaults, so `2024-03Z` is midnight on 1 March 2024.
  int parts[5] = {1, 1, 0, 0, 0};
  const char seps[5] = {'-', '-', 'T', ':', ':'};
  for (int i = 0; i < 5 && s < e && *s != 'Z'; ++i) {
    if (*s++ != seps[i] || e - s < 2 || s[0] < '0' || s[0] > '9' || s[1] < '0' || s[1] > '9') {
      return "malformed date";
    }
    parts[i] = (s[0] - '0') * 10 + (s[1] - '0');
    s += 2;
  }
  if (s + 1 != e || *s != 'Z') return "malformed date";
  static const int kDays[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const int month = parts[0], day = parts[1];
  if (month < 1 || month > 12 || day < 1 || day > kDays[month - 1] ||
      (month == 2 && day == 29 && !IsLeapYear(year)) || parts[2] > 23 || parts[3] > 59 ||
      parts[4] > 59) {
    return "date out of range";
  }
  // Both terms are days since 1970, so 2001-01-02T00:00:01Z gives 1 day and then 86401 seconds.
  const int64_t days = DaysFromCivil(year, month, day) - kSecondsFrom1970To2001 / 86400;
  seconds = static_cast<double>(days) * 86400 + parts[2] * 3600 + parts[3] * 60 + parts[4];
  return nullptr;
}

const char* ParseXmlData(XmlText t, std::string& bytes) {
  return DecodeBase64(std::string_view(t.data, t.size), bytes) ? nullptr : "malformed base64 data";
}
