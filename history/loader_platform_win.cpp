// The loader's platform on Windows: the shell's folders, the file system and the converter run
// as a hidden process.
#include <windows.h>
#include <shlobj.h>
#include <shlwapi.h>

#include <string>
#include <vector>

#include "history/loader.h"

namespace {

class WinLoaderPlatform : public LoaderPlatform {
 public:
  bool GetFolderPath(ShellFolder folder, std::string& path) override {
    char buffer[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathA(nullptr, static_cast<int>(folder), nullptr, SHGFP_TYPE_CURRENT,
                                buffer)))
      return false;
    path = buffer;
    return true;
  }

  bool FileExists(const std::string& path) override {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
  }

  bool ShellPathExists(const std::string& path) override {
    return PathFileExistsA(path.c_str()) != FALSE;
  }

  std::string GetTempFolder() override {
    std::vector<char> buffer(520);
    DWORD n = GetTempPathA(static_cast<DWORD>(buffer.size()), buffer.data());
    if (n >= buffer.size()) {
      buffer.resize(n + 1);
      n = GetTempPathA(static_cast<DWORD>(buffer.size()), buffer.data());
    }
    return n && n < buffer.size() ? std::string(buffer.data(), n) : std::string();
  }

  bool RunHiddenAndWait(const std::string& command_line) override {
    std::vector<char> line(command_line.begin(), command_line.end());
    line.push_back('\0');
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESHOWWINDOW;
    si.wShowWindow = SW_HIDE;
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                        &pi))
      return false;
    WaitForSingleObject(pi.hProcess, INFINITE);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return true;
  }

  bool RemoveFile(const std::string& path) override { return DeleteFileA(path.c_str()) != FALSE; }

  std::string OwnConverterPath() override {
    std::vector<char> buffer(MAX_PATH);
    for (;;) {
      const DWORD n = GetModuleFileNameA(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
      if (n == 0) return {};
      if (n < buffer.size()) {
        std::string path(buffer.data(), n);
        return path.substr(0, path.rfind('\\') + 1) + "plutil.exe";
      }
      buffer.resize(buffer.size() * 2);
    }
  }
};

}  // namespace

LoaderPlatform& SystemLoaderPlatform() {
  static WinLoaderPlatform platform;
  return platform;
}
