// The report formats as the save dialog offers them, and the pieces of the Report command that
// need no window: the final path and the writer by type.
#pragma once

#include <string>
#include <string_view>

#include "history/history_table.h"

// Each type's value is the index of its filter in the save dialog, counted from 1.
enum ReportType : int {
  REPORT_NONE = 0,
  REPORT_HTML = 1,
  REPORT_TEXT = 2,
  REPORT_XML = 3,
  REPORT_CSV = 4,
  REPORT_TIMELINE = 5,  // JSON Lines, one object a visit (reports/timeline_report.h)
};

struct ReportTypeInfo {
  ReportType type;
  const char* filter_text;  // what the dialog shows
  const char* pattern;
  const char* extension;  // replaces whatever extension the user typed
  bool open_in_shell;     // HTML goes to the default browser, the rest to Notepad
};

inline constexpr const char* kReportFilter =
    "HTML File (*.html)|*.html|Text File (*.txt)|*.txt|XML File (*.xml)|*.xml|"
    "CSV File (*.csv)|*.csv|Timeline (JSON Lines)|*.jsonl||";
inline constexpr const char* kReportInitialFileName = "SafariHistoryList";

// The type of a filter index, or null for any index but 1 to 5.
const ReportTypeInfo* FindReportType(int filter_index);

// The file name without its last extension, as PathRemoveExtensionA leaves it: the extension
// starts at the last dot that no space or backslash follows.
std::string_view RemoveFileExtension(std::string_view file_name);

// The path the report is written to: the chosen folder, a backslash, the chosen name without
// its extension, and the extension of the filter. Empty (write nothing) for an unknown filter.
std::string BuildReportPath(const std::string& chosen_path, int filter_index);

// Runs the writer of one of the four reports of sites; 0 without a word for another type.
int WriteReport(int type, const std::string& path, const HistoryTable& table);
