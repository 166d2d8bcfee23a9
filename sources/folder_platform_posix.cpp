// Folders on POSIX systems: each folder is opened without following a link in its last part,
// and listed through that one handle, so a folder swapped for a link while it is searched is
// refused rather than followed.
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

class PosixFolderPlatform : public FolderPlatform {
 public:
  bool ListFolder(const std::string& folder, std::vector<FolderEntry>& entries,
                  size_t& unnamed) override {
    entries.clear();
    unnamed = 0;
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    DIR* dir = fdopendir(fd);
    if (!dir) {
      close(fd);
      return false;
    }
    while (const dirent* entry = readdir(dir)) {
      const char* name = entry->d_name;
      if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
      EntryType type;
      switch (entry->d_type) {
        case DT_REG: type = EntryType::File; break;
        case DT_DIR: type = EntryType::Folder; break;
        case DT_LNK: type = EntryType::Link; break;
        case DT_UNKNOWN: {
          // Some file systems do not say; the entry is looked at itself, its link not followed.
          struct stat st;
          type = fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 ? TypeOfMode(st.st_mode)
                                                                  : EntryType::Other;
          break;
        }
        default: type = EntryType::Other;
      }
      entries.push_back({name, type});
    }
    closedir(dir);
    return true;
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
