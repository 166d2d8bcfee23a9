#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/message.h"
#include "history/loader.h"
#include "tests/history/history_db_fixtures.h"
#include "tests/support/message_recorder.h"

namespace {

namespace fs = std::filesystem;

const char* kXml =
    "<plist version=\"1.0\">\n<dict>\n\t<key>WebHistoryDates</key>\n\t<array>\n\t\t<dict>\n"
    "\t\t\t<key></key>\n\t\t\t<string>http://a.example/</string>\n"
    "\t\t\t<key>lastVisitedDate</key>\n\t\t\t<string>0</string>\n"
    "\t\t\t<key>title</key>\n\t\t\t<string>A</string>\n"
    "\t\t\t<key>visitCount</key>\n\t\t\t<integer>4</integer>\n\t\t</dict>\n\t</array>\n"
    "</dict>\n</plist>\n";

// Records what the loader asks of the system; the "converter" writes the temp file itself.
class FakePlatform : public LoaderPlatform {
 public:
  FakePlatform() : temp_dir(fs::temp_directory_path() / ("wg-loader-" + std::to_string(::rand()))) {
    fs::create_directories(temp_dir);
  }
  ~FakePlatform() override { fs::remove_all(temp_dir); }

  bool GetFolderPath(ShellFolder folder, std::string& path) override {
    auto it = folders.find(folder);
    if (it == folders.end()) return false;
    path = it->second;
    return true;
  }
  bool FileExists(const std::string& path) override {
    return existing.count(path) ||
           (path.rfind(temp_dir.string(), 0) == 0 && fs::exists(fs::symlink_status(path)));
  }
  bool ShellPathExists(const std::string& path) override { return existing.count(path) > 0; }
  std::string GetTempFolder() override { return temp_folder ? *temp_folder : temp_dir.string() + "/"; }
  bool RunHiddenAndWait(const std::string& command_line) override {
    runs.push_back(command_line);
    if (!can_start) return false;
    if (converter_output) std::ofstream(TempFile(), std::ios::binary) << *converter_output;
    // An output that is there but cannot be opened: a link to nothing.
    if (unreadable_output) fs::create_symlink(temp_dir / "nowhere", TempFile());
    return true;
  }
  bool RemoveFile(const std::string& path) override {
    deleted.push_back(path);
    return can_delete && fs::remove(path);
  }
  std::string OwnConverterPath() override { return own_converter; }
  std::string MakePrivateFolder() override {
    if (!can_make_folder) return {};
    const fs::path folder = temp_dir / ("private-" + std::to_string(++folders_made));
    fs::create_directory(folder);
    return folder.string() + "/";
  }
  bool CopyFileBytes(const std::string& from, const std::string& to) override {
    copies.push_back(from);
    std::error_code ec;
    return can_copy && fs::copy_file(from, to, ec);
  }
  bool RemoveFolder(const std::string& folder) override {
    removed_folders.push_back(folder);
    return fs::remove_all(folder) > 0;
  }

  std::string TempFile() const { return temp_dir.string() + "/historytest.tmp"; }
  bool TempFileLeft() const { return fs::exists(fs::symlink_status(TempFile())); }

  fs::path temp_dir;
  std::map<ShellFolder, std::string> folders;
  std::set<std::string> existing;
  std::string own_converter;
  bool can_start = true;
  bool can_delete = true;
  bool unreadable_output = false;
  bool can_make_folder = true;
  bool can_copy = true;
  int folders_made = 0;
  std::vector<std::string> copies, removed_folders;
  std::optional<std::string> temp_folder;  // the platform's own unless set
  std::optional<std::string> converter_output = std::string(kXml);
  std::vector<std::string> runs, deleted;
};

class LoaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform.folders[ShellFolder::ProgramFilesX86] = "C:\\Program Files (x86)";
    platform.folders[ShellFolder::ProgramFilesCommonX86] = "C:\\Program Files (x86)\\Common Files";
    platform.existing = {kHistory, kSafariCopy};
  }

  static constexpr const char* kHistory = "C:\\Users\\me\\History.plist";
  static constexpr const char* kSafariCopy =
      "C:\\Program Files (x86)\\Safari\\Apple Application Support\\plutil.exe";
  static constexpr const char* kCommonCopy =
      "C:\\Program Files (x86)\\Common Files\\Apple\\Apple Application Support\\plutil.exe";

  FakePlatform platform;
  HistoryTable table;
  MessageRecorder messages;
  std::vector<ShownMessage>& shown = messages.shown;
};

