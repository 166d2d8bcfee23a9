// Folders as examiners receive them, made by tests/sources/make_source_tree.py, and the proof
// that a search left them as they were.
#pragma once

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <tuple>

#include "core/sha256.h"
#include "tests/history/history_db_fixtures.h"

namespace source_tree {

namespace fs = std::filesystem;
using history_db_fixtures::ReadBytes;
using history_db_fixtures::ScratchFolder;

// Makes a tree of `kind` at `out` with the script's options; fails the test when it cannot.
inline void Make(const std::string& kind, const fs::path& out, const std::string& options = "") {
  const char* source = std::getenv("WG_SOURCE_DIR");
  ASSERT_NE(source, nullptr) << "run through ctest";
  const std::string command = "python3 \"" + std::string(source) +
                              "/tests/sources/make_source_tree.py\" " + kind + " \"" +
                              out.string() + "\" " + options;
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

// The trees of `make_source_tree.py set`, made once for the whole test program.
inline const fs::path& SetFolder() {
  static const history_db_fixtures::MadeOnce set("wg-source-trees",
                                                 [](const fs::path& out) { Make("set", out); });
  return set.path;
}

// The SHA-256 of a file as it is now, in lower-case hex.
inline std::string Hash(const std::string& path) {
  Sha256Digest digest;
  uint64_t size;
  std::string error;
  EXPECT_TRUE(Sha256OfFile(path, digest, size, error)) << error;
  return Sha256Hex(digest);
}

// Everything a search could disturb: every file's and folder's bytes (a link's target text),
// mode, size and modification time to the nanosecond, and which entries there are.
struct Entry {
  std::string bytes;
  mode_t mode;
  off_t size;
  int64_t mtime_ns;
  bool operator==(const Entry& o) const {
    return std::tie(bytes, mode, size, mtime_ns) == std::tie(o.bytes, o.mode, o.size, o.mtime_ns);
  }
};
using Snapshot = std::map<std::string, Entry>;

inline Snapshot Take(const fs::path& root) {
  Snapshot snapshot;
  auto add = [&](const fs::path& path) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return;
    Entry entry{
        {}, st.st_mode, st.st_size, int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec};
    if (S_ISREG(st.st_mode)) entry.bytes = ReadBytes(path);
    if (S_ISLNK(st.st_mode)) entry.bytes = fs::read_symlink(path).string();
    snapshot[fs::relative(path, root).string()] = entry;
  };
  add(root);
  if (!fs::is_directory(fs::symlink_status(root))) return snapshot;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
       ++it)
    add(it->path());
  return snapshot;
}

// Fails the test, naming the first difference, when the tree is not as it was.
inline void ExpectSame(const Snapshot& before, const Snapshot& after) {
  for (const auto& [path, entry] : before) {
    const auto found = after.find(path);
    if (found == after.end()) {
      ADD_FAILURE() << path << " is gone";
      return;
    }
    EXPECT_EQ(found->second.mtime_ns, entry.mtime_ns) << path << ": modification time changed";
    EXPECT_TRUE(found->second == entry) << path << " changed";
  }
  for (const auto& [path, entry] : after) EXPECT_TRUE(before.count(path)) << path << " was added";
}

}  // namespace source_tree
