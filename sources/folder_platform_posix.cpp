// Folders on POSIX systems: each folder is opened without following a link in its last part,
// and listed through that one handle, so a folder swapped for a link while it is searched is
// refused rather than followed.
#ifndef _GNU_SOURCE
#define _GNU_SOURCE  // getdents64
#endif
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "sources/folder_platform.h"

namespace {

EntryType TypeOfMode(mode_t mode) {
  if (S_ISREG(mode)) return EntryType::File;
  if (S_ISDIR(mode)) return EntryType::Folder;
  if (S_ISLNK(mode)) return EntryType::Link;
  return EntryType::Other;
}

bool IsDotOrDotDot(const char* name) {
  return name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0));
}

EntryType TypeOfDirent(int folder, const char* name, unsigned char type) {
  switch (type) {
    case DT_REG: return EntryType::File;
    case DT_DIR: return EntryType::Folder;
    case DT_LNK: return EntryType::Link;
    case DT_UNKNOWN: {
      // Some file systems do not say; the entry is looked at itself, its link not followed.
      struct stat st;
      return fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) == 0 ? TypeOfMode(st.st_mode)
                                                                  : EntryType::Other;
    }
    default: return EntryType::Other;
  }
}

#if defined(__linux__) && defined(__GLIBC__)
// Read straight from the system: opendir on a handle costs three more calls into the system per
// folder (checks of the handle the search has just opened), a third of a large search's time.
bool ReadEntries(int fd, std::vector<FolderEntry>& entries) {
  alignas(8) static thread_local char buffer[64 * 1024];
  for (;;) {
    const ssize_t got = getdents64(fd, buffer, sizeof buffer);
    if (got < 0) return false;
    if (got == 0) return true;
    for (ssize_t at = 0; at < got;) {
      const auto* entry = reinterpret_cast<const struct dirent64*>(buffer + at);
      at += entry->d_reclen;
      if (IsDotOrDotDot(entry->d_name)) continue;
      entries.push_back({entry->d_name, TypeOfDirent(fd, entry->d_name, entry->d_type)});
    }
  }
}
#else
bool ReadEntries(int fd, std::vector<FolderEntry>& entries) {
  const int own = dup(fd);
  DIR* dir = own < 0 ? nullptr : fdopendir(own);
  if (!dir) {
    if (own >= 0) close(own);
    return false;
  }
  while (const dirent* entry = readdir(dir)) {
    if (IsDotOrDotDot(entry->d_name)) continue;
    entries.push_back({entry->d_name, TypeOfDirent(fd, entry->d_name, entry->d_type)});
  }
  closedir(dir);
  return true;
}
#endif

class PosixFolderPlatform : public FolderPlatform {
 public:
  bool ListFolder(const std::string& folder, std::vector<FolderEntry>& entries,
                  size_t& unnamed) override {
    entries.clear();
    unnamed = 0;
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    const bool listed = ReadEntries(fd, entries);
    close(fd);
    return listed;
  }

  bool Facts(const std::string& path, PathFacts& facts) override {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return false;
    facts.type = TypeOfMode(st.st_mode);
    facts.size = static_cast<uint64_t>(st.st_size);
    facts.modified.seconds = st.st_mtim.tv_sec;
    facts.modified.nanoseconds = static_cast<uint32_t>(st.st_mtim.tv_nsec);
    return true;
  }
};

}  // namespace

FolderPlatform& SystemFolderPlatform() {
  static PosixFolderPlatform platform;
  return platform;
}
