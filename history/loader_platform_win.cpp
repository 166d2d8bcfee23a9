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

  // A folder of a new name in the user's temp folder, which only the user can reach; an
  // existing folder of that name is never taken over.
  std::string MakePrivateFolder() override {
    const std::string base = GetTempFolder();
    if (base.empty()) return {};
    static LONG serial = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
      const std::string folder = base + "wayglean-" + std::to_string(GetCurrentProcessId()) +
                                 "-" + std::to_string(InterlockedIncrement(&serial)) + "-" +
                                 std::to_string(GetTickCount()) + "\\";
      if (CreateDirectoryA(folder.c_str(), nullptr)) return folder;
      if (GetLastError() != ERROR_ALREADY_EXISTS) return {};
    }
    return {};
  }

  bool CopyFileBytes(const std::string& from, const std::string& to) override {
    // Sharing everything: the browser may go on writing its history while we read it.
    HANDLE in = CreateFileA(from.c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (in == INVALID_HANDLE_VALUE) return false;
    HANDLE out = CreateFileA(to.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                             FILE_ATTRIBUTE_TEMPORARY, nullptr);
    bool ok = out != INVALID_HANDLE_VALUE;
    std::vector<char> buffer(1 << 20);
    while (ok) {
      DWORD got = 0;
      if (!ReadFile(in, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr)) {
        ok = false;
      } else if (got == 0) {
        break;
      } else {
        DWORD put = 0;
        ok = WriteFile(out, buffer.data(), got, &put, nullptr) && put == got;
      }
    }
    CloseHandle(in);
    if (out != INVALID_HANDLE_VALUE && !CloseHandle(out)) ok = false;
    return ok;
  }

  bool RemoveFolder(const std::string& folder) override {
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
      do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
          DeleteFileA((folder + found.cFileName).c_str());
      } while (FindNextFileA(search, &found));
      FindClose(search);
    }
    return RemoveDirectoryA(folder.c_str()) != FALSE;
  }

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
