// Loading every history of a folder: each one found, labelled and read from a private copy, its
// rows under its own source, the inventory's hashes those of the originals, nothing on disk
// changed and no copy left behind; a history that cannot be read says why and the others are
// read all the same; a cancel ends the load.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/sha256.h"
#include "sources/source_load.h"
#include "tests/sources/source_tree_fixtures.h"

namespace {

namespace fs = std::filesystem;

// The system's platform, noting every private folder made, so a test can see that none is left.
class WatchedFiles : public LoaderPlatform {
 public:
  bool GetFolderPath(ShellFolder f, std::string& p) override { return sys.GetFolderPath(f, p); }
  bool FileExists(const std::string& p) override { return sys.FileExists(p); }
  bool ShellPathExists(const std::string& p) override { return sys.ShellPathExists(p); }
  std::string GetTempFolder() override { return sys.GetTempFolder(); }
  bool RunHiddenAndWait(const std::string& c, const std::atomic<bool>* x) override {
    return sys.RunHiddenAndWait(c, x);
  }
  bool RemoveFile(const std::string& p) override { return sys.RemoveFile(p); }
  std::string MakePrivateFolder() override {
    std::string folder = sys.MakePrivateFolder();
    made.push_back(folder);
    return folder;
  }
  bool RemoveFolder(const std::string& f) override { return sys.RemoveFolder(f); }
  void RemoveStalePrivateFolders() override {}
  FileStamp StampFile(const std::string& p, size_t h) override { return sys.StampFile(p, h); }
  CopyResult CopyFileBytes(const std::string& from, const std::string& to) override {
    return sys.CopyFileBytes(from, to);
  }
  std::string OwnConverterPath() override {
    return no_converter ? std::string() : sys.OwnConverterPath();
  }

  void ExpectNoneLeft() const {
    for (const std::string& folder : made) EXPECT_FALSE(fs::exists(folder)) << folder << " left";
  }

  LoaderPlatform& sys = SystemLoaderPlatform();
  std::vector<std::string> made;
  bool no_converter = false;
};

// Each row's URL under the source it was told to come from.
class RowsBySource : public HistoryRowSink {
 public:
  void SetRowSource(std::string_view source) override { m_source = source; }
  void AddHistoryRow(std::string_view url, std::string_view, std::string_view,
                     std::string_view) override {
    rows[m_source].push_back(std::string(url));
    if (on_row) on_row();
  }
  std::map<std::string, std::vector<std::string>> rows;
  std::function<void()> on_row;