TEST_F(LoaderTest, ConvertsScansAndDeletesTheTempFile) {
  EXPECT_EQ(LoadHistory(platform, "  \t" + std::string(kHistory) + " \r\n", table), 1);
  ASSERT_EQ(platform.runs.size(), 1u);
  EXPECT_EQ(platform.runs[0], "\"" + std::string(kSafariCopy) + "\" -convert xml1 -s -o \"" +
                                  platform.TempFile() + "\" \"" + kHistory + "\"");
  ASSERT_EQ(table.GetItemCount(), 1);
  EXPECT_EQ(table.GetItemText(0, COL_TITLE), "A");
  EXPECT_EQ(table.GetItemText(0, COL_VISITS), "4");
  EXPECT_FALSE(fs::exists(platform.TempFile()));
  EXPECT_TRUE(shown.empty());
}

TEST_F(LoaderTest, FailureTable) {
  struct Case {
    const char* name;
    std::string path;
    std::function<void(FakePlatform&)> arrange;
    int result;
    const char* message;  // nullptr: none
    bool ran;
    bool temp_left;
  };
  const std::vector<Case> cases = {
      {"blank path", " \t ", {}, 0, "Kindly specify the valid Safari History File", false, false},
      {"missing file", "C:\\nothere.plist", {}, 0, "Specified Safari History File is not found.",
       false, false},
      {"no converter anywhere", kHistory, [](FakePlatform& p) { p.existing.erase(kSafariCopy); },
       0, nullptr, false, false},
      {"converter cannot start", kHistory, [](FakePlatform& p) { p.can_start = false; }, 0,
       nullptr, true, false},
      {"converter writes nothing", kHistory, [](FakePlatform& p) { p.converter_output.reset(); },
       0, nullptr, true, false},
      {"temp file cannot be opened", kHistory,
       [](FakePlatform& p) {
         p.converter_output.reset();
         p.unreadable_output = true;
       },
       0, nullptr, true, true},
      {"no temp folder: nothing is written elsewhere", kHistory,
       [](FakePlatform& p) { p.temp_folder = ""; }, 0, nullptr, false, false},
      {"a stale temp file is not read as this file's rows", kHistory,
       [](FakePlatform& p) {
         std::ofstream(p.TempFile(), std::ios::binary) << kXml;
         p.converter_output.reset();
       },
       0, nullptr, true, false},
      {"a stale temp file that cannot be deleted fails the load", kHistory,
       [](FakePlatform& p) {
         std::ofstream(p.TempFile(), std::ios::binary) << kXml;
         p.can_delete = false;
       },
       0, nullptr, false, true},
      {"converted file without entries", kHistory,
       [](FakePlatform& p) { p.converter_output = "<plist>\n<dict/>\n</plist>\n"; }, 1, nullptr,
       true, false},
  };
  for (const Case& c : cases) {
    FakePlatform p;
    p.folders = platform.folders;
    p.existing = platform.existing;
    if (c.arrange) c.arrange(p);
    HistoryTable t;
    shown.clear();
    EXPECT_EQ(LoadHistory(p, c.path, t), c.result) << c.name;
    EXPECT_EQ(t.GetItemCount(), 0) << c.name;
    EXPECT_EQ(!p.runs.empty(), c.ran) << c.name;
    EXPECT_EQ(p.TempFileLeft(), c.temp_left) << c.name;
    if (c.message) {
      ASSERT_EQ(shown.size(), 1u) << c.name;
      EXPECT_EQ(shown[0].text, c.message);
      EXPECT_EQ(shown[0].caption, "Wayglean");
      EXPECT_EQ(shown[0].type, WG_MB_OK | WG_MB_ICONERROR);
    } else {
      EXPECT_TRUE(shown.empty()) << c.name;
    }
  }
}

TEST_F(LoaderTest, ConverterSearchOrder) {
  std::string found;
  // Both copies: the one under the browser's program folder wins.
  platform.existing.insert(kCommonCopy);
  ASSERT_TRUE(FindPlutil(platform, found));
  EXPECT_EQ(found, kSafariCopy);
  // Only the common copy.
  platform.existing.erase(kSafariCopy);
  ASSERT_TRUE(FindPlutil(platform, found));
  EXPECT_EQ(found, kCommonCopy);
  // The 64-bit folders stand in when the 32-bit ones are unknown.
  platform.folders = {{ShellFolder::ProgramFiles, "D:\\PF"}};
  platform.existing = {"D:\\PF\\Safari\\Apple Application Support\\plutil.exe"};
  ASSERT_TRUE(FindPlutil(platform, found));
  EXPECT_EQ(found, "D:\\PF\\Safari\\Apple Application Support\\plutil.exe");
  // Neither platform copy: our own beside the program.
  platform.own_converter = "C:\\App\\plutil.exe";
  platform.existing = {platform.own_converter};
  ASSERT_TRUE(FindPlutil(platform, found));
  EXPECT_EQ(found, "C:\\App\\plutil.exe");
  platform.existing.clear();
  EXPECT_FALSE(FindPlutil(platform, found));
}

