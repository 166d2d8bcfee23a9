/*
 * Looks up the report's type and starts its viewer through the caller's ShellOps, giving false
 * when the type is unknown or the needed call is not set.
 */
#include "commands/report_viewer.h"

#include "reports/report_types.h"

std::string NotepadCommandLine(const std::string& windows_folder, const std::string& report_path) {
  if (report_path.find('"') != std::string::npos) return std::string();
  return windows_folder + "\\notepad.exe \"" + report_path + "\"";
}

bool OpenReportViewer(int filter_index, const std::string& report_path, const ShellOps& ops) {
  const ReportTypeInfo* type = FindReportType(filter_index);
  if (!type) return false;
  // An empty std::function throws std::bad_function_call when called, so it is tested first.
  if (type->open_in_shell) return ops.open && ops.open(report_path);
  std::string folder = ops.windows_folder ? ops.windows_folder() : std::string();
  if (folder.empty()) folder = kDefaultWindowsFolder;
  const std::string command_line = NotepadCommandLine(folder, report_path);
  return !command_line.empty() && ops.run && ops.run(command_line);
}
