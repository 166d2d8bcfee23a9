#include "commands/report_viewer.h"

std::string NotepadCommandLine(const std::string& windows_folder, const std::string& report_path) {
  if (report_path.find('"') != std::string::npos) return std::string();
  return windows_folder + "\\notepad.exe \"" + report_path + "\"";
}

bool OpenReportViewer(int filter_index, const std::string& report_path, const ShellOps& ops) {
  switch (filter_index) {
    case 1:
      return ops.open && ops.open(report_path);
    case 2:
    case 3:
    case 4: {
      std::string folder = ops.windows_folder ? ops.windows_folder() : std::string();
      if (folder.empty()) folder = kDefaultWindowsFolder;
      const std::string command_line = NotepadCommandLine(folder, report_path);
      return !command_line.empty() && ops.run && ops.run(command_line);
    }
    default:
      return false;
  }
}
