// The loader's platform on Windows: the shell's folders, the file system and the converter run
// as a hidden process.
#include <windows.h>
#include <shlobj.h>
#include <shlwapi.h>

#include <string>
#include <vector>

#include "core/handle_win.h"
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
    const CProcess process = StartProcess(command_line, SW_HIDE);
    if (!process) return false;
    process.Wait();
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
    const CFileHandle in(CreateFileA(from.c_str(), GENERIC_READ,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!in) return false;
    CFileHandle out(CreateFileA(to.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_TEMPORARY, nullptr));
    if (!out) return false;
    std::vector<char> buffer(1 << 20);
    for (;;) {
      DWORD got = 0;
      if (!ReadFile(in.get(), buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr))
        return false;
      if (got == 0) break;
      DWORD put = 0;
      if (!WriteFile(out.get(), buffer.data(), got, &put, nullptr) || put != got) return false;
    }
    // The copy's last writes can still fail as it closes.
    return out.reset();
  }

  bool RemoveFolder(const std::string& folder) override {
    WIN32_FIND_DATAA found;
    // The search holds the folder open: it is closed before the folder is removed.
    if (const CFindHandle search(FindFirstFileA((folder + "*").c_str(), &found)); search) {
      do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
          DeleteFileA((folder + found.cFileName).c_str());
      } while (FindNextFileA(search.get(), &found));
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
