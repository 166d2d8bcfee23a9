// The loader's platform on POSIX systems: used by the native exporter and the native tests.
// The C library's headers, which declare POSIX's names (PATH_MAX, kill, mkdtemp) as well.
// NOLINTBEGIN(modernize-deprecated-headers)
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
// NOLINTEND(modernize-deprecated-headers)

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/unique_handle.h"
#include "history/loader.h"

// POSIX has the program declare it; unistd.h does so only with _GNU_SOURCE.
extern char** environ;  // NOLINT(readability-redundant-declaration)

namespace {

// Splits the converter's command line as Windows would: words separated by spaces, double
// quotes grouping a word. Our command lines never hold a quote inside a path.
std::vector<std::string> SplitCommandLine(const std::string& line) {
  std::vector<std::string> words;
  std::string word;
  bool quoted = false, in_word = false;
  for (char c : line) {
    if (c == '"') {
      quoted = !quoted;
      in_word = true;
    } else if (c == ' ' && !quoted) {
      if (in_word) words.push_back(std::move(word));
      word.clear();
      in_word = false;
    } else {
      word += c;
      in_word = true;
    }
  }
  if (in_word) words.push_back(std::move(word));
  return words;
}

// The name of the file in each private folder that marks it in use: a lock on it lasts as long
// as the process that holds it, however the process ends.
constexpr const char* kLockName = ".wayglean-lock";
constexpr const char* kFolderPrefix = "wayglean-";
// A folder without the mark is taken for stale only once it is this old, so that one being
// made at this moment is left alone.
constexpr time_t kUnmarkedFolderAge = 600;

bool CloseDescriptor(int fd) { return close(fd) == 0; }
using Descriptor = UniqueHandle<int, CloseDescriptor, -1>;

// Opens a file for reading only when it is a regular file: never through a link at its end,
// and without waiting for a writer of a pipe or for a device.
int OpenRegular(const std::string& path, FileStamp::Kind& kind) {
  const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0)
      kind = (errno == ENOENT || errno == ENOTDIR) ? FileStamp::Kind::Missing
                                                   : FileStamp::Kind::Unreadable;
    else
      kind = S_ISDIR(st.st_mode)   ? FileStamp::Kind::Folder
             : S_ISREG(st.st_mode) ? FileStamp::Kind::Unreadable
                                   : FileStamp::Kind::Other;
    return -1;
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    kind = fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) ? FileStamp::Kind::Folder
                                                      : FileStamp::Kind::Other;
    close(fd);
    return -1;
  }
  kind = FileStamp::Kind::Regular;
  return fd;
}

void RemoveFolderFiles(const std::string& folder) {
  DIR* dir = opendir(folder.c_str());
  if (!dir) return;
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") unlink((folder + "/" + name).c_str());
  }
  closedir(dir);
}

class PosixLoaderPlatform : public LoaderPlatform {
 public:
  ~PosixLoaderPlatform() override {
    if (!m_temp_folder.empty()) RemoveFolder(m_temp_folder + "/");
  }

  bool GetFolderPath(ShellFolder, std::string&) override { return false; }

  bool FileExists(const std::string& path) override {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
  }

  bool ShellPathExists(const std::string& path) override { return FileExists(path); }

  // A shared /tmp is writable by everyone, so a fixed file name there could be planted as a
  // link; the temp file lives in a folder of our own instead.
  std::string GetTempFolder() override {
    if (m_temp_folder.empty()) m_temp_folder = NewFolder();
    return m_temp_folder.empty() ? std::string() : m_temp_folder + "/";
  }

  std::string MakePrivateFolder() override {
    const std::string folder = NewFolder();
    return folder.empty() ? folder : folder + "/";
  }

  bool RemoveFolder(const std::string& folder) override {
    std::string path = folder;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    RemoveFolderFiles(path);
    const bool removed = rmdir(path.c_str()) == 0;
    // The mark goes last: until the folder is gone, it is in use.
    std::lock_guard<std::mutex> lock(m_mutex);
    if (auto held = m_locks.find(path); held != m_locks.end()) {
      close(held->second);
      m_locks.erase(held);
    }
    return removed;
  }

  void RemoveStalePrivateFolders() override {
    const std::string base = TempBase();
    DIR* dir = opendir(base.c_str());
    if (!dir) return;
    std::vector<std::string> stale;
    while (const dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      if (name.compare(0, std::char_traits<char>::length(kFolderPrefix), kFolderPrefix) != 0)
        continue;
      const std::string folder = base + "/" + name;
      struct stat st;
      // Only our own folders, never one that a link stands for.
      if (lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid())
        continue;
      if (IsStale(folder, st)) stale.push_back(folder);
    }
    closedir(dir);
    for (const std::string& folder : stale) {
      RemoveFolderFiles(folder);
      rmdir(folder.c_str());
    }
  }

