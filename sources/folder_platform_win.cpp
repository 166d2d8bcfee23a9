// Folders on Windows. A reparse point (a symbolic link, a junction, a mount point) is reported as
// a link and never entered, so a junction that points back up the tree ends the search there.
#include <windows.h>

#include "core/handle_win.h"
#include "core/path_win.h"
#include "sources/folder_platform.h"

namespace {

EntryType TypeOfAttributes(DWORD attributes) {
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return EntryType::Link;
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return EntryType::Folder;
  if (attributes & FILE_ATTRIBUTE_DEVICE) return EntryType::Other;
  return EntryType::File;
}

// FILETIME counts 100 ns from 1601-01-01; the inventory counts from 1970-01-01.
FileTime FromFileTime(const FILETIME& time) {
  constexpr int64_t kTicksPerSecond = 10000000;
  constexpr int64_t k1601To1970 = 11644473600LL * kTicksPerSecond;
  const int64_t ticks =
      static_cast<int64_t>((uint64_t{time.dwHighDateTime} << 32) | time.dwLowDateTime) -
      k1601To1970;
  int64_t seconds = ticks / kTicksPerSecond, rest = ticks % kTicksPerSecond;
  if (rest < 0) {
    --seconds;
    rest += kTicksPerSecond;
  }
  return {seconds, static_cast<uint32_t>(rest * 100)};
}

class WinFolderPlatform : public FolderPlatform {
 public:
  bool ListFolder(const std::string& folder, std::vector<FolderEntry>& entries,
                  size_t& unnamed) override {
    entries.clear();
    unnamed = 0;
    // The folder itself must not be a link either: FindFirstFile would list its target.
    const std::wstring wide_folder = WidePath(folder);
    const DWORD attributes = GetFileAttributesW(wide_folder.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || TypeOfAttributes(attributes) != EntryType::Folder)
      return false;
    const std::wstring pattern = WidePath(JoinPath(folder, "*"));
    WIN32_FIND_DATAW found;
    // The short names are never needed, and large fetches halve the calls into the system.
    const CFindHandle search(FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found,
                                              FindExSearchNameMatch, nullptr,
                                              FIND_FIRST_EX_LARGE_FETCH));
    if (!search) return GetLastError() == ERROR_FILE_NOT_FOUND;  // an empty drive root
    std::string name;
    do {
      const wchar_t* n = found.cFileName;
      if (n[0] == L'.' && (n[1] == 0 || (n[1] == L'.' && n[2] == 0))) continue;
      if (!NarrowUtf8(n, name)) {
        ++unnamed;
        continue;
      }
      entries.push_back({name, TypeOfAttributes(found.dwFileAttributes)});
    } while (FindNextFileW(search.get(), &found));
    return GetLastError() == ERROR_NO_MORE_FILES;
  }

  bool Facts(const std::string& path, PathFacts& facts) override {
    WIN32_FILE_ATTRIBUTE_DATA data;
    const std::wstring wide = WidePath(path);
    if (wide.empty() || !GetFileAttributesExW(wide.c_str(), GetFileExInfoStandard, &data))
      return false;
    facts.type = TypeOfAttributes(data.dwFileAttributes);
    facts.size = (uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
    facts.modified = FromFileTime(data.ftLastWriteTime);
    return true;
  }
};

}  // namespace

FolderPlatform& SystemFolderPlatform() {
  static WinFolderPlatform platform;
  return platform;
}
