// The loader's platform on Windows: the shell's folders, the file system and the converter run
// as a hidden process. Every path goes to the system through the wide calls, so a file is found
// whatever the script of its name and however long its path.
#include <windows.h>
#include <sddl.h>
#include <shlobj.h>
#include <shlwapi.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "core/handle_win.h"
#include "core/path_win.h"
#include "history/loader.h"

namespace {

// The file in each private folder that marks it in use: it is held open, shared with no one,
// for as long as the folder is, and the system closes it when the process ends however it ends;
// then it can be deleted, which no one can while it is held.
constexpr const wchar_t* kLockName = L".wayglean-lock";
constexpr const char* kFolderPrefix = "wayglean-";
// A folder without the mark is taken for stale only once it is this old (in 100 ns units: ten
// minutes), so that one being made at this moment is left alone.
constexpr ULONGLONG kUnmarkedFolderAge = 600ull * 10000000ull;

bool IsMissing(DWORD error) {
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
         error == ERROR_INVALID_NAME || error == ERROR_BAD_NETPATH;
}

bool IsNoRoom(DWORD error) {
  return error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL ||
         error == ERROR_NOT_ENOUGH_MEMORY || error == ERROR_OUTOFMEMORY ||
         error == ERROR_NOT_ENOUGH_QUOTA;
}

ULONGLONG AsNumber(const FILETIME& time) {
  return (ULONGLONG{time.dwHighDateTime} << 32) | time.dwLowDateTime;
}

// Opens a file for reading without following a link at its end; `kind` tells what is there.
// Only a regular file is given back open: a device or a pipe is never read from.
CFileHandle OpenRegular(const std::string& path, FileStamp::Kind& kind,
                        DWORD flags = FILE_FLAG_SEQUENTIAL_SCAN) {
  // Sharing everything: the browser may go on writing its history while we read it.
  CFileHandle file(
      CreateFileW(WidePath(path).c_str(), GENERIC_READ,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                  flags | FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!file) {
    kind = IsMissing(GetLastError()) ? FileStamp::Kind::Missing : FileStamp::Kind::Unreadable;
    return file;
  }
  BY_HANDLE_FILE_INFORMATION info;
  if (GetFileType(file.get()) != FILE_TYPE_DISK || !GetFileInformationByHandle(file.get(), &info)) {
    kind = FileStamp::Kind::Other;
    return CFileHandle();
  }
  if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
    kind = FileStamp::Kind::Folder;
    return CFileHandle();
  }
  if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
    kind = FileStamp::Kind::Other;
    return CFileHandle();
  }
  kind = FileStamp::Kind::Regular;
  return file;
}

// Removes the files of a folder (none of ours has folders in it), then the folder.
bool RemoveFolderAndFiles(const std::wstring& folder) {
  WIN32_FIND_DATAW found;
  // The search holds the folder open: it is closed before the folder is removed.
  if (const CFindHandle search(FindFirstFileW((folder + L"*").c_str(), &found)); search) {
    do {
      if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        DeleteFileW((folder + found.cFileName).c_str());
    } while (FindNextFileW(search.get(), &found));
  }
  return RemoveDirectoryW(folder.c_str()) != FALSE;
}

// A folder's security that lets the current user alone in (and no one else, the
// administrators included, unless they take ownership); null when it cannot be made.
class OwnerOnlySecurity {
 public:
  OwnerOnlySecurity() {
    HANDLE raw = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &raw)) return;
    const CHandle token(raw);
    DWORD size = 0;
    GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
    std::vector<BYTE> user(size ? size : 1);
    wchar_t* text = nullptr;
    if (!GetTokenInformation(token.get(), TokenUser, user.data(), size, &size) ||
        !ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid, &text))
      return;
    const CLocalMemory<wchar_t> sid(text);
    // Protected (no rights inherited from the temporary folder), full control for the user, for
    // the folder and what is made in it.
    const std::wstring sddl = std::wstring(L"D:P(A;OICI;FA;;;") + sid.get() + L")";
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1,
                                                             &descriptor, nullptr))
      m_descriptor.reset(descriptor);
  }

  SECURITY_ATTRIBUTES* Attributes() {
    if (!m_descriptor) return nullptr;
    m_attributes = {sizeof m_attributes, m_descriptor.get(), FALSE};
    return &m_attributes;
  }

 private:
  CLocalMemory<void> m_descriptor;
  SECURITY_ATTRIBUTES m_attributes{};
};