  FileStamp StampFile(const std::string& path, size_t head) override {
    FileStamp stamp;
    const Descriptor fd(OpenRegular(path, stamp.kind));
    if (fd.get() < 0) return stamp;
    struct stat st;
    if (fstat(fd.get(), &st) != 0) {
      stamp.kind = FileStamp::Kind::Unreadable;
      return stamp;
    }
    stamp.size = static_cast<uint64_t>(st.st_size);
    stamp.modified = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    stamp.head.resize(head);
    size_t got = 0;
    while (got < head) {
      const ssize_t n =
          pread(fd.get(), stamp.head.data() + got, head - got, static_cast<off_t>(got));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    stamp.head.resize(got);
    return stamp;
  }

  CopyResult CopyFileBytes(const std::string& from, const std::string& to) override {
    FileStamp::Kind kind;
    const Descriptor in(OpenRegular(from, kind));
    if (in.get() < 0)
      return kind == FileStamp::Kind::Other || kind == FileStamp::Kind::Folder
                 ? CopyResult::NotRegular
                 : CopyResult::Failed;
    Descriptor out(open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (out.get() < 0)
      return errno == ENOSPC || errno == EDQUOT ? CopyResult::NoRoom : CopyResult::Failed;
    std::vector<char> buffer(1 << 20);
    for (;;) {
      const ssize_t got = read(in.get(), buffer.data(), buffer.size());
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) return CopyResult::Failed;
      if (got == 0) break;
      for (ssize_t done = 0; done < got;) {
        const ssize_t put = write(out.get(), buffer.data() + done, static_cast<size_t>(got - done));
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0)
          return errno == ENOSPC || errno == EDQUOT ? CopyResult::NoRoom : CopyResult::Failed;
        done += put;
      }
    }
    // The copy's last writes can still fail as it closes.
    if (close(out.release()) != 0)
      return errno == ENOSPC || errno == EDQUOT ? CopyResult::NoRoom : CopyResult::Failed;
    return CopyResult::Copied;
  }

  bool RunHiddenAndWait(const std::string& command_line, const std::atomic<bool>* cancel) override {
    std::vector<std::string> words = SplitCommandLine(command_line);
    if (words.empty()) return false;
    std::vector<char*> argv;
    argv.reserve(words.size());
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    pid_t pid;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
    // With SIGCHLD ignored the system reaps the child itself: waitpid then fails with ECHILD,
    // which must not be retried.
    int status;
    for (;;) {
      const pid_t done = waitpid(pid, &status, cancel ? WNOHANG : 0);
      if (done == pid || (done < 0 && errno != EINTR)) break;
      if (done == 0) {
        if (cancel->load(std::memory_order_relaxed)) {
          kill(pid, SIGKILL);
          while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
          }
          break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    }
    return true;
  }

  bool RemoveFile(const std::string& path) override { return unlink(path.c_str()) == 0; }

  std::string OwnConverterPath() override {
    char self[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return {};
    std::string path(self, static_cast<size_t>(n));
    return path.substr(0, path.rfind('/') + 1) + "plutil";
  }

 private:
  static std::string TempBase() {
    const char* base = std::getenv("TMPDIR");
    return std::string(base && *base ? base : "/tmp");
  }

  // A new folder of mode 0700 under TMPDIR (or /tmp), marked in use; empty when none can be made.
  std::string NewFolder() {
    std::string pattern = TempBase() + "/" + kFolderPrefix + "XXXXXX";
    if (!mkdtemp(pattern.data())) return {};
    const int lock = open((pattern + "/" + kLockName).c_str(),
                          O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lock < 0 || flock(lock, LOCK_EX | LOCK_NB) != 0) {
      if (lock >= 0) close(lock);
      RemoveFolderFiles(pattern);
      rmdir(pattern.c_str());
      return {};
    }
    std::lock_guard<std::mutex> guard(m_mutex);
    m_locks[pattern] = lock;
    return pattern;
  }

  // A folder whose mark no process holds, or an unmarked one that has stood for a while.
  static bool IsStale(const std::string& folder, const struct stat& st) {
    const Descriptor lock(
        open((folder + "/" + kLockName).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (lock.get() < 0) return errno == ENOENT && time(nullptr) - st.st_mtime > kUnmarkedFolderAge;
    return flock(lock.get(), LOCK_EX | LOCK_NB) == 0;
  }

  std::mutex m_mutex;
  std::map<std::string, int> m_locks;  // each private folder's mark, held open
  std::string m_temp_folder;
};

}  // namespace

LoaderPlatform& SystemLoaderPlatform() {
  static PosixLoaderPlatform platform;
  return platform;
}
