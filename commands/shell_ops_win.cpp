#include <windows.h>
#include <shellapi.h>

#include <string>
#include <vector>

#include "commands/shell_ops.h"
#include "core/handle_win.h"

int RunCommandLine(const std::string& command_line) {
  // Nothing waits for the program; its handles close at once.
  return StartProcess(command_line, SW_SHOWMAXIMIZED, CREATE_NO_WINDOW) ? 1 : 0;
}

std::string GetWindowsFolder() {
  std::vector<char> buffer(512, '\0');
  UINT n = GetSystemWindowsDirectoryA(buffer.data(), static_cast<UINT>(buffer.size()));
  if (n >= buffer.size()) {
    buffer.assign(n + 1, '\0');
    n = GetSystemWindowsDirectoryA(buffer.data(), static_cast<UINT>(buffer.size()));
  }
  if (n == 0 || n >= buffer.size()) return kDefaultWindowsFolder;
  return std::string(buffer.data(), n);
}

ShellOps SystemShellOps() {
  ShellOps ops;
  ops.open = [](const std::string& target) {
    const HINSTANCE result =
        ShellExecuteA(nullptr, "open", target.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    return reinterpret_cast<INT_PTR>(result) > 32;
  };
  ops.run = [](const std::string& command_line) { return RunCommandLine(command_line) != 0; };
  ops.windows_folder = GetWindowsFolder;
  return ops;
}