class WinLoaderPlatform : public LoaderPlatform {
 public:
  bool GetFolderPath(ShellFolder folder, std::string& path) override {
    wchar_t buffer[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathW(nullptr, static_cast<int>(folder), nullptr, SHGFP_TYPE_CURRENT,
                                buffer)))
      return false;
    path = WideToUtf8(buffer);
    return true;
  }

  bool FileExists(const std::string& path) override {
    return GetFileAttributesW(WidePath(path).c_str()) != INVALID_FILE_ATTRIBUTES;
  }

  bool ShellPathExists(const std::string& path) override {
    const std::wstring wide = WidePath(path);
    // The shell's test knows no path of MAX_PATH characters or more.
    if (wide.size() >= MAX_PATH) return GetFileAttributesW(wide.c_str()) != INVALID_FILE_ATTRIBUTES;
    return PathFileExistsW(wide.c_str()) != FALSE;
  }

  std::string GetTempFolder() override {
    return WideCallText([](wchar_t* buffer, DWORD size) { return GetTempPathW(size, buffer); });
  }

  bool RunHiddenAndWait(const std::string& command_line, const std::atomic<bool>* cancel) override {
    const CProcess process = StartProcess(command_line, SW_HIDE);
    if (!process) return false;
    if (!cancel) {
      process.Wait();
      return true;
    }
    while (process.Wait(50) == WAIT_TIMEOUT) {
      if (cancel->load(std::memory_order_relaxed)) {
        TerminateProcess(process.Handle(), 1);
        process.Wait();
        break;
      }
    }
    return true;
  }

  bool RemoveFile(const std::string& path) override {
    return DeleteFileW(WidePath(path).c_str()) != FALSE;
  }

  // A folder of a new name in the user's temp folder, which only the user can reach; an
  // existing folder of that name is never taken over.
  std::string MakePrivateFolder() override {
    const std::string base = GetTempFolder();
    if (base.empty()) return {};
    static LONG serial = 0;
    OwnerOnlySecurity security;
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::string folder = base + kFolderPrefix + std::to_string(GetCurrentProcessId()) + "-" +
                           std::to_string(InterlockedIncrement(&serial)) + "-" +
                           std::to_string(GetTickCount()) + "\\";
      const std::wstring wide = WidePath(folder);
      if (!CreateDirectoryW(wide.c_str(), security.Attributes())) {
        if (GetLastError() != ERROR_ALREADY_EXISTS) return {};
        continue;
      }
      CFileHandle mark(CreateFileW((wide + kLockName).c_str(), GENERIC_WRITE, 0, nullptr,
                                   CREATE_NEW, FILE_ATTRIBUTE_TEMPORARY, nullptr));
      if (!mark) {
        RemoveFolderAndFiles(wide);
        return {};
      }
      std::lock_guard<std::mutex> lock(m_mutex);
      m_marks.emplace(folder, std::move(mark));
      return folder;
    }
    return {};
  }

  bool RemoveFolder(const std::string& folder) override {
    {
      // The mark is let go first, so that it goes with the other files.
      std::lock_guard<std::mutex> lock(m_mutex);
      m_marks.erase(folder);
    }
    return RemoveFolderAndFiles(WidePath(folder));
  }

  void RemoveStalePrivateFolders() override {
    const std::wstring base = WidePath(GetTempFolder());
    if (base.empty()) return;
    WIN32_FIND_DATAW found;
    std::vector<std::wstring> stale;
    const std::wstring prefix = Utf8ToWide(kFolderPrefix);
    if (const CFindHandle search(FindFirstFileW((base + prefix + L"*").c_str(), &found)); search) {
      FILETIME now;
      GetSystemTimeAsFileTime(&now);
      do {
        // Only folders, never a link that stands for one.
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ||
            (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
          continue;
        const std::wstring folder = base + found.cFileName + L"\\";
        // A mark still held cannot be deleted.
        const std::wstring mark = folder + kLockName;
        const bool marked = GetFileAttributesW(mark.c_str()) != INVALID_FILE_ATTRIBUTES;
        if (marked ? DeleteFileW(mark.c_str()) != FALSE
                   : AsNumber(now) - AsNumber(found.ftLastWriteTime) > kUnmarkedFolderAge)
          stale.push_back(folder);
      } while (FindNextFileW(search.get(), &found));
    }
    for (const std::wstring& folder : stale) RemoveFolderAndFiles(folder);
  }

  FileStamp StampFile(const std::string& path, size_t head) override {
    FileStamp stamp;
    const CFileHandle file = OpenRegular(path, stamp.kind, 0);
    if (!file) return stamp;
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(file.get(), &info)) {
      stamp.kind = FileStamp::Kind::Unreadable;
      return stamp;
    }
    stamp.size = (uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
    stamp.modified = static_cast<int64_t>(AsNumber(info.ftLastWriteTime));
    stamp.head.resize(head);
    DWORD got = 0;
    if (head && !ReadFile(file.get(), stamp.head.data(), static_cast<DWORD>(head), &got, nullptr))
      got = 0;
    stamp.head.resize(got);
    return stamp;
  }

  CopyResult CopyFileBytes(const std::string& from, const std::string& to) override {
    FileStamp::Kind kind;
    const CFileHandle in = OpenRegular(from, kind);
    if (!in)
      return kind == FileStamp::Kind::Other || kind == FileStamp::Kind::Folder
                 ? CopyResult::NotRegular
                 : CopyResult::Failed;
    CFileHandle out(CreateFileW(WidePath(to).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_TEMPORARY, nullptr));
    auto failure = [] {
      return IsNoRoom(GetLastError()) ? CopyResult::NoRoom : CopyResult::Failed;
    };
    if (!out) return failure();
    std::vector<char> buffer(1 << 20);
    for (;;) {
      DWORD got = 0;
      if (!ReadFile(in.get(), buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr))
        return CopyResult::Failed;
      if (got == 0) break;
      DWORD put = 0;
      if (!WriteFile(out.get(), buffer.data(), got, &put, nullptr) || put != got) return failure();
    }
    // The copy's last writes can still fail as it closes.
    return out.reset() ? CopyResult::Copied : failure();
  }

  std::string OwnConverterPath() override {
    const std::string self = WideCallText(
        [](wchar_t* buffer, DWORD size) { return GetModuleFileNameW(nullptr, buffer, size); });
    if (self.empty()) return {};
    return self.substr(0, self.rfind('\\') + 1) + "plutil.exe";
  }

 private:
  std::mutex m_mutex;
  std::map<std::string, CFileHandle> m_marks;  // each private folder's mark, held open
};

}  // namespace

LoaderPlatform& SystemLoaderPlatform() {
  static WinLoaderPlatform platform;
  return platform;
}