TEST_F(LoaderTest, LongPathsAreNotCutAndQuotesAreRefused) {
  const std::string long_path = "C:\\" + std::string(700, 'd') + "\\History.plist";
  platform.existing.insert(long_path);
  EXPECT_EQ(LoadHistory(platform, long_path, table), 1);
  ASSERT_EQ(platform.runs.size(), 1u);
  EXPECT_NE(platform.runs[0].find(long_path + "\""), std::string::npos);
  EXPECT_EQ(BuildConvertCommandLine("a", "b", "c\"d"), "");
}

TEST_F(LoaderTest, DefaultHistoryPath) {
  std::string path;
  EXPECT_FALSE(GetDefaultHistoryPath(platform, path));  // no application-data folder
  platform.folders[ShellFolder::AppData] = "C:\\Users\\me\\AppData\\Roaming";
  EXPECT_FALSE(GetDefaultHistoryPath(platform, path));  // no file there
  const std::string expected = "C:\\Users\\me\\AppData\\Roaming\\Apple Computer\\Safari\\History.plist";
  platform.existing.insert(expected);
  ASSERT_TRUE(GetDefaultHistoryPath(platform, path));
  EXPECT_EQ(path, expected);
}

// Names, bytes and modification times of the files in a folder.
std::map<std::string, std::pair<std::string, fs::file_time_type>> Snapshot(const fs::path& folder) {
  std::map<std::string, std::pair<std::string, fs::file_time_type>> files;
  for (const auto& entry : fs::directory_iterator(folder))
    files[entry.path().filename().string()] = {history_db_fixtures::ReadBytes(entry.path()),
                                                fs::last_write_time(entry.path())};
  return files;
}

// A database of `kind` where the fake's file tests see it.
std::string MakeEvidence(FakePlatform& platform, const std::string& kind) {
  const fs::path folder = platform.temp_dir / "evidence";
  fs::create_directories(folder);
  const fs::path db = folder / "History.db";
  if (kind == "wal") history_db_fixtures::Make(kind, folder);
  else history_db_fixtures::Make(kind, db);
  platform.existing.insert(db.string());
  return db.string();
}

using LoaderDbTest = LoaderTest;

TEST_F(LoaderDbTest, ADatabaseIsReadFromAPrivateCopyWithItsLog) {
  platform.existing.erase(kSafariCopy);  // a database needs no converter
  const std::string db = MakeEvidence(platform, "wal");
  const fs::path evidence = fs::path(db).parent_path();
  const auto before = Snapshot(evidence);
  ASSERT_EQ(before.size(), 3u);

  EXPECT_EQ(LoadHistory(platform, " " + db + "\t", table), 1);
  ASSERT_EQ(table.GetItemCount(), 2);
  EXPECT_EQ(table.GetItemText(0, COL_URL), "http://only-in-the-log.example/");
  EXPECT_EQ(table.GetItemText(1, COL_URL), "http://in-the-file.example/");
  EXPECT_TRUE(platform.runs.empty());
  EXPECT_EQ(platform.copies, (std::vector<std::string>{db, db + "-wal"}));
  ASSERT_EQ(platform.removed_folders.size(), 1u);
  EXPECT_FALSE(fs::exists(platform.removed_folders[0]));
  EXPECT_EQ(Snapshot(evidence), before) << "the evidence changed";
  EXPECT_TRUE(shown.empty());
}

TEST_F(LoaderDbTest, FailuresLeaveNoRowsAndNoCopy) {
  struct Case {
    const char* name;
    const char* kind;
    std::function<void(FakePlatform&)> arrange;
    const char* message;  // nullptr: none
  };
  const std::vector<Case> cases = {
      {"damaged", "damaged", {}, kMsgLoaderDbDamaged},
      {"another program's database", "foreign", {}, kMsgLoaderDbNotHistory},
      {"no private folder", "rules", [](FakePlatform& p) { p.can_make_folder = false; }, nullptr},
      {"the copy fails", "rules", [](FakePlatform& p) { p.can_copy = false; }, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakePlatform p;
    p.existing = platform.existing;
    const std::string db = MakeEvidence(p, c.kind);
    if (c.arrange) c.arrange(p);
    HistoryTable t;
    shown.clear();
    EXPECT_EQ(LoadHistory(p, db, t), 0);
    EXPECT_EQ(t.GetItemCount(), 0);
    EXPECT_TRUE(p.runs.empty());
    EXPECT_EQ(p.removed_folders.size(), static_cast<size_t>(p.folders_made));
    for (const std::string& folder : p.removed_folders) EXPECT_FALSE(fs::exists(folder));
    if (c.message) {
      ASSERT_EQ(shown.size(), 1u);
      EXPECT_EQ(shown[0].text, c.message);
      EXPECT_EQ(shown[0].caption, "Wayglean");
      EXPECT_EQ(shown[0].type, WG_MB_OK | WG_MB_ICONERROR);
    } else {
      EXPECT_TRUE(shown.empty());
    }
  }
}

}  // namespace