 private:
  std::string m_source;
};

using source_tree::Hash;

struct Loaded {
  FolderLoad load;
  RowsBySource sink;
};

// Loads `folder`, checking that it is left as it was and that no private copy is left.
void LoadWatched(const fs::path& folder, Loaded& out, WatchedFiles& files,
                 const std::atomic<bool>* cancel = nullptr) {
  const source_tree::Snapshot before = source_tree::Take(folder);
  out.load = LoadFolder(folder.string(), SystemFolderPlatform(), files, out.sink, cancel);
  source_tree::ExpectSame(before, source_tree::Take(folder));
  files.ExpectNoneLeft();
}

// Every line with a copy that was read: hashed as the original is, and re-checked unchanged.
void ExpectHashesOfOriginals(const FolderLoad& load) {
  for (const InventoryLine& line : load.inventory) {
    if (line.path.empty()) continue;
    EXPECT_EQ(line.check, InventoryCheck::Unchanged) << line.relative_path << ": " << line.change;
    if (!line.sha256.empty()) {
      EXPECT_EQ(line.sha256, Hash(line.path)) << line.relative_path;
    }
  }
}

const InventoryLine* LineOf(const FolderLoad& load, const std::string& relative) {
  for (const InventoryLine& line : load.inventory)
    if (line.relative_path == relative) return &line;
  return nullptr;
}

using RowCounts = std::map<std::string, size_t>;

RowCounts CountsOf(const RowsBySource& sink) {
  RowCounts counts;
  for (const auto& [source, urls] : sink.rows) counts[source] = urls.size();
  return counts;
}

struct TreeCase {
  const char* tree;
  RowCounts rows;  // by source; the rows in a log count (3 with a log, 2 without)
};

TEST(SourceLoad, EveryHistoryOfATreeIsReadUnderItsOwnSource) {
  const TreeCase cases[] = {
      {"mac-home",
       {{"Mac: Default profile", 3},
        {"Mac: Work (profile)", 2},
        {"Mac: Travel \xE2\x9C\x88 (profile)", 3}}},
      {"mac-home-names-in-wal",
       {{"Mac: Default profile", 3},
        {"Mac: Work (profile)", 2},
        {"Mac: Travel \xE2\x9C\x88 (profile)", 3}}},
      {"windows-user", {{"Windows: History.plist", 1}}},
      {"backup",
       {{"iPhone backup: Safari", 3},
        {"iPhone backup: School (profile)", 3},
        {"iPhone backup: Safari (HomeDomain)", 2},
        {"iPhone backup: Safari History.plist (HomeDomain)", 1}}},
      {"backup-no-wal",
       {{"iPhone backup: Safari", 2},
        {"iPhone backup: School (profile)", 2},
        {"iPhone backup: Safari (HomeDomain)", 2},
        {"iPhone backup: Safari History.plist (HomeDomain)", 1}}},
      {"strays", {{"Evidence/copy 1/History.db", 2}, {"Evidence/copy 2/History.plist", 1}}},
      {"encrypted", {}},
      {"damaged-backup", {}},
  };
  for (const TreeCase& c : cases) {
    SCOPED_TRACE(c.tree);
    WatchedFiles files;
    Loaded loaded;
    LoadWatched(source_tree::SetFolder() / c.tree, loaded, files);
    EXPECT_EQ(CountsOf(loaded.sink), c.rows);
    EXPECT_EQ(loaded.load.histories_found, c.rows.size());
    EXPECT_EQ(loaded.load.histories_read, c.rows.size());
    EXPECT_FALSE(loaded.load.cancelled);
    ExpectHashesOfOriginals(loaded.load);
    // The inventory's rows are the rows handed on, on the line of each history's main file.
    for (const FoundSource& source : loaded.load.discovery.sources) {
      if (!source.IsHistory()) continue;
      const InventoryLine* line = LineOf(loaded.load, source.files[0].relative_path);
      ASSERT_NE(line, nullptr);
      EXPECT_EQ(line->rows_read, c.rows.at(source.label)) << source.label;
      EXPECT_TRUE(line->not_read_because.empty()) << line->not_read_because;
      EXPECT_FALSE(line->sha256.empty());
      EXPECT_EQ(line->schema_version.has_value(), source.format == HistoryFormat::Database);
    }
  }
}

TEST(SourceLoad, WhatIsNotReadSaysWhy) {
  {
    WatchedFiles files;
    Loaded loaded;
    LoadWatched(source_tree::SetFolder() / "encrypted", loaded, files);
    const InventoryLine* backup = LineOf(loaded.load, ".");
    ASSERT_NE(backup, nullptr);
    EXPECT_EQ(backup->what, "encrypted backup");
    EXPECT_NE(backup->not_read_because.find("encrypted"), std::string::npos);
  }
  {
    // Without the converter the property lists say so, and the databases are read all the same.
    WatchedFiles files;
    files.no_converter = true;
    Loaded loaded;
    LoadWatched(source_tree::SetFolder() / "backup", loaded, files);
    EXPECT_EQ(loaded.load.histories_found, 4u);
    EXPECT_EQ(loaded.load.histories_read, 3u);
    EXPECT_EQ(loaded.sink.rows.count("iPhone backup: Safari History.plist (HomeDomain)"), 0u);
    bool told = false;
    for (const InventoryLine& line : loaded.load.inventory)
      told = told || line.not_read_because.find("converter") != std::string::npos;
    EXPECT_TRUE(told);
  }
  {
    WatchedFiles files;
    Loaded loaded;
    LoadWatched(source_tree::SetFolder() / "strays", loaded, files);
    for (const char* stray : {"Downloads/History.db", "Old/History.db", "Notes/History.plist",
                              "Text/History.db", "Loop/History.db"}) {
      const InventoryLine* line = LineOf(loaded.load, stray);
      ASSERT_NE(line, nullptr) << stray;
      EXPECT_FALSE(line->not_read_because.empty()) << stray;
      EXPECT_FALSE(line->rows_read.has_value()) << stray;
    }
    EXPECT_FALSE(loaded.load.notes.empty());  // the link not followed, the folder too deep
  }
}

TEST(SourceLoad, ACancelEndsTheLoadAndLeavesNoCopy) {
  {
    std::atomic<bool> cancel{true};
    WatchedFiles files;
    Loaded loaded;
    LoadWatched(source_tree::SetFolder() / "mac-home", loaded, files, &cancel);
    EXPECT_TRUE(loaded.load.cancelled);
    EXPECT_EQ(loaded.load.histories_read, 0u);
    EXPECT_TRUE(loaded.sink.rows.empty());
  }
  {
    // Set during the first history's rows, which are handed on once it is read whole: the
    // rest go unread.
    std::atomic<bool> cancel{false};
    WatchedFiles files;
    Loaded loaded;
    loaded.sink.on_row = [&] { cancel = true; };
    LoadWatched(source_tree::SetFolder() / "mac-home", loaded, files, &cancel);
    EXPECT_TRUE(loaded.load.cancelled);
    EXPECT_LE(loaded.load.histories_read, 1u);
    size_t cancelled = 0;
    for (const InventoryLine& line : loaded.load.inventory)
      if (line.not_read_because.find("cancelled") != std::string::npos) ++cancelled;
    EXPECT_EQ(cancelled + loaded.load.histories_read, 3u);
    EXPECT_EQ(loaded.sink.rows.size(), 1u);
  }
}

// A property list large enough to be scanned in parts, whose parts come as batches without a
// source: every row still comes under the history's.
TEST(SourceLoad, ALargePropertyListsRowsKeepTheirSource) {
  history_db_fixtures::ScratchFolder scratch;
  const fs::path plist = scratch.path / "AppData/Roaming/Apple Computer/Safari/History.plist";
  fs::create_directories(plist.parent_path());
  const std::string command = "python3 \"" + std::string(std::getenv("WG_SOURCE_DIR")) +
                              "/bench/gen_history.py\" \"" + plist.string() + "\" --entries 60000";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  WatchedFiles files;
  Loaded loaded;
  LoadWatched(scratch.path, loaded, files);
  EXPECT_EQ(CountsOf(loaded.sink), (RowCounts{{"Windows: History.plist", 60000}}));
  EXPECT_EQ(loaded.load.inventory[0].rows_read, 60000u);
}

TEST(SourceLoad, AFileChangedDuringTheLoadIsMarked) {
  history_db_fixtures::ScratchFolder scratch;
  source_tree::Make("mac-home", scratch.path);
  const fs::path work = scratch.path /
                        "Library/Containers/com.apple.Safari/Data/Library/Safari/"
                        "Profiles/6E1A2F0C-3B7D-4C55-9E21-0A7B8C9D1E2F/History.db";
  WatchedFiles files;
  RowsBySource sink;
  bool changed = false;
  sink.on_row = [&] {
    if (changed) return;
    changed = true;
    std::ofstream(work, std::ios::binary | std::ios::app) << "written meanwhile";
  };
  const FolderLoad load =
      LoadFolder(scratch.path.string(), SystemFolderPlatform(), files, sink, nullptr);
  files.ExpectNoneLeft();
  size_t marked = 0;
  for (const InventoryLine& line : load.inventory) {
    if (line.check != InventoryCheck::Changed) continue;
    ++marked;
    EXPECT_EQ(line.path, work.string());
    EXPECT_NE(line.change.find("content"), std::string::npos) << line.change;
    EXPECT_NE(line.change.find("size"), std::string::npos) << line.change;
  }
  EXPECT_EQ(marked, 1u);
  EXPECT_EQ(load.histories_read, 3u);
}

}  // namespace
