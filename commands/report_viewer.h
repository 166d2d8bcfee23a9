// Opening a finished report: HTML in the user's browser through the shell, the text, XML and
// CSV reports in Notepad from the Windows folder.
#pragma once

#include <string>

#include "commands/shell_ops.h"

inline constexpr const char* kNotepadCommandFormat = "%s\\notepad.exe \"%s\"";

// Notepad's command line for a report, as long as the path needs. Empty when the path holds a
// double quote: it could not be quoted, and no Windows file name has one.
std::string NotepadCommandLine(const std::string& windows_folder, const std::string& report_path);

// Opens the report written with the save dialog's filter `filter_index` (1 HTML, 2 text,
// 3 XML, 4 CSV) in its type's viewer (ReportTypeInfo::open_in_shell). False when nothing was
// started; failures are not reported to the user.
bool OpenReportViewer(int filter_index, const std::string& report_path, const ShellOps& ops);
