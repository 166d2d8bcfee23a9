// The small databases beside the histories, each read from a copy of its own: a backup's
// Manifest.db, the tabs database naming the profiles, and the first look at any database found
// under a history's name; and the bounds that hold them against hostile files.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "history/backup_manifest.h"
#include "history/bounded_sqlite.h"
#include "history/profile_names.h"
#include "history/small_db.h"
#include "tests/history/history_db_fixtures.h"
#include "tests/sources/source_tree_fixtures.h"

namespace {

using namespace history_db_fixtures;

constexpr const char* kSafariApp = "AppDomain-com.apple.mobilesafari";

// The history databases of make_history_db.py's set, made once: rules, wal, damaged, foreign.
const fs::path& Histories() {
  static const MadeOnce set("wg-small-db", [](const fs::path& out) { Make("set", out); });
  return set.path;
}

std::string History(const char* kind) { return (Histories() / kind / "History.db").string(); }

const fs::path& Trees() { return source_tree::SetFolder(); }

TEST(ProbeDatabase, TellsHistoriesFromOtherDatabasesAndDamage) {
  ScratchFolder scratch;
  std::ofstream(scratch.path / "text.db") << "not a database at all, though long enough to be";

  const DatabaseProbe history = ProbeDatabase(History("rules"));
  EXPECT_EQ(history.status, SmallDbStatus::Read);
  EXPECT_TRUE(history.history_tables);
  const DatabaseProbe foreign = ProbeDatabase(History("foreign"));
  EXPECT_EQ(foreign.status, SmallDbStatus::NotThisKind);
  EXPECT_FALSE(foreign.history_tables);
  EXPECT_EQ(ProbeDatabase(History("damaged")).status, SmallDbStatus::Damaged);
  EXPECT_EQ(ProbeDatabase((scratch.path / "text.db").string()).status, SmallDbStatus::Damaged);
  EXPECT_EQ(ProbeDatabase((scratch.path / "missing.db").string()).status, SmallDbStatus::Damaged);
}

TEST(ProbeDatabase, ReadsTheSchemaVersionFromTheWriteAheadLog) {
  ScratchFolder scratch;
  fs::copy(Histories() / "wal", scratch.path);
  // A version set since the last checkpoint lives in the log's copy of the first page.
  const std::string db = (scratch.path / "History.db").string();
  ASSERT_EQ(
      std::system(("python3 -c \"import sqlite3,shutil,sys\n"
                   "c=sqlite3.connect(sys.argv[1])\nc.execute('pragma wal_autocheckpoint=0')\n"
                   "c.execute('pragma user_version=42')\nc.commit()\n"
                   "shutil.copy(sys.argv[1]+'-wal', sys.argv[2])\n"
                   "shutil.copy(sys.argv[1], sys.argv[3])\" \"" +
                   db + "\" \"" + db + "-keep-wal\" \"" + db + "-keep\"")
                      .c_str()),
      0);
  fs::remove(db + "-wal");
  fs::remove(db + "-shm");
  fs::rename(db + "-keep", db);
  EXPECT_EQ(ProbeDatabase(db).user_version, 0) << "without its log";
  fs::rename(db + "-keep-wal", db + "-wal");
  EXPECT_EQ(ProbeDatabase(db).user_version, 42);
}

// A copy taken mid-transaction holds pages that were never committed; SQLite takes them back
// with the journal, in the copy, which a read-only connection refuses to do.
TEST(ProbeDatabase, RollsBackAHotJournalInTheCopy) {
  ScratchFolder scratch;
  fs::copy(Trees() / "hot-journal", scratch.path);
  const std::string db = (scratch.path / "History.db").string();
  const DatabaseProbe probe = ProbeDatabase(db);
  EXPECT_EQ(probe.status, SmallDbStatus::Read);
  EXPECT_EQ(probe.user_version, 7);
}

BackupManifest ReadSafari(const fs::path& manifest) {
  return ReadBackupManifest(manifest.string(), {kSafariApp, "HomeDomain"},
                            {"Library/Safari/History.*", "Library/Safari/Profiles/*/History.*"});
}

TEST(BackupManifest, ListsTheFilesAskedForWithSafeIds) {
  const fs::path backup = Trees() / "backup";
  const BackupManifest manifest = ReadSafari(backup / "Manifest.db");
  ASSERT_EQ(manifest.status, SmallDbStatus::Read);
  std::vector<std::string> listed;
  for (const BackupManifestFile& file : manifest.files) {
    listed.push_back(file.domain + ": " + file.relative_path);
    EXPECT_EQ(file.file_id.size(), 40u);
  }
  const std::string profile = "Library/Safari/Profiles/11111111-2222-4333-8444-555555555555/";
  EXPECT_EQ(listed, (std::vector<std::string>{
                        std::string(kSafariApp) + ": Library/Safari/History.db",
                        std::string(kSafariApp) + ": Library/Safari/History.db-wal",
                        std::string(kSafariApp) + ": " + profile + "History.db",
                        std::string(kSafariApp) + ": " + profile + "History.db-wal",
                        std::string(kSafariApp) + ": Library/Safari/Profiles/GONE/History.db",
                        "HomeDomain: Library/Safari/History.db",
                        "HomeDomain: Library/Safari/History.plist",
                    }));
  // The journal's row names "../../../etc/passwd" as its file.
  EXPECT_EQ(manifest.malformed, 1u);
  // The id names the file in the backup.
  const std::string& id = manifest.files.front().file_id;
  EXPECT_TRUE(fs::is_regular_file(backup / id.substr(0, 2) / id));
}

TEST(BackupManifest, RefusesWhatIsNoManifestOrTooLargeToBeReal) {
  EXPECT_EQ(ReadSafari(History("foreign")).status, SmallDbStatus::NotThisKind);
  EXPECT_EQ(ReadSafari(History("damaged")).status, SmallDbStatus::Damaged);
  const BackupManifest big = ReadSafari(Trees() / "big-manifest" / "Manifest.db");
  EXPECT_EQ(big.status, SmallDbStatus::TooLarge);
  EXPECT_TRUE(big.files.empty());
}

// The step budget ends a reading that would go on too long, whatever the file asks for.
TEST(BoundedDb, StopsAReadingPastItsStepBudget) {
  BoundedDb::Limits limits;
  limits.max_steps = 50000;
  BoundedDb db;
  ASSERT_TRUE(db.Open((Trees() / "big-manifest" / "Manifest.db").string(), limits));
  BoundedStatement count(db, "SELECT count(*) FROM Files WHERE relativePath LIKE '%x%'");
  ASSERT_EQ(count.prepared(), SQLITE_OK);
  EXPECT_EQ(sqlite3_step(count.get()), SQLITE_INTERRUPT);
}

std::vector<std::string> Names(const ProfileNames& names) {
  std::vector<std::string> out;
  for (const ProfileName& p : names.profiles) out.push_back(p.uuid + "=" + p.title);
  return out;
}

// The names of profiles made since the last checkpoint are only in the log.
TEST(ProfileNames, ComeFromTheTabsDatabaseAndItsLog) {
  ScratchFolder scratch;
  const fs::path tabs =
      Trees() / "mac-home-names-in-wal/Library/Containers/com.apple.Safari/Data/Library/Safari";
  fs::create_directories(scratch.path / "copy");
  fs::copy_file(tabs / "SafariTabs.db", scratch.path / "copy" / "SafariTabs.db");
  const std::string copy = (scratch.path / "copy" / "SafariTabs.db").string();

  const ProfileNames without_log = ReadProfileNames(copy);
  EXPECT_EQ(without_log.status, SmallDbStatus::Read);
  EXPECT_TRUE(without_log.profiles.empty()) << "the tab group is no profile";

  // Reading the copy alone left an empty log of SQLite's making beside it.
  fs::copy_file(tabs / "SafariTabs.db-wal", scratch.path / "copy" / "SafariTabs.db-wal",
                fs::copy_options::overwrite_existing);
  const ProfileNames names = ReadProfileNames(copy);
  ASSERT_EQ(names.status, SmallDbStatus::Read);
  EXPECT_EQ(Names(names), (std::vector<std::string>{
                              "DefaultProfile=Personal",
                              "6E1A2F0C-3B7D-4C55-9E21-0A7B8C9D1E2F=Work",
                              "a0b1c2d3-e4f5-4607-8899-aabbccddeeff=Travel \xE2\x9C\x88",
                          }));
  // Folders are named in capitals; the database may not be.
  EXPECT_EQ(FindProfileTitle(names, "A0B1C2D3-E4F5-4607-8899-AABBCCDDEEFF"), "Travel \xE2\x9C\x88");
  EXPECT_EQ(FindProfileTitle(names, "00000000-0000-0000-0000-000000000000"), "");
}

TEST(ProfileNames, ShowOddTitlesAsOneLineAndRefuseHugeOnes) {
  const fs::path odd = Trees() / "odd-tabs";
  const ProfileNames names = ReadProfileNames((odd / "SafariTabs.db").string());
  ASSERT_EQ(names.status, SmallDbStatus::Read);
  std::string cut;
  for (int i = 0; i < 100; ++i) cut += "\xC3\xA9";  // 150 two-byte characters, cut whole at 200
  EXPECT_EQ(Names(names), (std::vector<std::string>{
                              "CTRL=Line one tab",
                              "LONG=" + cut,
                              "EMPTY=",
                              "NULL=",
                              "SPACES=Trimmed",
                              "INVALID=",
                          }));
  EXPECT_EQ(ReadProfileNames((odd / "huge" / "SafariTabs.db").string()).status,
            SmallDbStatus::TooLarge);
  EXPECT_EQ(ReadProfileNames(History("rules")).status, SmallDbStatus::NotThisKind);
}

}  // namespace
