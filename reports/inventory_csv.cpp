/*
 * Turns each inventory line into ten text fields and writes them as one CSV row, quoting where
 * WriteField finds it necessary. Values go out through WriteExact, so a line break inside one
 * stays as it is, while row ends go through Write and become carriage return + line feed. A failed
 * open and a failed write or close end in the same message and a result of 0.
 */
#include "reports/inventory_csv.h"

#include <cstdio>
#include <iterator>
#include <string_view>

#include "core/message.h"
#include "reports/report_file.h"

namespace {

void WriteField(ReportFile& file, std::string_view value) {
  if (value.find_first_of(",\"\r\n") == std::string_view::npos) {
    file.WriteExact(value);
    return;
  }
  file.WriteExact("\"");
  // Each pass writes up to and including a quote, then a second quote, so a"b goes out as "a""b"
  // once the outer quotes are on.
  for (size_t quote; (quote = value.find('"')) != std::string_view::npos;) {
    file.WriteExact(value.substr(0, quote + 1));
    file.WriteExact("\"");
    value.remove_prefix(quote + 1);
  }
  file.WriteExact(value);
  file.WriteExact("\"");
}

// Days since 1970-01-01 as a date of the proleptic Gregorian calendar (H. Hinnant's
// civil_from_days), for every time a file system can hold, before 1970 included.
void CivilFromDays(int64_t days, int64_t& year, unsigned& month, unsigned& day) {
  // The shift counts days from 0000-03-01, which puts a leap day at the end of its year; an era is
  // 400 years, or 146097 days. Day 0 becomes 719468: era 4, day 135080 of the era, year 369, day
  // 306 of that year, shifted month 10, hence 1 January of 369 + 1600 + 1 = 1970.
  days += 719468;
  // Integer division truncates toward zero, so a negative count is lowered first: -1 gives era -1,
  // not 0.
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const auto day_of_era = static_cast<unsigned>(days - era * 146097);
  const unsigned year_of_era =
      (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const unsigned day_of_year =
      day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  const unsigned shifted_month = (5 * day_of_year + 2) / 153;
  day = day_of_year - (153 * shifted_month + 2) / 5 + 1;
  month = shifted_month < 10 ? shifted_month + 3 : shifted_month - 9;
  year = static_cast<int64_t>(year_of_era) + era * 400 + (month <= 2);
}

}  // namespace

std::string InventoryTimeText(const FileTime& time) {
  int64_t days = time.seconds / 86400, rest = time.seconds % 86400;
  // The remainder takes the sign of the seconds: -1 splits into day 0 and rest -1, corrected to
  // day -1 and 86399, which is 1969-12-31T23:59:59Z.
  if (rest < 0) {
    --days;
    rest += 86400;
  }
  int64_t year;
  unsigned month, day;
  CivilFromDays(days, year, month, day);
  char text[48];
  std::snprintf(text, sizeof text, "%04lld-%02u-%02uT%02d:%02d:%02dZ", static_cast<long long>(year),
                month, day, static_cast<int>(rest / 3600), static_cast<int>(rest / 60 % 60),
                static_cast<int>(rest % 60));
  return text;
}

std::string InventoryChangeText(const InventoryLine& line) {
  switch (line.check) {
    case InventoryCheck::NotChecked: return "";
    case InventoryCheck::Unchanged: return "no";
    case InventoryCheck::Changed: return "yes: " + line.change;
  }
  return "";
}

int WriteInventoryCsv(const std::string& path, const std::vector<InventoryLine>& lines) {
  ReportFile file;
  if (file.Open(path)) {
    file.Write(kInventoryCsvHeader);
    file.Write("\n");
    for (const InventoryLine& line : lines) {
      // The order must match the columns of kInventoryCsvHeader. Without have_facts the size and
      // time stay empty instead of showing a zero.
      const std::string fields[] = {
          line.relative_path,
          line.what,
          line.source,
          line.have_facts ? std::to_string(line.size) : "",
          line.sha256,
          line.have_facts ? InventoryTimeText(line.modified) : "",
          line.schema_version ? std::to_string(*line.schema_version) : "",
          line.rows_read ? std::to_string(*line.rows_read) : "",
          line.not_read_because,
          InventoryChangeText(line),
      };
      for (size_t i = 0; i < std::size(fields); ++i) {
        if (i) file.WriteExact(",");
        WriteField(file, fields[i]);
      }
      file.Write("\n");
    }
    if (file.Close()) return 1;
  }
  ShowMessage(kMsgInventoryFailed, WG_MB_OK | WG_MB_ICONERROR);
  return 0;
}
