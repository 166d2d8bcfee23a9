/*
 * Runs RemoveAllHistory against a scripted user and a fake platform, without touching a real
 * browser. MessageRecorder feeds the answers and keeps the messages shown, while the platform
 * records searches, closes and deletion requests, so each test can check the result, the dialogue
 * and the side effects together. The order under test is consent first, then the browser search,
 * an optional close with a second search, and last the deletion. The database cases work on real
 * files in a temporary folder, because there the content and the neighbouring files decide what is
 * deleted.
 */
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "core/message.h"
#include "history/history_db.h"
#include "removal/remove_all.h"
#include "tests/support/message_recorder.h"

namespace {

class FakeRemovalPlatform : public RemoveAllPlatform {
 public:
  // Answers a flag, not a count: two processes still give 1.
  int IsSafariRunning() override {
    ++searches;
    return safari_processes > 0 ? 1 : 0;
  }
  // Returns 1 even when safari_resists keeps the processes alive, so the caller can learn of a
  // failed close only by searching again.
  int CloseSafari() override {
    ++closes;
    if (!safari_resists) safari_processes = 0;
    return 1;
  }
  // Real files (the database cases) are really deleted.
  bool DeleteHistoryFile(const std::string& path) override {
    // Recorded before the outcome is decided, so the list holds refused requests too. A path with
    // no file behind it still reports success, because the error code is not looked at; this lets
    // kPath be removed without existing.
    deleted.push_back(path);
    if (!delete_works || undeletable.count(path)) return false;
    std::error_code ec;
    std::filesystem::remove(path, ec);
    return true;
  }
  bool FileExists(const std::string& path) override { return std::filesystem::exists(path); }
  std::string ApplicationName() override { return "WaygleanPortable"; }

