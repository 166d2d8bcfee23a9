// Looking at folders without following links: what discovery needs of the file system. Paths
// are UTF-8; on Windows they become UTF-16 at the call (core/path_win.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "history/inventory.h"

#ifdef _WIN32
inline constexpr char kPathSeparator = '\\';
#else
inline constexpr char kPathSeparator = '/';
#endif

enum class EntryType {
  File,    // a regular file
  Folder,  // a real folder
  Link,    // a symbolic link, junction or other reparse point: never followed
  Other,   // a device, pipe or socket
};

struct FolderEntry {
  std::string name;
  EntryType type;
};

struct PathFacts {
  EntryType type = EntryType::Other;
  uint64_t size = 0;
  FileTime modified;
};

class FolderPlatform {
 public:
  virtual ~FolderPlatform() = default;
  // The entries of `folder` without "." and "..", in the order the system gives. False when the
  // folder cannot be listed (missing, no access, or a link itself). A name the program cannot
  // carry as UTF-8 is left out and counted in `unnamed`.
  virtual bool ListFolder(const std::string& folder, std::vector<FolderEntry>& entries,
                          size_t& unnamed) = 0;
  // The facts of the path itself: a link is described, not followed. False when it is not there.
  virtual bool Facts(const std::string& path, PathFacts& facts) = 0;
};

// The system's own (POSIX calls, or the Win32 calls on Windows).
FolderPlatform& SystemFolderPlatform();

inline std::string JoinPath(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  const char last = folder.back();
  if (last == kPathSeparator || last == '/') return folder + name;
  return folder + kPathSeparator + name;
}
