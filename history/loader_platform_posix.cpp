// The loader's platform on POSIX systems: used by the native exporter and the native tests.
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "history/loader.h"

extern char** environ;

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

class PosixLoaderPlatform : public LoaderPlatform {
 public:
  ~PosixLoaderPlatform() override {
    if (!m_temp_folder.empty()) rmdir(m_temp_folder.c_str());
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

  bool CopyFileBytes(const std::string& from, const std::string& to) override {
    const int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return false;
    const int out = open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    bool ok = out >= 0;
    std::vector<char> buffer(1 << 20);
    while (ok) {
      const ssize_t got = read(in, buffer.data(), buffer.size());
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) {
        ok = got == 0;
        break;
      }
      for (ssize_t done = 0; ok && done < got;) {
        const ssize_t put = write(out, buffer.data() + done, static_cast<size_t>(got - done));
        if (put < 0 && errno == EINTR) continue;
        ok = put > 0;
        if (ok) done += put;
      }
    }
    close(in);
    if (out >= 0 && close(out) != 0) ok = false;
    return ok;
  }

  bool RemoveFolder(const std::string& folder) override {
    DIR* dir = opendir(folder.c_str());
    if (!dir) return false;
    while (const dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") unlink((folder + "/" + name).c_str());
    }
    closedir(dir);
    return rmdir(folder.c_str()) == 0;
  }

  bool RunHiddenAndWait(const std::string& command_line) override {
    std::vector<std::string> words = SplitCommandLine(command_line);
    if (words.empty()) return false;
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    pid_t pid;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
    // With SIGCHLD ignored the system reaps the child itself: waitpid then blocks until it
    // ends and fails with ECHILD, which must not be retried.
    int status;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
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
  // A new folder of mode 0700 under TMPDIR (or /tmp); empty when none can be made.
  static std::string NewFolder() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/wayglean-XXXXXX";
    return mkdtemp(pattern.data()) ? pattern : std::string();
  }

  std::string m_temp_folder;
};

}  // namespace

LoaderPlatform& SystemLoaderPlatform() {
  static PosixLoaderPlatform platform;
  return platform;
}