  int safari_processes = 0;
  bool safari_resists = false;
  bool delete_works = true;
  // Refuses single paths, where delete_works refuses them all.
  std::set<std::string> undeletable;
  int searches = 0;
  int closes = 0;
  std::vector<std::string> deleted;
};

// The user's texts, word for word.
const ShownMessage kConfirm{
    "Are you sure you want to PERMANENTLY remove ALL the Websites from the Safari History file?",
    "Wayglean", WG_MB_YESNO | WG_MB_ICONWARNING};
const ShownMessage kCloseSafari{
    "Safari browser is running currently. We need to close it before we proceed further.\n\n"
    "Do you want to close it now and proceed?",
    "Wayglean", WG_MB_YESNO | WG_MB_ICONWARNING};
// Messages are compared whole, so the space before the line breaks counts, as do the title and the
// icon flags.
const ShownMessage kNotClosed{
    "Unable to close Safari browser running on your system. \n\n"
    "Kindly close it manually or try running this application as Administrator.",
    "Wayglean", WG_MB_OK | WG_MB_ICONERROR};
// Only the text is fixed here, since this message takes its title from ApplicationName and not
// from the constant title of the others.
const char* const kDeleteFailed =
    "Failed to remove all the websites from the specified Safari History file. \n\n"
    "Make sure Safari is not running on your system. If so please close it and try again.";

const char* kPath = "C:\\Users\\me\\History.plist";

TEST(RemoveAll, NoToTheFirstQuestionLooksAtNothing) {
  // The casts give both elements one type, which the braced list needs. Cancel must count as No.
  for (int answer : {static_cast<int>(WG_IDNO), static_cast<int>(WG_IDCANCEL)}) {
    MessageRecorder user({answer});
    FakeRemovalPlatform platform;
    // A running browser would bring up the second question if the search were made despite the
    // refusal.
    platform.safari_processes = 1;
    EXPECT_EQ(RemoveAllHistory(platform, kPath), RemoveAllResult::Declined);
    EXPECT_EQ(user.shown, std::vector<ShownMessage>{kConfirm});
    EXPECT_EQ(platform.searches, 0);
    EXPECT_TRUE(platform.deleted.empty());
  }
}

TEST(RemoveAll, DeletesTheTrimmedPathWhenTheBrowserIsNotRunning) {
  MessageRecorder user({WG_IDYES});
  FakeRemovalPlatform platform;
  // Blanks of six kinds surround the path: space, tab, carriage return, line feed, vertical tab
  // and form feed. The platform must receive the path without them.
  EXPECT_EQ(RemoveAllHistory(platform, std::string(" \t") + kPath + " \r\n\v\f"),
            RemoveAllResult::Removed);
  EXPECT_EQ(user.shown, std::vector<ShownMessage>{kConfirm});
  EXPECT_EQ(platform.closes, 0);
  EXPECT_EQ(platform.deleted, std::vector<std::string>{kPath});
}

TEST(RemoveAll, ClosesTheRunningBrowserOnlyWithConsent) {
  {
    // Consent to the removal does not cover closing the browser: a No here ends in Declined with
    // nothing closed or deleted.
    MessageRecorder user({WG_IDYES, WG_IDNO});
    FakeRemovalPlatform platform;
    platform.safari_processes = 2;
    EXPECT_EQ(RemoveAllHistory(platform, kPath), RemoveAllResult::Declined);
    EXPECT_EQ(user.shown, (std::vector<ShownMessage>{kConfirm, kCloseSafari}));
    EXPECT_EQ(platform.closes, 0);
    EXPECT_TRUE(platform.deleted.empty());
  }
  {
    MessageRecorder user({WG_IDYES, WG_IDYES});
    FakeRemovalPlatform platform;
    platform.safari_processes = 2;
    EXPECT_EQ(RemoveAllHistory(platform, kPath), RemoveAllResult::Removed);
    EXPECT_EQ(user.shown, (std::vector<ShownMessage>{kConfirm, kCloseSafari}));
    EXPECT_EQ(platform.closes, 1);
    // One search leads to the question, the other confirms that the close worked.
    EXPECT_EQ(platform.searches, 2);
    EXPECT_EQ(platform.deleted, std::vector<std::string>{kPath});
  }
}

TEST(RemoveAll, BrowserThatWillNotCloseStopsBeforeDeleting) {
  MessageRecorder user({WG_IDYES, WG_IDYES});
  FakeRemovalPlatform platform;
  platform.safari_processes = 1;
  // The close reports 1 but leaves the process running, so SafariNotClosed must come from the
  // second search.
  platform.safari_resists = true;
  EXPECT_EQ(RemoveAllHistory(platform, kPath), RemoveAllResult::SafariNotClosed);
  EXPECT_EQ(user.shown, (std::vector<ShownMessage>{kConfirm, kCloseSafari, kNotClosed}));
  EXPECT_TRUE(platform.deleted.empty());
}

TEST(RemoveAll, FailedDeletionIsToldWithoutIconUnderTheProgramName) {
  // A path of blanks trims to nothing and must end in the same result and message as a refused
  // deletion.
  for (const char* path : {kPath, "   "}) {
    // One answer is enough for two messages, as the second has only an OK button.
    MessageRecorder user({WG_IDYES});
    FakeRemovalPlatform platform;
    platform.delete_works = false;
    EXPECT_EQ(RemoveAllHistory(platform, path), RemoveAllResult::DeleteFailed);
    ASSERT_EQ(user.shown.size(), 2u);
    EXPECT_EQ(user.shown[1], (ShownMessage{kDeleteFailed, "WaygleanPortable", WG_MB_OK}));
  }
}

// A database goes with the files SQLite keeps beside it, and only after the database itself.
TEST(RemoveAll, ADatabaseGoesWithItsCompanions) {
  namespace fs = std::filesystem;
  // The process id keeps test programs running at the same time out of each other's folder.
  const fs::path folder =
      fs::temp_directory_path() / ("wg-remove-db-" + std::to_string(::getpid()));
  const std::string db = (folder / "History.db").string();
  // The order matters: deletions are expected in it, and the files left over are collected in it.
  const std::vector<std::string> all = {db, db + "-wal", db + "-shm", db + "-journal",
                                        db + "-lock"};
  // One run: the files laid out, the path that refuses deletion, and what must be asked for and
  // remain. With -wal refused, for example, -shm is still asked for, the result is DeleteFailed
  // and only -wal is left; with the database refused, no companion is asked for.
  struct Case {
    const char* name;
    std::vector<std::string> present;  // besides the database
    std::string undeletable;
    bool database = true;
    RemoveAllResult result;
    std::vector<std::string> deleted;  // asked for, in this order
    std::vector<std::string> left;
  };
  const std::vector<Case> cases = {
      {"all companions",
       {db + "-wal", db + "-shm", db + "-journal", db + "-lock"},
       "",
       true,
       RemoveAllResult::Removed,
       all,
       {}},
      // A journal left by a writer that died holds the history's committed pages.
      {"the journal alone",
       {db + "-journal"},
       "",
       true,
       RemoveAllResult::Removed,
       {db, db + "-journal"},
       {}},
      {"the log alone", {db + "-wal"}, "", true, RemoveAllResult::Removed, {db, db + "-wal"}, {}},
      {"the database stays, so do its companions",
       {db + "-wal", db + "-shm"},
       db,
       true,
       RemoveAllResult::DeleteFailed,
       {db},
       {db, db + "-wal", db + "-shm"}},
      {"a companion stays",
       {db + "-wal", db + "-shm"},
       db + "-wal",
       true,
       RemoveAllResult::DeleteFailed,
       {db, db + "-wal", db + "-shm"},
       {db + "-wal"}},
      {"a plist under that name has no companions",
       {db + "-wal"},
       "",
       false,
       RemoveAllResult::Removed,
       {db},
       {db + "-wal"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Some cases leave files behind on purpose, and these would show up in the next case's
    // leftovers.
    fs::remove_all(folder);
    fs::create_directories(folder);
    // The content, not the name, makes the file a database: with a plist header the same
    // History.db goes alone and its -wal stays. The temporary stream closes at the end of the
    // statement, so the bytes are on file before the removal reads them.
    std::ofstream(db, std::ios::binary)
        << (c.database ? std::string(kSqliteHeader) + "pages" : std::string("bplist00"));
    for (const std::string& path : c.present) std::ofstream(path) << "x";
    MessageRecorder user({WG_IDYES});
    FakeRemovalPlatform platform;
    if (!c.undeletable.empty()) platform.undeletable.insert(c.undeletable);
    EXPECT_EQ(RemoveAllHistory(platform, db), c.result);
    EXPECT_EQ(platform.deleted, c.deleted);
    std::vector<std::string> left;
    for (const std::string& path : all)
      if (fs::exists(path)) left.push_back(path);
    EXPECT_EQ(left, c.left);
    const bool failed = c.result == RemoveAllResult::DeleteFailed;
    // Success shows the confirmation alone; a failure adds one message, however many files were
    // refused.
    ASSERT_EQ(user.shown.size(), failed ? 2u : 1u);
    if (failed) {
      EXPECT_EQ(user.shown[1], (ShownMessage{kMsgRemoveAllFailed, "WaygleanPortable", WG_MB_OK}));
    }
  }
  fs::remove_all(folder);
}

}  // namespace
