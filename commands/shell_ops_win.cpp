#include <windows.h>
#include <shellapi.h>

#include <string>
#include <vector>

#include "commands/shell_ops.h"

int RunCommandLine(const std::string& command_line) {
  // CreateProcessA may write into the command line, so it gets a copy of its own.
  std::vector<char> line(command_line.begin(), command_line.end());
  line.push_back('\0');
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_SHOWMAXIMIZED;
  PROCESS_INFORMATION info = {};
  if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                      nullptr, &startup, &info)) {
    GetLastError();  // nothing the user could act on
    return 0;
  }
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  return 1;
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
