// The inventory begun from a search, filled as a load would fill it, and the re-check of every
// original after the load: a file changed meanwhile is marked, and says how.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/sha256.h"
#include "sources/source_inventory.h"
#include "tests/sources/source_tree_fixtures.h"

namespace {

namespace fs = std::filesystem;

TEST(SourceInventory, OneLinePerFileThenTheFilesReadWhileSearching) {
  const Discovery found = FindSafariSources((source_tree::SetFolder() / "mac-home").string(),
                                            SystemFolderPlatform(), SystemLoaderPlatform());
  const std::vector<InventoryLine> lines = InventoryOf(found);
  std::vector<std::string> seen;
  for (const InventoryLine& line : lines) seen.push_back(line.source + " | " + line.relative_path);
  const std::string travel =
      "Library/Containers/com.apple.Safari/Data/Library/Safari/Profiles/"
      "A0B1C2D3-E4F5-4607-8899-AABBCCDDEEFF/History.db";
  EXPECT_EQ(seen, (std::vector<std::string>{
                      // NOLINTNEXTLINE(bugprone-suspicious-missing-comma): one line, on two
                      "Mac: Work (profile) | Library/Containers/com.apple.Safari/Data/Library/"
                      "Safari/Profiles/6E1A2F0C-3B7D-4C55-9E21-0A7B8C9D1E2F/History.db",
                      "Mac: Travel \xE2\x9C\x88 (profile) | " + travel,
                      "Mac: Travel \xE2\x9C\x88 (profile) | " + travel + "-wal",
                      "Mac: Default profile | Library/Safari/History.db",
                      "Mac: Default profile | Library/Safari/History.db-wal",
                      " | Library/Containers/com.apple.Safari/Data/Library/Safari/SafariTabs.db",
                  }));
  for (const InventoryLine& line : lines) {
    EXPECT_TRUE(line.have_facts);
    EXPECT_EQ(line.size, fs::file_size(line.path));
  }

  // An encrypted backup is one line, with its reason and nothing to hash.
  const std::vector<InventoryLine> encrypted =
      InventoryOf(FindSafariSources((source_tree::SetFolder() / "encrypted").string(),
                                    SystemFolderPlatform(), SystemLoaderPlatform()));
  ASSERT_EQ(encrypted.size(), 2u);
  EXPECT_EQ(encrypted[0].relative_path, ".");
  EXPECT_EQ(encrypted[0].what, "encrypted backup");
  EXPECT_FALSE(encrypted[0].not_read_because.empty());
  EXPECT_TRUE(encrypted[0].path.empty());
  EXPECT_EQ(encrypted[1].relative_path, "Manifest.plist");
}

using source_tree::Hash;

void SetModified(const fs::path& path, time_t seconds) {
  struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

TEST(SourceInventory, TheRecheckMarksWhatChangedDuringTheLoad) {
  history_db_fixtures::ScratchFolder scratch;
  fs::copy(source_tree::SetFolder() / "mac-home", scratch.path, fs::copy_options::recursive);
  const Discovery found =
      FindSafariSources(scratch.path.string(), SystemFolderPlatform(), SystemLoaderPlatform());
  std::vector<InventoryLine> lines = InventoryOf(found);
  ASSERT_EQ(lines.size(), 6u);
  // What the load does: each copy read is hashed (here the originals, which the copies equal).
  for (InventoryLine& line : lines)
    if (line.sha256.empty()) line.sha256 = Hash(line.path);

  // Meanwhile: the Work profile's history is deleted, the Travel log grows, the default
  // history is rewritten with the same bytes, and its log keeps its bytes with a new time.
  fs::remove(lines[0].path);
  std::ofstream(lines[2].path, std::ios::app | std::ios::binary) << "x";
  SetModified(lines[2].path, 1700000000);
  const std::string bytes = history_db_fixtures::ReadBytes(lines[3].path);
  std::string other = bytes;
  other[200] ^= 1;
  std::ofstream(lines[3].path, std::ios::binary)
      .write(other.data(), static_cast<std::streamsize>(other.size()));
  struct stat st;
  ASSERT_EQ(stat(lines[3].path.c_str(), &st), 0);
  SetModified(lines[3].path, lines[3].modified.seconds);
  // Restoring the second alone leaves the nanoseconds changed, as a real rewrite would.
  SetModified(lines[4].path, lines[4].modified.seconds + 1);

  for (InventoryLine& line : lines) RecheckOriginal(SystemFolderPlatform(), line);
  std::vector<std::string> checks;
  for (const InventoryLine& line : lines)
    checks.push_back(line.check == InventoryCheck::Changed     ? "changed: " + line.change
                     : line.check == InventoryCheck::Unchanged ? "unchanged"
                                                               : "not checked");
  EXPECT_EQ(checks, (std::vector<std::string>{
                        "changed: gone",
                        "unchanged",
                        "changed: size, modification time, content",
                        "changed: modification time, content",
                        "changed: modification time",
                        "unchanged",
                    }));
}

}  // namespace
