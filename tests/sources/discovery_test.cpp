// Finding every history in folders as examiners receive them (made by Python's sqlite3, plistlib
// and hashlib): what is found, how each is named, which files go with it, what is listed but not
// read and why; and after every search, the evidence exactly as it was and no copy left behind.
#include <gtest/gtest.h>

#include <stdlib.h>  // NOLINT(modernize-deprecated-headers): POSIX's mkdtemp and setenv

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/sha256.h"
#include "sources/discovery.h"
#include "tests/sources/source_tree_fixtures.h"

namespace {

namespace fs = std::filesystem;
using source_tree::SetFolder;

// Searches the folder, and fails the test when the search changed anything in it or left a
// private copy behind.
void SearchInto(const fs::path& folder, Discovery& found) {
  // Taken before anything else, so that whatever the search does to the folder shows in the
  // comparison at the end.
  const source_tree::Snapshot before = source_tree::Take(folder);
  std::string pattern = (fs::temp_directory_path() / "wg-private-XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  // A temporary folder of this search's own: whatever is still in it afterwards can only be a copy
  // the search did not remove.
  const fs::path temp = pattern;
  const char* old_tmpdir = getenv("TMPDIR");
  // The text is copied because setenv may make the pointer from getenv invalid. Afterwards the
  // pointer only tells whether the variable was set at all.
  const std::string saved = old_tmpdir ? old_tmpdir : "";
  setenv("TMPDIR", temp.c_str(), 1);
  found = FindSafariSources(folder.string(), SystemFolderPlatform(), SystemLoaderPlatform());
  // Put back before the checks, so that later tests see the old value. A variable that was not set
  // is removed again, since an empty TMPDIR is not the same as none.
  if (old_tmpdir) setenv("TMPDIR", saved.c_str(), 1);
  else unsetenv("TMPDIR");
  EXPECT_TRUE(fs::is_empty(temp)) << "a private copy was left behind";
  fs::remove_all(temp);
  source_tree::ExpectSame(before, source_tree::Take(folder));
}

// ASSERT_NE returns without a value, so it works only in a void function; hence the split. If
// SearchInto gives up early, the result is an empty Discovery.
Discovery Search(const fs::path& folder) {
  Discovery found;
  SearchInto(folder, found);
  return found;
}

// A source in a line: kind, label, the copy names of its files, and the reason if any.
std::string Describe(const FoundSource& source) {
  // Indexed by the number of the SourceKind, so the names must stand in the order of that enum. A
  // kind added in its middle needs its name at the same place here, or every later kind is
  // described wrongly.
  static const char* const kKinds[] = {
      "MacDefault",       "MacProfile", "MacPlist",   "WindowsPlist", "BackupDb",
      "BackupPlist",      "OtherDb",    "OtherPlist", "Encrypted",    "OldFormat",
      "UnreadableBackup", "Missing",    "NotHistory", "Link",         "Unreadable"};
  std::string text = std::string(kKinds[static_cast<int>(source.kind)]) + " | " + source.label;
  for (const SourceFile& file : source.files) text += " | " + file.copy_name;
  if (!source.reason.empty()) text += " | " + source.reason;
  return text;
}

// Sorted, so the expected lists do not depend on the order in which a file system returns its
// entries. They must be written in byte order: capitals before small letters, which puts "Windows"
// before "iPhone".
std::vector<std::string> Described(const Discovery& found) {
  std::vector<std::string> lines;
  for (const FoundSource& source : found.sources) lines.push_back(Describe(source));
  std::sort(lines.begin(), lines.end());
  return lines;
}

// The pointer leads into the Discovery given, which must outlive it, so do not pass a temporary. A
// missing label fails the test but does not end it: callers need an ASSERT_NE before using the
// result.
const FoundSource* ByLabel(const Discovery& found, const std::string& label) {
  for (const FoundSource& source : found.sources)
    if (source.label == label) return &source;
  ADD_FAILURE() << "no source labelled " << label;
  return nullptr;
}

std::string FileHash(const fs::path& path) {
  Sha256Digest digest;
  uint64_t size;
  std::string error;
  EXPECT_TRUE(Sha256OfFile(path.string(), digest, size, error)) << path << ": " << error;
  return Sha256Hex(digest);
}

const std::string kContainer = "Library/Containers/com.apple.Safari/Data/Library/Safari";
const std::string kWork = "6E1A2F0C-3B7D-4C55-9E21-0A7B8C9D1E2F";
const std::string kTravel = "A0B1C2D3-E4F5-4607-8899-AABBCCDDEEFF";

// The default profile and two named ones, their names read from SafariTabs.db with its log,
// where the names of new profiles may be alone; without the tabs database the UUID names them.
TEST(Discovery, MacHomeFoldersGiveEveryProfileByName) {
  struct Case {
    const char* tree;
    std::vector<std::string> sources;
    std::vector<std::string> tabs_files;  // read while searching
  };
  // The trees share the same profiles and differ in where the names can be read. When the log
  // holds them, it has to be copied and read along with the database. With neither, two labels
  // fall back to the UUIDs, whose order also changes the sorting: 6E1A comes before A0B1.
  const Case cases[] = {
      {"mac-home",
       {"MacDefault | Mac: Default profile | History.db | History.db-wal",
        "MacProfile | Mac: Travel \xE2\x9C\x88 (profile) | History.db | History.db-wal",
        "MacProfile | Mac: Work (profile) | History.db"},
       {"SafariTabs.db"}},
      {"mac-home-names-in-wal",
       {"MacDefault | Mac: Default profile | History.db | History.db-wal",
        "MacProfile | Mac: Travel \xE2\x9C\x88 (profile) | History.db | History.db-wal",
        "MacProfile | Mac: Work (profile) | History.db"},
       {"SafariTabs.db", "SafariTabs.db-wal"}},
      {"mac-home-no-tabs",
       {"MacDefault | Mac: Default profile | History.db | History.db-wal",
        "MacPlist | Mac: History.plist | History.plist",
        "MacProfile | Mac: " + kWork + " (profile) | History.db",
        "MacProfile | Mac: " + kTravel + " (profile) | History.db | History.db-wal"},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tree);
    const fs::path home = SetFolder() / c.tree;
    const Discovery found = Search(home);
    EXPECT_TRUE(found.listed);
    EXPECT_EQ(Described(found), c.sources);
    EXPECT_TRUE(DiscoveryNotes(found).empty());

    // Only the tree without a tabs database has four sources, because of its History.plist, and
    // there this profile goes by its UUID.
    const FoundSource* travel =
        ByLabel(found, found.sources.size() == 4 ? "Mac: " + kTravel + " (profile)"
                                                 : "Mac: Travel \xE2\x9C\x88 (profile)");
    ASSERT_NE(travel, nullptr);
    const std::string folder = kContainer + "/Profiles/" + kTravel + "/";
    // Relative paths start at the folder searched and use forward slashes; path, checked below, is
    // the full name to open.
    EXPECT_EQ(travel->relative_path, folder + "History.db");
    ASSERT_EQ(travel->files.size(), 2u);
    EXPECT_EQ(travel->files[1].relative_path, folder + "History.db-wal");
    EXPECT_EQ(travel->files[1].path, (home / folder / "History.db-wal").string());
    EXPECT_EQ(travel->files[1].facts.size, fs::file_size(home / folder / "History.db-wal"));

    // The histories found are not in this list: it holds only the files whose content the search
    // itself needed.
    ASSERT_EQ(found.read_while_searching.size(), c.tabs_files.size());
    for (size_t i = 0; i < c.tabs_files.size(); ++i) {
      const InventoryLine& line = found.read_while_searching[i];
      EXPECT_EQ(line.relative_path, kContainer + "/" + c.tabs_files[i]);
      // The copy read has the original's bytes.
      EXPECT_EQ(line.sha256, FileHash(home / line.relative_path));
      EXPECT_TRUE(line.not_read_because.empty()) << line.not_read_because;
    }
    if (!c.tabs_files.empty()) {
      // Three in both trees, though in one of them the names may be in the log alone: the rows are
      // counted with the log applied.
      EXPECT_EQ(found.read_while_searching[0].rows_read, 3u);
    }
  }
}

TEST(Discovery, WindowsUserFolder) {
  const Discovery found = Search(SetFolder() / "windows-user");
  ASSERT_EQ(Described(found),
            std::vector<std::string>{"WindowsPlist | Windows: History.plist | History.plist"});
  // The format is set by the search already, so a loader need not look at the file to choose how
  // to read it.
  EXPECT_EQ(found.sources[0].format, HistoryFormat::PropertyList);
  EXPECT_EQ(found.sources[0].relative_path, "AppData/Roaming/Apple Computer/Safari/History.plist");
}

// Files of a backup under the names the backup gave them: SHA-1("<domain>-<path>").
const std::string kAppHistory = "e7/e74113c185fd8297e140cfcf9c99436c5cc06b57";
// The first two digits of the hash are also the folder, here 85. The log's path differs from the
// database's, so its hash does too: it cannot be derived from the other name and has to be looked
// up in the manifest.
const std::string kAppHistoryWal = "85/85fc84c4855b51aca6a469f43dc454df3a2bfa3e";

TEST(Discovery, UnencryptedBackupsGiveEachHistoryWithTheLogsTheyHold) {
  struct Case {
    const char* tree;
    const char* device;
    bool wal;
  };
  // The second tree lacks the logs, which must shorten the list of files without losing a history.
  // The third shows that the device's name in each label comes from the backup.
  for (const Case& c : {Case{"backup", "iPhone", true}, Case{"backup-no-wal", "iPhone", false},
                        Case{"backup-ipad", "iPad", true}}) {
    SCOPED_TRACE(c.tree);
    const std::string d = c.device;
    const std::string wal = c.wal ? " | History.db-wal" : "";
    const Discovery found = Search(SetFolder() / c.tree);
    // The HomeDomain database has no log in any of the trees. The GONE profile is listed in the
    // manifest without a file behind it: it is reported with its reason rather than dropped, so
    // the gap stays visible.
    EXPECT_EQ(
        Described(found),
        (std::vector<std::string>{
            "BackupDb | " + d + " backup: Safari (HomeDomain) | History.db",
            "BackupDb | " + d + " backup: Safari | History.db" + wal,
            "BackupDb | " + d + " backup: School (profile) | History.db" + wal,
            "BackupPlist | " + d +
                " backup: Safari History.plist (HomeDomain) | "
                "History.plist",
            "Missing | " + d +
                " backup: GONE (profile) | listed in the backup's Manifest.db "
                "(AppDomain-com.apple.mobilesafari: Library/Safari/Profiles/GONE/History.db), "
                "but the backup does not hold its file",
        }));
    const FoundSource* safari = ByLabel(found, d + " backup: Safari");
    ASSERT_NE(safari, nullptr);
    // The path is the hashed name the file has in the backup; only the label tells what it was on
    // the device.
    EXPECT_EQ(safari->relative_path, kAppHistory);
    EXPECT_EQ(safari->files[0].path, (SetFolder() / c.tree / kAppHistory).string());
    if (c.wal) {
      EXPECT_EQ(safari->files[1].relative_path, kAppHistoryWal);
    }
    // The id that would leave the backup was passed over, and said so.
    EXPECT_EQ(found.malformed_manifest_rows, 1u);

    std::vector<std::string> read;
    for (const InventoryLine& line : found.read_while_searching) {
      read.push_back(line.what);
      EXPECT_EQ(line.sha256, FileHash(SetFolder() / c.tree / line.relative_path)) << line.what;
    }
    // Not sorted, unlike the sources: the order of reading is part of what is checked.
    // Manifest.plist comes first, Manifest.db follows, and only through it can the tabs database
    // be found.
    EXPECT_EQ(read, (std::vector<std::string>{
                        "backup's Manifest.plist", "backup's Manifest.db",
                        "Safari tabs database naming the profiles "
                        "(AppDomain-com.apple.mobilesafari: Library/Safari/SafariTabs.db)"}));
  }
}

// An encrypted backup is named as such, never taken for one without history; its Manifest.db
// is not even copied.
TEST(Discovery, EncryptedAndDamagedBackupsAreNamedNotRead) {
  const Discovery encrypted = Search(SetFolder() / "encrypted");
  ASSERT_EQ(encrypted.sources.size(), 1u);
  EXPECT_EQ(encrypted.sources[0].kind, SourceKind::EncryptedBackup);
  EXPECT_EQ(encrypted.sources[0].label, "iPhone backup (encrypted)");
  // A source that is a whole folder is named relative to the folder searched, so the folder itself
  // is a dot.
  EXPECT_EQ(encrypted.sources[0].relative_path, ".");
  EXPECT_NE(encrypted.sources[0].reason.find("encrypted"), std::string::npos);
  // The reason must keep a reader from taking "nothing read" for "nothing there".
  EXPECT_NE(encrypted.sources[0].reason.find("does not mean it holds none"), std::string::npos);
  // One file only: Manifest.plist is enough to tell that the backup is encrypted.
  ASSERT_EQ(encrypted.read_while_searching.size(), 1u);
  EXPECT_EQ(encrypted.read_while_searching[0].relative_path, "Manifest.plist");

  const Discovery damaged = Search(SetFolder() / "damaged-backup");
  EXPECT_EQ(Described(damaged),
            std::vector<std::string>{"UnreadableBackup | iPhone backup (unreadable) | its "
                                     "Manifest.db is damaged and cannot be read, so none of its "
                                     "histories was read"});
  ASSERT_EQ(damaged.read_while_searching.size(), 2u);
  // The second file, Manifest.db, was copied and tried, so it stays in the inventory with the
  // reason it gave nothing. In the encrypted backup it has no line at all.
  EXPECT_EQ(damaged.read_while_searching[1].not_read_because, "damaged: SQLite cannot read it");
}

// Files under histories' names that are something else, a real history where no browser keeps
// one, a link under a history's name, a link loop, and a history too deep to be searched.
TEST(Discovery, StraysAreCheckedByContentAndLinksAreNeverFollowed) {
  const Discovery found = Search(SetFolder() / "strays");
  // Here the place tells nothing, so content decides: the same file name gives OtherDb, NotHistory
  // or Unreadable. A damaged database is kept apart from one that lacks the tables, since it may
  // still have been a history. The link's line shows no file, because nothing behind it was taken.
  EXPECT_EQ(Described(found),
            (std::vector<std::string>{
                // NOLINTNEXTLINE(bugprone-suspicious-missing-comma): one line, written on two
                "Link | Loop/History.db | a symbolic link or junction: links are not followed, "
                "so what it points to was not read here",
                "NotHistory | Downloads/History.db | History.db | a SQLite database, but "
                "without Safari's history tables",
                "NotHistory | Notes/History.plist | History.plist | a property list, but not a "
                "Safari history (it lacks the history's keys)",
                "NotHistory | Text/History.db | History.db | not a SQLite database, so not a "
                "Safari history",
                "NotHistory | Text/History.plist | History.plist | not a property list, so not "
                "a Safari history",
                "OtherDb | Evidence/copy 1/History.db | History.db",
                "OtherPlist | Evidence/copy 2/History.plist | History.plist",
                "Unreadable | Old/History.db | History.db | a damaged SQLite database that "
                "cannot be read",
            }));
  EXPECT_EQ(found.folders_too_deep, 1u);
  // Two links but one source above: the link that makes the loop does not have a history's name,
  // so it is only counted.
  EXPECT_EQ(found.links_not_followed, 2u);
  // The notes put both counts into words, with the verb agreeing: "1 folder lies", "2 symbolic
  // links or junctions were".
  EXPECT_EQ(DiscoveryNotes(found),
            (std::vector<std::string>{
                "1 folder lies deeper than 8 folders below the folder and was not searched.",
                "2 symbolic links or junctions were not followed."}));
}

// Two homes, a Windows user and two backups in one folder: like labels say whose they are, and
// a home whose profiles lie below the depth limit still gives them.
TEST(Discovery, AWholeDiskTellsLikeSourcesApart) {
  // A place is added only to labels that occur more than once. Three homes have a default profile,
  // so each is told apart by its folder, while the two profiles known only by UUID occur once and
  // stay short. The archive home is six folders down and its history six more, past the limit of
  // 8, so a home that is recognised must be looked into by its known paths.
  const Discovery found = Search(SetFolder() / "machine");
  std::vector<std::string> labels;
  // The histories inside the backup are left out of this list, as their labels are checked in the
  // backup test; the count below still includes them.
  for (const FoundSource& source : found.sources)
    if (source.kind != SourceKind::BackupHistoryDb && source.kind != SourceKind::BackupHistoryPlist)
      labels.push_back(source.label);
  std::sort(labels.begin(), labels.end());
  const std::string archive = " in Volumes/a/b/c/d/archive";
  EXPECT_EQ(labels, (std::vector<std::string>{
                        "Mac: " + kWork + " (profile)",
                        "Mac: " + kTravel + " (profile)",
                        "Mac: Default profile in Users/alice",
                        "Mac: Default profile in Users/bob",
                        "Mac: Default profile" + archive,
                        "Mac: Travel \xE2\x9C\x88 (profile) in Users/alice",
                        "Mac: Travel \xE2\x9C\x88 (profile)" + archive,
                        "Mac: Work (profile) in Users/alice",
                        "Mac: Work (profile)" + archive,
                        "Windows: History.plist",
                        "iPhone backup (encrypted)",
                        "iPhone backup: GONE (profile)",
                    }));
  size_t histories = 0;
  for (const FoundSource& source : found.sources) histories += source.IsHistory();
  // Ten of the twelve labels above are histories, all but the encrypted backup and the missing
  // GONE profile. The unencrypted backup adds four: three databases and one property list.
  EXPECT_EQ(histories, 14u);
}

// The files hold one letter each and are still taken as the default profile: in a place where
// Safari keeps its history, the path decides and the content is left to the loader. The copy's
// name keeps the database's letters but ends in a lower-case "-wal", because SQLite looks for the
// log under the database's exact name plus that ending.
TEST(Discovery, NamesAreMatchedWithoutRegardToLetterCase) {
  history_db_fixtures::ScratchFolder scratch;
  fs::create_directories(scratch.path / "library/SAFARI");
  std::ofstream(scratch.path / "library/SAFARI/history.DB") << "x";
  std::ofstream(scratch.path / "library/SAFARI/history.DB-WAL") << "y";
  const Discovery found = Search(scratch.path);
  EXPECT_EQ(Described(found), std::vector<std::string>{"MacDefault | Mac: Default profile | "
                                                       "history.DB | history.DB-wal"});
}

TEST(Discovery, AFolderThatCannotBeListedIsSaidSo) {
  history_db_fixtures::ScratchFolder scratch;
  std::ofstream(scratch.path / "file") << "x";
  // A folder that does not exist and a path that is a file must give the same answer.
  for (const fs::path& folder : {scratch.path / "missing", scratch.path / "file"}) {
    const Discovery found = Search(folder.parent_path() / folder.filename());
    // This flag is what separates a folder that could not be searched from one that was searched
    // and holds no history; the empty list looks the same for both.
    EXPECT_FALSE(found.listed);
    EXPECT_TRUE(found.sources.empty());
    EXPECT_EQ(DiscoveryNotes(found),
              std::vector<std::string>{"The folder could not be opened to be searched."});
  }
}

}  // namespace
