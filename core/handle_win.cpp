#include "core/handle_win.h"

#include <vector>

#include "core/path_win.h"

CProcess StartProcess(const std::string& command_line, WORD show, DWORD flags) {
  // CreateProcessW may write into the command line, so it gets a copy of its own.
  const std::wstring wide = Utf8ToWide(command_line);
  std::vector<wchar_t> line(wide.begin(), wide.end());
  line.push_back(L'\0');
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = show;
  PROCESS_INFORMATION info = {};
  if (!::CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, flags, nullptr, nullptr,
                        &startup, &info))
    return CProcess();
  return CProcess(info);
}
