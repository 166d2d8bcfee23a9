/*
 * Ties a save dialog filter index to a report format, its file extension and its writer. The index
 * chosen in the dialog goes through FindReportType, BuildReportPath puts that type's extension on
 * the chosen name, and WriteReport passes the finished path and the table to the writer.
 */
#include "reports/report_types.h"

#include "reports/report_writers.h"

namespace {

constexpr ReportTypeInfo kReportTypes[] = {
    {REPORT_HTML, "HTML File (*.html)", "*.html", ".html", true},
    {REPORT_TEXT, "Text File (*.txt)", "*.txt", ".txt", false},
    {REPORT_XML, "XML File (*.xml)", "*.xml", ".xml", false},
    {REPORT_CSV, "CSV File (*.csv)", "*.csv", ".csv", false},
    {REPORT_TIMELINE, "Timeline (JSON Lines)", "*.jsonl", ".jsonl", false},
};

}  // namespace

// Rows are matched by their type, not their position, and the pointer leads into the static table,
// so it stays valid and is not to be freed.
const ReportTypeInfo* FindReportType(int filter_index) {
  for (const ReportTypeInfo& info : kReportTypes)
    if (info.type == filter_index) return &info;
  return nullptr;
}

std::string_view RemoveFileExtension(std::string_view file_name) {
  size_t dot = std::string_view::npos;
  for (size_t i = 0; i < file_name.size(); ++i) {
    const char c = file_name[i];
    // A space or backslash cancels an earlier dot: "v1.2 list" stays whole, while "list.old.txt"
    // becomes "list.old".
    if (c == '\\' || c == ' ') dot = std::string_view::npos;
    else if (c == '.') dot = i;
  }
  return dot == std::string_view::npos ? file_name : file_name.substr(0, dot);
}

std::string BuildReportPath(const std::string& chosen_path, int filter_index) {
  const ReportTypeInfo* info = FindReportType(filter_index);
  if (!info) return {};
  const size_t slash = chosen_path.rfind('\\');
  const std::string_view folder = slash == std::string::npos
                                      ? std::string_view()
                                      : std::string_view(chosen_path).substr(0, slash);
  const std::string_view name = slash == std::string::npos
                                    ? std::string_view(chosen_path)
                                    : std::string_view(chosen_path).substr(slash + 1);
  // For filter 4, "C:\Out\list.txt" gives "C:\Out\list.csv".
  std::string path(folder);
  path += '\\';
  path += RemoveFileExtension(name);
  path += info->extension;
  return path;
}

int WriteReport(int type, const std::string& path, const HistoryTable& table) {
  switch (type) {
    case REPORT_HTML: return WriteHtmlReport(path, table);
    case REPORT_TEXT: return WriteTextReport(path, table);
    case REPORT_XML: return WriteXmlReport(path, table);
    case REPORT_CSV: return WriteCsvReport(path, table);
    // REPORT_TIMELINE ends here too: it has a row in kReportTypes and so gets a path, but this
    // switch has no writer for it.
    default: return 0;
  }
}
