// The loader's platform on POSIX systems: used by the native exporter and the native tests.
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
    if (m_temp_folder.empty()) {
      const char* base = std::getenv("TMPDIR");
      std::string pattern = std::string(base && *base ? base : "/tmp") + "/wayglean-XXXXXX";
      if (mkdtemp(pattern.data())) m_temp_folder = pattern;
    }
    return m_temp_folder.empty() ? std::string() : m_temp_folder + "/";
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
  std::string m_temp_folder;
};

}  // namespace

LoaderPlatform& SystemLoaderPlatform() {
  static PosixLoaderPlatform platform;
  return platform;
}
