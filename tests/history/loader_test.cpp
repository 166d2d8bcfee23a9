/*
 * Runs LoadHistory and its helpers against a fake platform that answers path questions from sets
 * and maps, plays the converter by writing a canned plist, and records each run, copy and removal.
 * The plist tests check the converter's command line, its search order and the fate of the temp
 * file. The database tests put real SQLite files in the fake's folder and let the system platform
 * copy and stamp them, so a hook after each copy can change the original in the middle of a load.
 * Messages are caught by a recorder, and a failed load must leave no rows and no private folder.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/message.h"
#include "history/loader.h"
#include "tests/history/history_db_fixtures.h"
#include "tests/support/message_recorder.h"

namespace {

namespace fs = std::filesystem;

// One site, titled A with four visits: the values the first loader test expects in row 0. It is
// both the converter's default output and the content of the stale temp files.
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
  // A folder on the real disk holds whatever the fake writes, while the Windows paths in the tests
  // exist only as strings in folders and existing.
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
  // A path exists when a test says so in existing, or when it starts with temp_dir and is really
  // on disk. symlink_status does not follow links, so a link to nothing counts as present.
  bool FileExists(const std::string& path) override {
    return existing.count(path) ||
           (path.rfind(temp_dir.string(), 0) == 0 && fs::exists(fs::symlink_status(path)));
  }
  bool ShellPathExists(const std::string& path) override { return existing.count(path) > 0; }
  // The folder ends in a slash because the file name is appended to it directly. Setting
  // temp_folder to an empty string plays a system without a temp folder.
  std::string GetTempFolder() override {
    return temp_folder ? *temp_folder : temp_dir.string() + "/";
  }
  // The command line is recorded before can_start is looked at, so a converter that fails to start
  // still counts as run in FailureTable. The stop flag is ignored here: a stopped load still gets
  // its output written and has to clear it away itself.
  bool RunHiddenAndWait(const std::string& command_line, const std::atomic<bool>*) override {
    runs.push_back(command_line);
    if (!can_start) return false;
    if (converter_output) std::ofstream(TempFile(), std::ios::binary) << *converter_output;
    // An output that is there but cannot be opened: a link to nothing.
    if (unreadable_output) fs::create_symlink(temp_dir / "nowhere", TempFile());
    return true;
  }
  // The request is recorded even when can_delete refuses it. Removing a file that is not there
  // also returns false, as fs::remove does.
  bool RemoveFile(const std::string& path) override {
    deleted.push_back(path);
    return can_delete && fs::remove(path);
  }
  std::string OwnConverterPath() override { return own_converter; }
  // An empty string means failure. folders_made goes up only when a folder is really made, so it
  // can be compared with the number of folders removed; the first one is private-1.
  std::string MakePrivateFolder() override {
    if (!can_make_folder) return {};
    const fs::path folder = temp_dir / ("private-" + std::to_string(++folders_made));
    fs::create_directory(folder);
    return folder.string() + "/";
  }
  // The source is recorded before a failure is played, so copies lists attempts. A real copy goes
  // through the system platform, which is what meets the pipes and links of the companion test.
  // The hook runs after the bytes are taken, and the result returned is that of the copy before
  // it.
  CopyResult CopyFileBytes(const std::string& from, const std::string& to) override {
    copies.push_back(from);
    if (!can_copy) return copy_failure;
    const CopyResult copied = SystemLoaderPlatform().CopyFileBytes(from, to);
    if (after_copy) after_copy(from);
    return copied;
  }
  // Returns true only if something was removed, since remove_all counts the entries it deletes.
  bool RemoveFolder(const std::string& folder) override {
    removed_folders.push_back(folder);
    return fs::remove_all(folder) > 0;
  }
  // Does nothing here; the PrivateFolders test at the end exercises the real one.
  void RemoveStalePrivateFolders() override {}
  // The stamp is taken from the real file, so what a test writes from after_copy can show up in
  // it.
  FileStamp StampFile(const std::string& path, size_t head) override {
    return SystemLoaderPlatform().StampFile(path, head);
  }

  // Must be the path the loader builds from GetTempFolder; the first test compares it with the
  // command line.
  std::string TempFile() const { return temp_dir.string() + "/historytest.tmp"; }
  // Looks at the entry and not at its target: plain fs::exists would follow the link to nothing
  // and report that no temp file is left.
  bool TempFileLeft() const { return fs::exists(fs::symlink_status(TempFile())); }

  fs::path temp_dir;
  // A folder missing from this map is one the system does not know: GetFolderPath returns false
  // for it.
  std::map<ShellFolder, std::string> folders;
  std::set<std::string> existing;
  std::string own_converter;
  bool can_start = true;
  bool can_delete = true;
  bool unreadable_output = false;
  bool can_make_folder = true;
  bool can_copy = true;
  CopyResult copy_failure = CopyResult::Failed;
  // Runs after each copy: the seam where a test changes the original meanwhile.
  std::function<void(const std::string& from)> after_copy;
  int folders_made = 0;
  std::vector<std::string> copies, removed_folders;
  std::optional<std::string> temp_folder;  // the platform's own unless set
  // Without a value the converter starts and succeeds but writes no file, which differs from
  // can_start being false.
  std::optional<std::string> converter_output = std::string(kXml);
  std::vector<std::string> runs, deleted;
};

class LoaderTest : public ::testing::Test {
 protected:
  // The starting point of each test: both 32-bit folders are known, and of the two converter
  // copies only the one under the browser's folder exists. AppData is left out, which
  // DefaultHistoryPath relies on for its first check.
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
  // A reference into messages, so it has to be declared after it: members are initialised in the
  // order of their declaration.
  std::vector<ShownMessage>& shown = messages.shown;
};

TEST_F(LoaderTest, ConvertsScansAndDeletesTheTempFile) {
  // The blanks and the line end around the path must be gone by the time it is quoted, as the
  // expected command line below shows.
  EXPECT_EQ(LoadHistory(platform, "  \t" + std::string(kHistory) + " \r\n", table), 1);
  ASSERT_EQ(platform.runs.size(), 1u);
  // Both paths and the program are quoted because they may hold spaces; the output comes after -o
  // and the input last.
  EXPECT_EQ(platform.runs[0], "\"" + std::string(kSafariCopy) + "\" -convert xml1 -s -o \"" +
                                  platform.TempFile() + "\" \"" + kHistory + "\"");
  ASSERT_EQ(table.GetItemCount(), 1);
  EXPECT_EQ(table.GetItemText(0, COL_TITLE), "A");
  EXPECT_EQ(table.GetItemText(0, COL_VISITS), "4");
  EXPECT_FALSE(fs::exists(platform.TempFile()));
  EXPECT_TRUE(shown.empty());
}

// Each case breaks one thing and states what must follow: the result, the message if there is one,
// whether the converter was run, and whether a temp file stays behind. Zero rows are expected in
// all of them, including the last, where a converted file without entries still counts as a
// successful load and returns 1.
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
      {"missing file",
       "C:\\nothere.plist",
       {},
       0,
       "Specified Safari History File is not found.",
       false,
       false},
      {"no converter anywhere", kHistory, [](FakePlatform& p) { p.existing.erase(kSafariCopy); }, 0,
       nullptr, false, false},
      {"converter cannot start", kHistory, [](FakePlatform& p) { p.can_start = false; }, 0, nullptr,
       true, false},
      {"converter writes nothing", kHistory, [](FakePlatform& p) { p.converter_output.reset(); }, 0,
       nullptr, true, false},
      {"temp file cannot be opened", kHistory,
       [](FakePlatform& p) {
         // The run succeeds but leaves a link to nothing where the XML should be. FileExists sees
         // the link, yet opening it fails.
         p.converter_output.reset();
         p.unreadable_output = true;
       },
       0, nullptr, true, true},
      {"no temp folder: nothing is written elsewhere", kHistory,
       [](FakePlatform& p) { p.temp_folder = ""; }, 0, nullptr, false, false},
      {"a stale temp file is not read as this file's rows", kHistory,
       [](FakePlatform& p) {
         // The only XML on disk is from before the load. Zero rows and no file left show that it
         // was removed and not scanned, even though the converter then wrote nothing.
         std::ofstream(p.TempFile(), std::ios::binary) << kXml;
         p.converter_output.reset();
       },
       0, nullptr, true, false},
      {"a stale temp file that cannot be deleted fails the load", kHistory,
       [](FakePlatform& p) {
         // Here the old file cannot be removed, so the load has to end before the converter is
         // run: ran is false and the file stays.
         std::ofstream(p.TempFile(), std::ios::binary) << kXml;
         p.can_delete = false;
       },
       0, nullptr, false, true},
      {"converted file without entries", kHistory,
       [](FakePlatform& p) { p.converter_output = "<plist>\n<dict/>\n</plist>\n"; }, 1, nullptr,
       true, false},
  };
  for (const Case& c : cases) {
    // A fresh platform and table for each case keep one arrangement from leaking into the next;
    // only the folders and the existing paths are taken from the fixture.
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

// The expected order is the browser's own folder, then the common folder, then the copy beside the
// program. Each step takes away the previous winner, so a wrong order shows up as the wrong path
// in found.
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
  // Only ProgramFiles is known now, so a hit here cannot have come from either 32-bit folder.
  platform.existing = {"D:\\PF\\Safari\\Apple Application Support\\plutil.exe"};
  ASSERT_TRUE(FindPlutil(platform, found));
  EXPECT_EQ(found, "D:\\PF\\Safari\\Apple Application Support\\plutil.exe");
  // Neither platform copy: our own beside the program.
  platform.own_converter = "C:\\App\\plutil.exe";
  platform.existing = {platform.own_converter};
  ASSERT_TRUE(FindPlutil(platform, found));
  EXPECT_EQ(found, "C:\\App\\plutil.exe");
  // own_converter still names a path, but nothing exists there any more: a name alone must not be
  // taken for a converter.
  platform.existing.clear();
  EXPECT_FALSE(FindPlutil(platform, found));
}

TEST_F(LoaderTest, LongPathsAreNotCutAndQuotesAreRefused) {
  // 3 + 700 + 14 = 717 characters, well beyond the 260 of the classic Windows MAX_PATH.
  const std::string long_path = "C:\\" + std::string(700, 'd') + "\\History.plist";
  platform.existing.insert(long_path);
  EXPECT_EQ(LoadHistory(platform, long_path, table), 1);
  ASSERT_EQ(platform.runs.size(), 1u);
  // The closing quote is part of the search, so a path that lost its end would not match.
  EXPECT_NE(platform.runs[0].find(long_path + "\""), std::string::npos);
  // A quote inside a path would end the quoted argument early and turn the rest into further
  // arguments; an empty command line is the refusal.
  EXPECT_EQ(BuildConvertCommandLine("a", "b", "c\"d"), "");
}

TEST_F(LoaderTest, DefaultHistoryPath) {
  std::string path;
  EXPECT_FALSE(GetDefaultHistoryPath(platform, path));  // no application-data folder
  platform.folders[ShellFolder::AppData] = "C:\\Users\\me\\AppData\\Roaming";
  EXPECT_FALSE(GetDefaultHistoryPath(platform, path));  // no file there
  const std::string expected =
      "C:\\Users\\me\\AppData\\Roaming\\Apple Computer\\Safari\\History.plist";
  platform.existing.insert(expected);
  ASSERT_TRUE(GetDefaultHistoryPath(platform, path));
  EXPECT_EQ(path, expected);
}

// Names, bytes and modification times of the files in a folder.
std::map<std::string, std::pair<std::string, fs::file_time_type>> Snapshot(const fs::path& folder) {
  // Keyed by file name, so two snapshots compare equal whatever order the folder is listed in. A
  // file added, removed, rewritten or merely touched makes them differ.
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
  // The wal fixture is several files and takes the folder; the other kinds are given the path of
  // the database itself.
  if (kind == "wal") history_db_fixtures::Make(kind, folder);
  else history_db_fixtures::Make(kind, db);
  // FileExists would find the file under temp_dir anyway, but ShellPathExists answers from this
  // set alone.
  platform.existing.insert(db.string());
  return db.string();
}

using LoaderDbTest = LoaderTest;

TEST_F(LoaderDbTest, ADatabaseIsReadFromAPrivateCopyWithItsLog) {
  platform.existing.erase(kSafariCopy);  // a database needs no converter
  const std::string db = MakeEvidence(platform, "wal");
  const fs::path evidence = fs::path(db).parent_path();
  const auto before = Snapshot(evidence);
  // Three files lie in the folder, while the list of copies below names just two of them, the
  // database and its log.
  ASSERT_EQ(before.size(), 3u);

  EXPECT_EQ(LoadHistory(platform, " " + db + "\t", table), 1);
  ASSERT_EQ(table.GetItemCount(), 2);
  // This site would be missing if the database were copied without its log.
  EXPECT_EQ(table.GetItemText(0, COL_URL), "http://only-in-the-log.example/");
  EXPECT_EQ(table.GetItemText(1, COL_URL), "http://in-the-file.example/");
  EXPECT_TRUE(platform.runs.empty());
  EXPECT_EQ(platform.copies, (std::vector<std::string>{db, db + "-wal"}));
  ASSERT_EQ(platform.removed_folders.size(), 1u);
  EXPECT_FALSE(fs::exists(platform.removed_folders[0]));
  EXPECT_EQ(Snapshot(evidence), before) << "the evidence changed";
  EXPECT_TRUE(shown.empty());
}

// Each failure must end in its own message, without running a converter, and with as many folders
// removed as were made.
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
      {"no private folder", "rules", [](FakePlatform& p) { p.can_make_folder = false; },
       kMsgLoaderDbNotCopied},
      {"the copy fails", "rules", [](FakePlatform& p) { p.can_copy = false; },
       kMsgLoaderDbNotCopied},
      {"no room for the copy", "rules",
       [](FakePlatform& p) {
         p.can_copy = false;
         p.copy_failure = CopyResult::NoRoom;
       },
       kMsgLoaderNoRoom},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakePlatform p;
    p.existing = platform.existing;
    const std::string db = MakeEvidence(p, c.kind);
    // Arranged after the evidence is made, so the fault meets the load and not the fixture.
    if (c.arrange) c.arrange(p);
    HistoryTable t;
    shown.clear();
    EXPECT_EQ(LoadHistory(p, db, t), 0);
    EXPECT_EQ(t.GetItemCount(), 0);
    EXPECT_TRUE(p.runs.empty());
    // With can_make_folder off both sides are 0; in the other cases the folder that was made must
    // also have been removed.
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

// Runs statements on the original, as the browser writes while it runs.
void Write(const std::string& path, const std::string& sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  char* error = nullptr;
  EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK)
      << (error ? error : "");
  sqlite3_free(error);
  // If this is the last connection to a database with a write-ahead log, SQLite moves the log into
  // the file as it closes and then deletes the log.
  sqlite3_close(db);
}

std::vector<std::string> Urls(const HistoryTable& table) {
  std::vector<std::string> urls;
  for (int i = 0; i < table.GetItemCount(); ++i) urls.push_back(table.GetItemText(i, COL_URL));
  return urls;
}

// The conversions are, in order, the item's id, its URL, the same id as the visit's history_item,
// and the visit time. The visit's own id is left for SQLite to choose.
constexpr const char* kNewItem =
    "INSERT INTO history_items (id, url, visit_count, daily_visit_counts, "
    "should_recompute_derived_visit_counts, visit_count_score) VALUES (%d, '%s', 1, x'00', 0, 0);"
    "INSERT INTO history_visits (history_item, visit_time, title) VALUES (%d, %d, 'New');";

std::string NewItem(int id, const std::string& url, int when) {
  // The text is cut at 511 characters and the URL is put between single quotes as it is, so
  // callers must pass short URLs without quotes.
  char sql[512];
  std::snprintf(sql, sizeof sql, kNewItem, id, url.c_str(), id, when);
  return sql;
}

// Between the copy of the database and that of its log, the browser moves the log into the
// file and starts the log anew: the two copies together would be a history that never was.
// The copies are made again, and what is read is the history as it stands after the change.
TEST_F(LoaderDbTest, ACopyTornByTheBrowsersWritingIsMadeAgain) {
  platform.existing.erase(kSafariCopy);
  const std::string db = MakeEvidence(platform, "wal");
  // The browser's connection stays open, as it does while the browser runs: closing it would
  // move the log into the file and remove it.
  sqlite3* browser = nullptr;
  ASSERT_EQ(sqlite3_open(db.c_str(), &browser), SQLITE_OK);
  bool changed = false;
  // Acts once, after the first copy of the database and before that of its log. Setting changed
  // first leaves the second round undisturbed, so a load that copies again finds a history at
  // rest.
  platform.after_copy = [&](const std::string& from) {
    if (from != db || changed) return;
    changed = true;
    // The new log holds only the visits' page: the new site is in the file alone.
    const std::string writes = NewItem(3, "http://checkpointed.example/", 600000600) +
                               "PRAGMA wal_checkpoint(TRUNCATE);"
                               "UPDATE history_visits SET title = 'Renamed' WHERE id = 1;";
    EXPECT_EQ(sqlite3_exec(browser, writes.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
  };
  EXPECT_EQ(LoadHistory(platform, db, table), 1);
  sqlite3_close(browser);
  // Newest first: the added visit at 600000600 leads. A load that kept the first copy of the file
  // would lack this site.
  EXPECT_EQ(Urls(table), (std::vector<std::string>{"http://checkpointed.example/",
                                                   "http://only-in-the-log.example/",
                                                   "http://in-the-file.example/"}));
  // This title was written after the checkpoint, so it shows that the new log was read as well.
  EXPECT_EQ(table.GetItemText(2, COL_TITLE), "Renamed");
  // Exactly two rounds, each taking the file before its log.
  EXPECT_EQ(platform.copies, (std::vector<std::string>{db, db + "-wal", db, db + "-wal"}));
  EXPECT_TRUE(shown.empty());
  for (const std::string& folder : platform.removed_folders) EXPECT_FALSE(fs::exists(folder));
}

TEST_F(LoaderDbTest, AHistoryThatNeverHoldsStillIsNotShown) {
  platform.existing.erase(kSafariCopy);
  const std::string db = MakeEvidence(platform, "wal");
  int id = 10;
  platform.after_copy = [&](const std::string& from) {
    // Every copy of the database is followed by another change: ids 10, 11, 12 and so on, each
    // also serving as the visit time. The comma keeps the increment under the if and after the
    // write that uses the old id.
    if (from == db)
      Write(db, NewItem(id, "http://busy" + std::to_string(id) + ".example/", id)), ++id;
  };
  // No round finds the original unchanged, so the load has to give up with a message and not show
  // a mixed state or try for ever.
  EXPECT_EQ(LoadHistory(platform, db, table), 0);
  EXPECT_EQ(table.GetItemCount(), 0);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, kMsgLoaderDbChanged);
  for (const std::string& folder : platform.removed_folders) EXPECT_FALSE(fs::exists(folder));
}

// A browser that goes on writing while loads run: it moves visits between sites and moves its
// log into the file after each change, so the visits always add up to the same total. Every
// load that is shown shows that total.
TEST_F(LoaderDbTest, LoadsBesideALiveWriterShowOnlyStatesThatWere) {
  const fs::path folder = platform.temp_dir / "live";
  fs::create_directories(folder);
  const std::string db = (folder / "History.db").string();
  history_db_fixtures::Make("rules", db);
  // 2000 sites with 10 visits each make 20000, the total that every committed state keeps.
  constexpr int kItems = 2000, kEach = 10;
  // WAL mode is stored in the database file, so the writer's own connection below uses it too.
  Write(db,
        "PRAGMA journal_mode=wal; DELETE FROM history_visits; DELETE FROM history_items;"
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
            std::to_string(kItems) +
            ") INSERT INTO history_items (id, url, visit_count, daily_visit_counts, "
            "should_recompute_derived_visit_counts, visit_count_score) "
            "SELECT i, 'http://site' || i || '.example/', " +
            std::to_string(kEach) + ", x'00', 0, 0 FROM n;");
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    sqlite3* live = nullptr;
    sqlite3_open(db.c_str(), &live);
    for (int n = 0; !stop; ++n) {
      // For n = 0 a visit goes from site 1 to site 4, for n = 1 from site 2 to site 11. The two
      // are never the same site: they differ by 6n + 3, which is odd, while 2000 is even.
      const int from = 1 + n % kItems, to = 1 + (n * 7 + 3) % kItems;
      // Both updates are in one transaction; a state with only the first would add up to 19999.
      // The checkpoint then changes the file itself, so a load can catch file and log apart.
      const std::string move =
          "BEGIN; UPDATE history_items SET visit_count = visit_count - 1 WHERE id = " +
          std::to_string(from) + "; UPDATE history_items SET visit_count = visit_count + 1 " +
          "WHERE id = " + std::to_string(to) + "; COMMIT; PRAGMA wal_checkpoint(PASSIVE);";
      sqlite3_exec(live, move.c_str(), nullptr, nullptr, nullptr);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    sqlite3_close(live);
  });
  int shown_loads = 0;
  for (int load = 0; load < 20; ++load) {
    HistoryTable t;
    shown.clear();
    // A load beside the writer may be refused, but then only with the message that the history
    // changed.
    if (LoadHistory(SystemLoaderPlatform(), db, t) != 1) {
      ASSERT_EQ(shown.size(), 1u);
      EXPECT_EQ(shown[0].text, kMsgLoaderDbChanged);
      continue;
    }
    ++shown_loads;
    int64_t total = 0;
    for (int i = 0; i < t.GetItemCount(); ++i) total += std::stoll(t.GetItemText(i, COL_VISITS));
    EXPECT_EQ(t.GetItemCount(), kItems);
    EXPECT_EQ(total, int64_t{kItems} * kEach) << "load " << load;
  }
  stop = true;
  writer.join();
  // Without this the test would pass even if every load had been refused and no total had been
  // checked.
  EXPECT_GT(shown_loads, 0);
}

// A writer that died inside a transaction leaves pages of it in the file and the committed
// pages in its journal. The journal is copied with the file and rolled back into the copy:
// what is shown is the last committed history, and the evidence keeps its journal.
TEST_F(LoaderDbTest, AHotJournalIsRolledBackInTheCopy) {
  platform.existing.erase(kSafariCopy);
  const fs::path folder = platform.temp_dir / "evidence";
  fs::create_directories(folder);
  const std::string db = (folder / "History.db").string();
  history_db_fixtures::Make("hot-journal", db);
  platform.existing.insert(db);
  // SQLite rolls a hot journal back when it opens the database and then disposes of it. Doing that
  // to the original would change this snapshot.
  const auto before = Snapshot(folder);
  ASSERT_EQ(before.count("History.db-journal"), 1u);

  EXPECT_EQ(LoadHistory(platform, db, table), 1);
  EXPECT_EQ(table.GetItemCount(), 12);
  // The title marks what the unfinished transaction wrote, so finding it in a row would mean the
  // journal was not applied.
  for (int i = 0; i < table.GetItemCount(); ++i)
    EXPECT_NE(table.GetItemText(i, COL_TITLE), "Uncommitted") << i;
  EXPECT_EQ(platform.copies, (std::vector<std::string>{db, db + "-journal"}));
  EXPECT_EQ(Snapshot(folder), before) << "the evidence changed";
  EXPECT_TRUE(shown.empty());
}

// A companion that is not a regular file is never read: reading a pipe waits for a writer
// that may never come, and a link may lead anywhere.
TEST_F(LoaderDbTest, CompanionsThatAreNoFilesAreNotRead) {
  platform.existing.erase(kSafariCopy);
  struct Case {
    const char* name;
    const char* companion;  // "" for the database itself
    bool pipe;
  };
  for (const Case& c :
       {Case{"a pipe as the log", "-wal", true}, Case{"a link as the journal", "-journal", false},
        Case{"a pipe as the database", "", true}}) {
    SCOPED_TRACE(c.name);
    FakePlatform p;
    p.existing = platform.existing;
    const fs::path folder = p.temp_dir / "evidence";
    fs::create_directories(folder);
    const std::string db = (folder / "History.db").string();
    history_db_fixtures::Make("rules", db);
    p.existing.insert(db);
    const std::string odd = db + c.companion;
    // mkfifo fails on a path that is taken, so the database makes way when the pipe is to stand in
    // its place.
    if (*c.companion == '\0') fs::remove(db);
    if (c.pipe) {
      ASSERT_EQ(mkfifo(odd.c_str(), 0600), 0);
    } else {
      // The link leads to a readable database, so the refusal comes from its being a link and not
      // from a missing target.
      fs::create_symlink(db, odd);
    }
    shown.clear();
    HistoryTable t;
    // Loaded on another thread so that a read stuck on the pipe fails the test after 20 seconds
    // and does not hang the whole run.
    auto load = std::async(std::launch::async, [&] { return LoadHistory(p, db, t); });
    if (load.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
      // Let the reader go before failing: a writer opens the pipe's other end.
      const int fd = open(odd.c_str(), O_WRONLY | O_NONBLOCK);
      ADD_FAILURE() << "the load waits on the pipe";
      load.wait();
      // A non-blocking open for writing fails when nobody is reading the pipe, so there may be
      // nothing to close.
      if (fd >= 0) close(fd);
    }
    // get waits for the load's thread, so the table and the messages are read only after it is
    // done with them.
    EXPECT_EQ(load.get(), 0);
    EXPECT_EQ(t.GetItemCount(), 0);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, kMsgLoaderNotRegular);
    for (const std::string& f : p.removed_folders) EXPECT_FALSE(fs::exists(f));
  }
}

TEST_F(LoaderDbTest, AStoppedLoadEndsWithoutRowsOrCopies) {
  platform.existing.erase(kSafariCopy);
  const std::string db = MakeEvidence(platform, "wal");
  std::atomic<bool> cancel{false};
  // Stopped while the database is read.
  platform.after_copy = [&](const std::string&) { cancel = true; };
  EXPECT_EQ(LoadHistory(platform, db, table, &cancel), 0);
  EXPECT_EQ(table.GetItemCount(), 0);
  EXPECT_TRUE(shown.empty());
  // Makes sure a folder was removed at all; with an empty list the loop below would check nothing.
  ASSERT_FALSE(platform.removed_folders.empty());
  for (const std::string& folder : platform.removed_folders) EXPECT_FALSE(fs::exists(folder));
  // Stopped before the converter ends: its output goes.
  FakePlatform p;
  p.folders = platform.folders;
  p.existing = {kHistory, kSafariCopy};
  // cancel is still true from the first load. The fake converter writes its output regardless, so
  // no file may be left and no message shown.
  EXPECT_EQ(LoadHistory(p, kHistory, table, &cancel), 0);
  EXPECT_FALSE(p.TempFileLeft());
  EXPECT_TRUE(shown.empty());
}

// Private folders that a run ended from outside left behind go at the next start; those of a
// run still going stay.
TEST(PrivateFolders, StaleOnesAreRemovedAndThoseInUseKept) {
  history_db_fixtures::ScratchFolder scratch;
  const char* old_tmpdir = std::getenv("TMPDIR");
  // Copied because setenv may invalidate the pointer from getenv; old_tmpdir itself is afterwards
  // only tested for null.
  const std::string saved = old_tmpdir ? old_tmpdir : "";
  // Set before the first private folder is made, so that both the folder and the clearing stay
  // inside the scratch folder.
  setenv("TMPDIR", scratch.path.c_str(), 1);
  LoaderPlatform& system = SystemLoaderPlatform();
  // This process goes on using the folder, which is what must set it apart from the stale one
  // below.
  const std::string in_use = system.MakePrivateFolder();
  ASSERT_FALSE(in_use.empty());
  // As a run that was killed leaves it: the mark is there, but no process holds it.
  const fs::path stale = scratch.path / "wayglean-stale1";
  fs::create_directories(stale);
  std::ofstream(stale / ".wayglean-lock") << "";
  std::ofstream(stale / "History.db") << "a copy";
  // Another program's folder, and one of ours that is not a folder.
  fs::create_directories(scratch.path / "other-folder");
  std::ofstream(scratch.path / "wayglean-file") << "";

  system.RemoveStalePrivateFolders();
  EXPECT_FALSE(fs::exists(stale));
  EXPECT_TRUE(fs::exists(in_use));
  EXPECT_TRUE(fs::exists(scratch.path / "other-folder"));
  EXPECT_TRUE(fs::exists(scratch.path / "wayglean-file"));
  EXPECT_TRUE(system.RemoveFolder(in_use));
  EXPECT_FALSE(fs::exists(in_use));
  // A variable that was not set is unset again, since an empty TMPDIR is not the same as none.
  if (old_tmpdir) setenv("TMPDIR", saved.c_str(), 1);
  else unsetenv("TMPDIR");
}

}  // namespace
