/*
 * Supplies the Windows calls behind ShellOps and reduces the outcome of each start to success or
 * failure.
 */
#include <windows.h>
#include <shellapi.h>

#include <string>
#include <vector>

#include "commands/shell_ops.h"
#include "core/handle_win.h"
#include "core/path_win.h"

int RunCommandLine(const std::string& command_line) {
  // Nothing waits for the program; its handles close at once.
  return StartProcess(command_line, SW_SHOWMAXIMIZED, CREATE_NO_WINDOW) ? 1 : 0;
}

std::string GetWindowsFolder() {
  const std::string folder = WideCallText([](wchar_t* buffer, DWORD size) {
    return static_cast<DWORD>(GetSystemWindowsDirectoryW(buffer, size));
  });
  return folder.empty() ? kDefaultWindowsFolder : folder;
}

ShellOps SystemShellOps() {
  ShellOps ops;
  ops.open = [](const std::string& target) {
    const HINSTANCE result = ShellExecuteW(nullptr, L"open", Utf8ToWide(target).c_str(), nullptr,
                                           nullptr, SW_SHOWNORMAL);
    // ShellExecuteW returns a number in the guise of an HINSTANCE: above 32 means success,
    // anything else is an error code, so 2 (file not found) gives false.
    return reinterpret_cast<INT_PTR>(result) > 32;
  };
  ops.run = [](const std::string& command_line) { return RunCommandLine(command_line) != 0; };
  ops.windows_folder = GetWindowsFolder;
  return ops;
}
