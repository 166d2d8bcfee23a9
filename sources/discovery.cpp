/*
 * Searches a folder tree for Safari histories, on their own or inside device backups, and
 * describes each with its files, a label and a reason when it cannot be read. Search walks the
 * tree first and only collects files whose names matter; then it reads the backups through their
 * manifests, sorts out the loose history files by path or content, and makes the labels distinct.
 * All steps share the list of found files, which must be complete before the later steps take
 * addresses in it. Databases are opened as private copies, which are removed after reading.
 */
#include "sources/discovery.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string_view>
#include <tuple>
#include <utility>

#include "core/file_read.h"
#include "core/sha256.h"
#include "core/text.h"
#include "history/backup_manifest.h"
#include "history/history_db.h"
#include "history/profile_names.h"
#include "history/small_db.h"
#include "plutil/convert.h"
#include "sources/private_copy.h"

namespace {

// The two domains ReadBackup asks the manifest for, in this order. A history from the second has
// the domain added to its label, so the same path in both domains still gives two different
// labels.
constexpr const char* kSafariApp = "AppDomain-com.apple.mobilesafari";
constexpr const char* kHomeDomain = "HomeDomain";
// Limits the names kept, not the count: with 150 folders that cannot be opened, 100 are named, the
// count says 150, and the note's list ends in ", ...".
constexpr size_t kMaxUnlistedNamed = 100;
// A Manifest.plist holds the device's facts and its apps' names: some kilobytes, a few megabytes
// with many apps. Beyond this it is not read.
constexpr size_t kMaxManifestPlist = 64 << 20;

// The names worth opening; every other file is passed by on its name alone.
enum class NameKind {
  None,
  HistoryDb,
  HistoryPlist,
  ManifestDb,
  ManifestPlist,
  ManifestMbdb,
  Tabs,
};

bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && CompareNoCase(a, b) == 0;
}

NameKind KindOfName(std::string_view name) {
  static constexpr std::pair<std::string_view, NameKind> kNames[] = {
      {"History.db", NameKind::HistoryDb},       {"History.plist", NameKind::HistoryPlist},
      {"Manifest.db", NameKind::ManifestDb},     {"Manifest.plist", NameKind::ManifestPlist},
      {"Manifest.mbdb", NameKind::ManifestMbdb}, {"SafariTabs.db", NameKind::Tabs}};
  // The known names run from 10 characters (History.db) to 14 (Manifest.plist), so most files are
  // turned away without a comparison. A shorter or longer name added to the table needs these
  // bounds widened too.
  if (name.size() < 10 || name.size() > 14) return NameKind::None;
  for (const auto& [known, kind] : kNames)
    if (SameName(name, known)) return kind;
  return NameKind::None;
}

// The fixed path from a Library folder to the folder of one named profile. A folder on it is
// entered below the depth limit, so a home folder found near the limit still gives all of its
// profiles. kRouteSafari is the Library's own Safari folder, the end of the shorter path.
constexpr std::string_view kProfileRoute[] = {"Containers", "com.apple.Safari", "Data",
                                              "Library",    "Safari",           "Profiles"};
constexpr int kRouteProfileFolder = 6;  // in Profiles: any folder is a profile's
// A profile's own folder. NextRoute gives kOffRoute for whatever lies below it, so the depth limit
// applies again there.
constexpr int kRouteEnd = 7;
// Lies outside the range that indexes kProfileRoute, so this folder too is entered past the limit
// while its subfolders are off the route.
constexpr int kRouteSafari = 8;
constexpr int kOffRoute = -1;

// Gives the place of a child folder on the route, where `route` is the number of names already
// matched below a Library folder. Containers takes 0 to 1, com.apple.Safari 1 to 2, and so on
// until Profiles gives 6; then a folder of any name gives 7.
int NextRoute(int route, std::string_view name) {
  // At 0 the route's next name is Containers, so the shorter path needs its own test.
  if (route == 0 && SameName(name, "Safari")) return kRouteSafari;
  if (route >= 0 && route < kRouteProfileFolder && SameName(name, kProfileRoute[route]))
    return route + 1;
  if (route == kRouteProfileFolder) return kRouteEnd;
  return kOffRoute;
}

// Paths compared as '/'-separated, letter case aside (the systems that make these folders
// ignore it).
std::string Slashed(std::string path) {
  // Both separators must become one, since EndsWithParts, LastPart and DropParts look for '/'
  // alone. Trailing slashes go so that the last part is a name, but a lone "/" is kept.
  std::replace(path.begin(), path.end(), '\\', '/');
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// Matches whole parts only: "home/Library/Safari" ends with "Library/Safari", but
// "home/MyLibrary/Safari" does not, because the character before the tail is not a '/'.
bool EndsWithParts(std::string_view path, std::string_view tail) {
  if (path.size() < tail.size()) return false;
  if (CompareNoCase(path.substr(path.size() - tail.size()), tail) != 0) return false;
  return path.size() == tail.size() || path[path.size() - tail.size() - 1] == '/';
}

std::string_view LastPart(std::string_view path) {
  const size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Takes parts off the end: from "a/b/c", a count of 1 leaves "a/b" and 2 leaves "a". When no slash
// is left to cut at, the result is empty, so a count of 3 gives nothing.
std::string_view DropParts(std::string_view path, int count) {
  for (int i = 0; i < count; ++i) {
    const size_t slash = path.rfind('/');
    if (slash == std::string_view::npos) return {};
    path = path.substr(0, slash);
  }
  return path;
}

// An empty folder stands for the folder searched, so the name stays bare instead of getting a
// leading slash.
std::string JoinRelative(const std::string& folder, std::string_view name) {
  return folder.empty() ? std::string(name) : folder + "/" + std::string(name);
}

// A file under a name that matters, as the walk found it.
struct WalkedFile {
  std::string folder;           // as a path to open
  std::string folder_relative;  // '/'-separated, empty for the folder searched
  std::string name;
  NameKind kind;
  EntryType type;
  // Its -wal and -journal beside it: each one's name, and the suffix in the letter case SQLite
  // looks for beside the copy.
  std::vector<std::pair<std::string, std::string_view>> companions;

  std::string Path() const { return JoinPath(folder, name); }
  std::string Relative() const { return JoinRelative(folder_relative, name); }
};

// A backup as ReadBackup takes it. The pointers lead into Search's list of found files and hold
// only while that list does not grow, which is why Run makes these after the walk.
struct BackupFolder {
  std::string path, relative;
  const WalkedFile* manifest_db = nullptr;
  const WalkedFile* manifest_plist = nullptr;
  bool old_format = false;
};

// Marks a manifest that was not found, where an index into the found files is expected; 0 is a
// real index.
constexpr size_t kNone = static_cast<size_t>(-1);

constexpr std::string_view kCompanionSuffixes[] = {"-wal", "-journal"};

const char* CompanionWords(std::string_view suffix) {
  return suffix == "-wal" ? "write-ahead log" : "rollback journal";
}

// The files of a listing that go with `name`: its write-ahead log and rollback journal.
std::vector<std::pair<std::string, std::string_view>> CompanionsIn(
    const std::vector<FolderEntry>& entries, const std::string& name) {
  // The suffixes are the outer loop, so the log comes before the journal whatever the listing's
  // order, with at most one file for each. For "History.db", an entry "history.db-WAL" gives the
  // pair of that name and "-wal".
  std::vector<std::pair<std::string, std::string_view>> found;
  for (std::string_view suffix : kCompanionSuffixes) {
    for (const FolderEntry& entry : entries) {
      if (entry.type == EntryType::File && entry.name.size() == name.size() + suffix.size() &&
          CompareNoCase(entry.name, name + std::string(suffix)) == 0) {
        found.emplace_back(entry.name, suffix);
        break;
      }
    }
  }
  return found;
}

// The value line that follows a key in the converter's XML, at the given indentation (one tab
// per level): "\t<key>IsEncrypted</key>\n\t<true/>".
std::string_view ValueAfterKey(std::string_view xml, std::string_view indent,
                               std::string_view key) {
  // The line break and exact indentation keep the search to one level: with an indent of one tab,
  // the same key two tabs deep does not match, since a second tab stands where "<key>" is looked
  // for.
  const std::string line = "\n" + std::string(indent) + "<key>" + std::string(key) + "</key>\n";
  const size_t at = xml.find(line);
  if (at == std::string_view::npos) return {};
  std::string_view rest = xml.substr(at + line.size());
  // The value is taken as one line, enough for <true/> or a short string; for a dictionary or
  // array this would be its opening tag alone.
  rest = rest.substr(0, rest.find('\n'));
  return TrimWhiteSpace(rest);
}

// Tells the kind of device from the ProductType string. Without the Lockdown dictionary or the
// key, or with another type, the answer is "iPhone", which then goes into the labels.
std::string DeviceOfProductType(std::string_view xml) {
  // Lockdown's facts sit one level down: only that dictionary is searched.
  const std::string_view start = "\n\t<key>Lockdown</key>\n\t<dict>\n";
  const size_t at = xml.find(start);
  if (at == std::string_view::npos) return "iPhone";
  // One character is given back, so the piece begins with the line break before the dictionary's
  // first key. ValueAfterKey needs that break, or it would miss ProductType when it comes first.
  std::string_view lockdown = xml.substr(at + start.size() - 1);
  // Ends at the closing tag with one tab; dictionaries nested inside are indented deeper and do
  // not end it early.
  lockdown = lockdown.substr(0, lockdown.find("\n\t</dict>"));
  const std::string_view type = ValueAfterKey(lockdown, "\t\t", "ProductType");
  for (const char* device : {"iPad", "iPod"})
    if (type.rfind(std::string("<string>") + device, 0) == 0) return device;
  return "iPhone";
}

// What a source is while the search goes on: its words before any two labels are told apart.
struct Pending {
  FoundSource source;
  std::string context;  // the home, user folder or backup it belongs to (relative path)
};

// Does one search and adds its findings to the Discovery it was given. It is meant for a single
// Run: the found files, backups and pending sources build up in its members and are not cleared.
class Search {
 public:
  Search(std::string folder, FolderPlatform& folders, LoaderPlatform& files, Discovery& result)
      : m_root(std::move(folder)), m_folders(folders), m_files(files), m_result(result) {}

  // The walk must end first: profile names may come from a tabs database found later than the
  // history, and the pointers taken below would dangle if m_found grew. Labels are told apart once
  // every source is pending, and before the sort, which uses them.
  void Run() {
    Walk(m_root, "", 0, kOffRoute);
    for (const WalkedBackup& walked : m_backups) {
      BackupFolder backup{walked.path, walked.relative};
      // From here on m_found no longer grows, so its indices can be turned into addresses.
      if (walked.manifest_db != kNone) backup.manifest_db = &m_found[walked.manifest_db];
      if (walked.manifest_plist != kNone) backup.manifest_plist = &m_found[walked.manifest_plist];
      backup.old_format = walked.old_format;
      ReadBackup(backup);
    }
    for (const WalkedFile& file : m_found) {
      if (file.kind == NameKind::HistoryDb || file.kind == NameKind::HistoryPlist) Classify(file);
    }
    TellLabelsApart();
    // Backups are read before loose files, so without the sort the sources would come in order of
    // processing. The label decides between sources that share a path, such as several from one
    // place.
    std::sort(m_pending.begin(), m_pending.end(), [](const Pending& a, const Pending& b) {
      return std::tie(a.source.relative_path, a.source.label) <
             std::tie(b.source.relative_path, b.source.label);
    });
    for (Pending& p : m_pending) m_result.sources.push_back(std::move(p.source));
  }

 private:
  // Visits a folder's files before its subfolders, depth first. `depth` is 0 for the folder
  // searched, and `route` is this folder's own place on the fixed path to the profiles.
  void Walk(const std::string& path, const std::string& relative, int depth, int route) {
    std::vector<FolderEntry> entries;
    size_t unnamed = 0;
    if (!m_folders.ListFolder(path, entries, unnamed)) {
      // A failure at the top is not counted as an unlisted folder: `listed` stays false, and
      // DiscoveryNotes has a sentence of its own for it.
      if (depth > 0) {
        if (m_result.unlisted_folders.size() < kMaxUnlistedNamed)
          m_result.unlisted_folders.push_back(relative);
        ++m_result.unlisted_folder_count;
      }
      return;
    }
    if (depth == 0) m_result.listed = true;
    m_result.unnamed_entries += unnamed;
    // The platform's listing order may vary; sorting makes the walk, and with it the order of
    // inventory lines and named folders, the same each time.
    std::sort(entries.begin(), entries.end(),
              [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });

    // Where this folder's own files begin in m_found, so that the backup's manifests are picked
    // from here and not from folders walked earlier.
    const size_t first_found = m_found.size();
    bool backup = false;
    for (const FolderEntry& entry : entries) {
      // A link is counted whatever its name. One named like a history also goes on into m_found,
      // so that Classify can report it as a source that was not followed.
      if (entry.type == EntryType::Link) ++m_result.links_not_followed;
      if (entry.type == EntryType::Folder) continue;
      const NameKind kind = KindOfName(entry.name);
      if (kind == NameKind::None) continue;
      WalkedFile file{path, relative, entry.name, kind, entry.type, {}};
      if (entry.type == EntryType::File) file.companions = CompanionsIn(entries, entry.name);
      // A Manifest.plist alone does not make a backup; one of the two file lists must be there as
      // a regular file. Otherwise the folder is walked like any other.
      if (entry.type == EntryType::File &&
          (kind == NameKind::ManifestDb || kind == NameKind::ManifestMbdb))
        backup = true;
      m_found.push_back(std::move(file));
    }
    if (backup) {
      // A backup's own files have hashed names: they are found through its manifest, and its
      // thousands of files are not walked.
      // The walk goes on adding to m_found: the backup holds its files' places, not addresses.
      WalkedBackup folder{path, relative, kNone, kNone, false};
      for (size_t i = first_found; i < m_found.size(); ++i) {
        const WalkedFile& file = m_found[i];
        if (file.type != EntryType::File) continue;
        if (file.kind == NameKind::ManifestDb) folder.manifest_db = i;
        if (file.kind == NameKind::ManifestPlist) folder.manifest_plist = i;
        if (file.kind == NameKind::ManifestMbdb) folder.old_format = true;
      }
      m_backups.push_back(folder);
      // Only the subfolders are skipped. A History.db lying directly in the backup's folder is
      // already in m_found and is still classified.
      return;
    }

    for (const FolderEntry& entry : entries) {
      if (entry.type != EntryType::Folder) continue;
      // The child would be one level deeper. With this folder at kMaxSearchDepth, its children are
      // beyond the limit, and only those on the route are entered.
      const bool within = depth + 1 <= kMaxSearchDepth;
      int child_route = NextRoute(route, entry.name);
      // A Library starts a new route only within the limit, and only when it is not itself a step
      // of the current one: the Library below Data keeps its place, or the profiles beneath it
      // would lose their way past the limit.
      if (child_route == kOffRoute && within && SameName(entry.name, "Library")) child_route = 0;
      if (!within && child_route == kOffRoute) {
        // Counts the folder passed by, not those inside it, which are unknown.
        ++m_result.folders_too_deep;
        continue;
      }
      Walk(JoinPath(path, entry.name), JoinRelative(relative, entry.name), depth + 1, child_route);
    }
  }

  // --- Files read while searching ----------------------------------------------------------

  InventoryLine LineFor(const std::string& path, const std::string& relative,
                        const std::string& what) {
    // A line is made even when the facts cannot be had; have_facts then stays false and tells that
    // size and time mean nothing.
    InventoryLine line;
    line.path = path;
    line.relative_path = relative;
    line.what = what;
    PathFacts facts;
    if (m_folders.Facts(path, facts)) {
      line.have_facts = true;
      line.size = facts.size;
      line.modified = facts.modified;
    }
    return line;
  }

  // Copies a small database and its companions, hashes the copies into inventory lines (the
  // main file's first), and gives the copy to read; the caller removes it.
  PrivateCopy CopyHelper(const std::vector<SourceFile>& files, std::vector<InventoryLine>& lines) {
    // `lines` must come in empty: one line is added per file, and below lines[i] is taken to
    // belong to files[i].
    std::vector<CopySource> sources;
    for (const SourceFile& file : files) {
      sources.push_back({file.path, file.copy_name});
      InventoryLine line = LineFor(file.path, file.relative_path, file.what);
      lines.push_back(std::move(line));
    }
    PrivateCopy copy = MakePrivateCopy(m_files, sources);
    for (size_t i = 0; i < files.size(); ++i) {
      // The copy counts as a whole: if it is not complete, each of its files is marked as not
      // read, even one that may have been copied.
      if (!copy.complete) {
        lines[i].not_read_because = "could not be copied to be read";
        continue;
      }
      Sha256Digest digest;
      uint64_t size;
      std::string error;
      // The hash is of the copy, the bytes that are then read, and not of the original, which may
      // change meanwhile. If hashing fails, the line simply has no hash.
      if (Sha256OfFile(copy.folder + files[i].copy_name, digest, size, error))
        lines[i].sha256 = Sha256Hex(digest);
    }
    return copy;
  }

  void KeepLines(std::vector<InventoryLine>& lines) {
    for (InventoryLine& line : lines) m_result.read_while_searching.push_back(std::move(line));
  }

  // The names of the profiles in a tabs database, read once however many profiles ask.
  const ProfileNames* NamesFrom(const std::vector<SourceFile>& tabs_files) {
    // The first file is the database itself, so its path is the key. `tabs_files` must therefore
    // not be empty.
    const std::string& key = tabs_files.front().path;
    auto cached = m_names.find(key);
    if (cached != m_names.end()) return &cached->second;
    std::vector<InventoryLine> lines;
    PrivateCopy copy = CopyHelper(tabs_files, lines);
    ProfileNames names;
    if (copy.complete) {
      names = ReadProfileNames(copy.main);
      const DatabaseProbe probe = ProbeDatabase(copy.main);
      // The inventory gets the schema version even when no profile names could be read, as long as
      // the database is not damaged.
      if (probe.status != SmallDbStatus::Damaged) lines[0].schema_version = probe.user_version;
      if (names.status == SmallDbStatus::Read) lines[0].rows_read = names.profiles.size();
      else
        lines[0].not_read_because =
            std::string("no profile names read: ") + SmallDbStatusText(names.status);
    }
    RemovePrivateCopy(m_files, copy);
    KeepLines(lines);
    // A failed reading is kept as well, so it is neither tried nor listed again for the next
    // profile. The address stays good while other names are added, since a std::map does not move
    // its elements.
    return &m_names.emplace(key, std::move(names)).first->second;
  }

  // Gives the main file first, which callers rely on when they use front() or cut the list to one.
  // A companion "history.db-WAL" of "history.db" is to be copied as "history.db-wal", the name
  // SQLite looks for.
  std::vector<SourceFile> FilesOfWalked(const WalkedFile& file, const std::string& what) {
    std::vector<SourceFile> files;
    files.push_back({file.Path(), file.Relative(), file.name, what, {}});
    for (const auto& [companion, suffix] : file.companions) {
      files.push_back({JoinPath(file.folder, companion),
                       JoinRelative(file.folder_relative, companion),
                       file.name + std::string(suffix),
                       std::string(CompanionWords(suffix)) + " of the " + what,
                       {}});
    }
    // The result is not looked at: a file whose facts cannot be had stays in the list.
    for (SourceFile& f : files) m_folders.Facts(f.path, f.facts);
    return files;
  }

  // Compares whole folder paths in slashed form, letter case aside. The address returned leads
  // into m_found, so this is for use after the walk.
  const WalkedFile* TabsIn(const std::string& folder_slashed) {
    for (const WalkedFile& file : m_found)
      if (file.kind == NameKind::Tabs && file.type == EntryType::File &&
          CompareNoCase(Slashed(file.folder), folder_slashed) == 0)
        return &file;
    return nullptr;
  }

  // --- Histories outside backups -----------------------------------------------------------

  void Add(SourceKind kind, HistoryFormat format, std::string label, std::string relative,
           std::vector<SourceFile> files, std::string reason, std::string context) {
    Pending p{
        {kind, format, std::move(label), std::move(relative), std::move(files), std::move(reason)},
        std::move(context)};
    m_pending.push_back(std::move(p));
  }

  // The relative path of the folder `levels` above the file's folder; empty when that lies at or
  // above the folder searched.
  static std::string Anchor(const WalkedFile& file, int levels) {
    // Names the home a history belongs to: "home/Library/Safari" with 2 levels gives "home". When
    // the search began at Library, the relative folder is just "Safari", and the result is empty.
    return std::string(DropParts(file.folder_relative, levels));
  }

  // Goes from the sure to the unsure: things that are not regular files first, then folders whose
  // path tells what the history is, and last the content of a file found elsewhere. The path is
  // trusted as it stands, so files in the known places are not opened here.
  void Classify(const WalkedFile& file) {
    const bool database = file.kind == NameKind::HistoryDb;
    const HistoryFormat format = database ? HistoryFormat::Database : HistoryFormat::PropertyList;
    if (file.type != EntryType::File) {
      const char* reason = file.type == EntryType::Link
                               ? "a symbolic link or junction: links are not followed, so what "
                                 "it points to was not read here"
                               : "not a regular file (a device or a pipe)";
      Add(file.type == EntryType::Link ? SourceKind::Link : SourceKind::NotHistory,
          HistoryFormat::None, file.Relative(), file.Relative(), {}, reason, "");
      return;
    }
    // The full path is used, not the relative one, so a known place is recognised even when the
    // search began inside it.
    const std::string folder = Slashed(file.folder);
    // The container's path also ends in "Library/Safari", so it has to be told apart, or its
    // history would be taken for the default profile's. Such a file goes on to the check by
    // content.
    const bool container = EndsWithParts(folder, "Containers/com.apple.Safari/Data/Library/Safari");
    if (database && !container && EndsWithParts(folder, "Library/Safari")) {
      Add(SourceKind::MacDefaultProfile, format, "Mac: Default profile", file.Relative(),
          FilesOfWalked(file, "Safari history database of the Mac's default profile"), "",
          Anchor(file, 2));
      return;
    }
    // The last part is the profile's own folder and may have any name, so it is dropped before the
    // fixed path is compared.
    if (database &&
        EndsWithParts(DropParts(folder, 1),
                      "Library/Containers/com.apple.Safari/Data/Library/Safari/Profiles")) {
      const std::string uuid(LastPart(folder));
      std::string title;
      const std::string safari(DropParts(folder, 2));
      const WalkedFile* tabs = TabsIn(safari);
      // The tabs database beside Profiles is preferred. Failing that, eight parts are dropped,
      // from the profile's folder up through the first Library, which gives the home folder; its
      // own Library/Safari is tried next.
      if (!tabs) tabs = TabsIn(std::string(DropParts(folder, 8)) + "/Library/Safari");
      if (tabs) title = FindProfileTitle(*NamesFrom(FilesOfWalked(*tabs, TabsWhat())), uuid);
      // Without a tabs database, or without a title for this profile, the folder's name serves as
      // the label.
      const std::string name = title.empty() ? uuid : title;
      Add(SourceKind::MacNamedProfile, format, "Mac: " + name + " (profile)", file.Relative(),
          FilesOfWalked(file,
                        "Safari history database of the Mac profile " + name + " (" + uuid + ")"),
          "", Anchor(file, 8));
      return;
    }
    if (!database && EndsWithParts(folder, "AppData/Roaming/Apple Computer/Safari")) {
      Add(SourceKind::WindowsHistoryPlist, format, "Windows: History.plist", file.Relative(),
          FilesOfWalked(file, "Safari for Windows history property list"), "", Anchor(file, 4));
      return;
    }
    if (!database && !container && EndsWithParts(folder, "Library/Safari")) {
      Add(SourceKind::MacHistoryPlist, format, "Mac: History.plist", file.Relative(),
          FilesOfWalked(file, "Safari history property list of an older macOS"), "",
          Anchor(file, 2));
      return;
    }
    if (database) ClassifyOtherDatabase(file);
    else ClassifyOtherPlist(file);
  }

  static const char* TabsWhat() { return "Safari tabs database naming the profiles"; }

  void NotHistory(const WalkedFile& file, std::vector<SourceFile> files, const char* reason,
                  SourceKind kind = SourceKind::NotHistory) {
    Add(kind, HistoryFormat::None, file.Relative(), file.Relative(), std::move(files), reason, "");
  }

  // Decides by content, in order of cost: the first bytes of the original are compared with
  // SQLite's header, and only a file that passes is copied and probed for the history's tables.
  void ClassifyOtherDatabase(const WalkedFile& file) {
    std::vector<SourceFile> files = FilesOfWalked(file, "Safari history database");
    std::string start, error;
    if (!ReadFileStart(file.Path(), kSqliteHeader.size(), start, error)) {
      // The companions are dropped: beside a file that is not known to be a database, they cannot
      // be called its log and journal.
      files.resize(1);
      files[0].what = "file named History.db";
      NotHistory(file, files, "could not be opened to be read", SourceKind::Unreadable);
      return;
    }
    if (start != kSqliteHeader) {
      files.resize(1);
      files[0].what = "file named History.db";
      NotHistory(file, files, "not a SQLite database, so not a Safari history");
      return;
    }
    std::vector<CopySource> copies;
    copies.reserve(files.size());
    for (const SourceFile& f : files) copies.push_back({f.path, f.copy_name});
    PrivateCopy copy = MakePrivateCopy(m_files, copies);
    // Remembered along with the probe's result, so that the copy can be removed here, ahead of the
    // several returns below.
    const bool copied = copy.complete;
    const DatabaseProbe probe = copied ? ProbeDatabase(copy.main) : DatabaseProbe();
    RemovePrivateCopy(m_files, copy);
    if (!copied) {
      NotHistory(file, files, "could not be copied to be read", SourceKind::Unreadable);
      return;
    }
    if (probe.status == SmallDbStatus::Read) {
      Add(SourceKind::OtherHistoryDb, HistoryFormat::Database, file.Relative(), file.Relative(),
          std::move(files), "", "");
      return;
    }
    for (SourceFile& f : files) f.what = "SQLite database named " + f.copy_name;
    // A sound database of another kind is reported as no history, while a damaged one counts as
    // unreadable, since it might have been a history.
    if (probe.status == SmallDbStatus::NotThisKind)
      NotHistory(file, files, "a SQLite database, but without Safari's history tables");
    else
      NotHistory(file, files, "a damaged SQLite database that cannot be read",
                 SourceKind::Unreadable);
  }

  void ClassifyOtherPlist(const WalkedFile& file) {
    std::vector<SourceFile> files = FilesOfWalked(file, "Safari history property list");
    // A property list is a single file; the log and journal belong to databases.
    files.resize(1);
    // The history's two keys, looked for in the raw bytes: a binary property list keeps its
    // keys as plain ASCII strings, an XML one as text. The reading stops once both are seen.
    static constexpr std::string_view kKeys[] = {"WebHistoryDates", "WebHistoryFileVersion"};
    bool seen[2] = {false, false};
    bool plist = false, first = true;
    std::string carry;
    std::string error;
    const bool read = ReadFileChunks(
        file.Path(),
        [&](const uint8_t* data, size_t size) {
          const std::string_view chunk(reinterpret_cast<const char*>(data), size);
          if (first) {
            first = false;
            plist = LooksLikePlist(chunk);
            // Stops at the first piece, so a large file of another kind is not read through.
            // `plist` stays false and chooses the wording below.
            if (!plist) return false;
          }
          // The end of the piece before is searched again, for a key cut in two.
          std::string window = std::move(carry);
          window.append(chunk);
          // What was seen stays seen, so the two keys may lie in different pieces and come in
          // either order.
          for (int k = 0; k < 2; ++k)
            seen[k] = seen[k] || window.find(kKeys[k]) != std::string::npos;
          // Keeps the last 32 bytes. The longer key has 21, so at most 20 of them can lie before a
          // cut, and the part kept is enough. A key longer than 33 bytes would need more.
          carry = window.substr(window.size() > 32 ? window.size() - 32 : 0);
          return !(seen[0] && seen[1]);
        },
        error);
    if (!read) {
      files[0].what = "file named History.plist";
      NotHistory(file, files, "could not be opened to be read", SourceKind::Unreadable);
    } else if (seen[0] && seen[1]) {
      Add(SourceKind::OtherHistoryPlist, HistoryFormat::PropertyList, file.Relative(),
          file.Relative(), std::move(files), "", "");
    } else {
      files[0].what = plist ? "property list named History.plist" : "file named History.plist";
      NotHistory(file, files,
                 plist ? "a property list, but not a Safari history (it lacks the history's keys)"
                       : "not a property list, so not a Safari history");
    }
  }

  // Looks only at the start: the binary format's mark, or XML after an optional byte order mark
  // and white space within 256 bytes. Any XML declaration passes, since the two history keys
  // decide in the end.
  static bool LooksLikePlist(std::string_view start) {
    if (start.rfind("bplist0", 0) == 0) return true;
    if (start.rfind("\xEF\xBB\xBF", 0) == 0) start.remove_prefix(3);
    start = TrimWhiteSpace(start.substr(0, 256));
    return start.rfind("<?xml", 0) == 0 || start.rfind("<!DOCTYPE plist", 0) == 0 ||
           start.rfind("<plist", 0) == 0;
  }

  // --- Backups -------------------------------------------------------------------------------

  void ReadBackup(const BackupFolder& backup) {
    // The backup's own line in the inventory: "." when it is the folder searched.
    const std::string where = backup.relative.empty() ? "." : backup.relative;
    // Without a Manifest.plist, or with one that cannot be read, the backup is taken as an
    // unencrypted one of an iPhone, and the reading goes on to its Manifest.db.
    std::string device = "iPhone";
    bool encrypted = false;
    if (backup.manifest_plist) {
      const WalkedFile& file = *backup.manifest_plist;
      InventoryLine line = LineFor(file.Path(), file.Relative(), "backup's Manifest.plist");
      std::string bytes, xml, error;
      Sha256 hash;
      bool too_large = false;
      const bool read = ReadFileChunks(
          file.Path(),
          [&](const uint8_t* data, size_t size) {
            hash.Update(data, size);
            // Hashing goes on past the limit so that the inventory's hash covers the whole file;
            // only the keeping of bytes stops. The flag stays set, so a smaller later piece cannot
            // be appended after a gap.
            if (bytes.size() + size > kMaxManifestPlist) too_large = true;
            if (!too_large) bytes.append(reinterpret_cast<const char*>(data), size);
            return true;
          },
          error);
      if (read) line.sha256 = Sha256Hex(hash.Final());
      if (!read) {
        line.not_read_because = "could not be opened to be read";
      } else if (too_large) {
        line.not_read_because = "larger than any backup's Manifest.plist";
      } else if (!ConvertPlistToXmlString(reinterpret_cast<const uint8_t*>(bytes.data()),
                                          bytes.size(), xml, error)) {
        line.not_read_because = "not a valid property list: " + error;
      } else {
        // One tab is the top level of the property list. A missing key gives an empty value, which
        // counts as not encrypted.
        encrypted = ValueAfterKey(xml, "\t", "IsEncrypted") == "<true/>";
        device = DeviceOfProductType(xml);
      }
      m_result.read_while_searching.push_back(std::move(line));
    }
    const std::string what_backup = device + " backup";
    // Settled before Manifest.db is touched, so an encrypted backup is reported as such and not as
    // one with a damaged database.
    if (encrypted) {
      Add(SourceKind::EncryptedBackup, HistoryFormat::None, what_backup + " (encrypted)", where, {},
          "an encrypted backup: its files cannot be read without the backup's password, so none "
          "of its histories was read (which does not mean it holds none)",
          backup.relative);
      return;
    }
    // The walk takes a folder for a backup because of Manifest.db or Manifest.mbdb, so without the
    // first it was the second.
    if (!backup.manifest_db) {
      Add(SourceKind::OldFormatBackup, HistoryFormat::None, what_backup + " (old format)", where,
          {},
          "a backup in the format of iOS 9 and earlier (Manifest.mbdb), which is not read, so "
          "none of its histories was read",
          backup.relative);
      return;
    }

    const WalkedFile& db_file = *backup.manifest_db;
    std::vector<InventoryLine> lines;
    PrivateCopy copy = CopyHelper(FilesOfWalked(db_file, "backup's Manifest.db"), lines);
    BackupManifest manifest;
    if (copy.complete) {
      // The patterns take in the companions too: History.* covers History.db-wal as well as the
      // plist. BackupFiles finds log and journal among these rows, so a narrower pattern would
      // lose them.
      manifest = ReadBackupManifest(copy.main, {kSafariApp, kHomeDomain},
                                    {"Library/Safari/History.*", "Library/Safari/SafariTabs.db*",
                                     "Library/Safari/Profiles/*/History.*"});
      const DatabaseProbe probe = ProbeDatabase(copy.main);
      if (probe.status != SmallDbStatus::Damaged) lines[0].schema_version = probe.user_version;
    }
    RemovePrivateCopy(m_files, copy);
    std::string start, error;
    // The header is read from the original, apart from the copy, so that a file that is no
    // database can be told from a damaged one in the inventory and in the reason given.
    const bool sqlite =
        ReadFileStart(db_file.Path(), kSqliteHeader.size(), start, error) && start == kSqliteHeader;
    if (manifest.status == SmallDbStatus::Read) {
      lines[0].rows_read = manifest.files.size();
    } else {
      lines[0].not_read_because =
          sqlite ? SmallDbStatusText(manifest.status) : "not a SQLite database";
    }
    KeepLines(lines);
    if (manifest.status != SmallDbStatus::Read) {
      const char* reason =
          !sqlite ? "its Manifest.db is not a database: the backup is damaged, or encrypted "
                    "without its Manifest.plist saying so; none of its histories was read"
          : manifest.status == SmallDbStatus::TooLarge
              ? "its Manifest.db lists more of Safari's files than a backup holds; it was not "
                "used, and none of the backup's histories was read"
              : "its Manifest.db is damaged and cannot be read, so none of its histories was "
                "read";
      Add(SourceKind::UnreadableBackup, HistoryFormat::None, what_backup + " (unreadable)", where,
          {}, reason, backup.relative);
      return;
    }
    // Counted only for a manifest that was used; the returns above leave the number alone.
    m_result.malformed_manifest_rows += manifest.malformed;

    // Each domain is handled with its own tabs database, so a profile in one is not given a name
    // read from the other.
    for (const char* domain : {kSafariApp, kHomeDomain}) {
      // The domain's own tabs database names its profiles.
      const ProfileNames* names = nullptr;
      const std::vector<SourceFile> tabs =
          BackupFiles(backup, manifest, domain, "Library/Safari/SafariTabs.db", TabsWhat());
      // With no tabs database in the domain, `names` stays null and the profiles are called by
      // their folder names.
      if (!tabs.empty()) names = NamesFrom(tabs);

      for (const BackupManifestFile& row : manifest.files) {
        if (row.domain != domain) continue;
        const std::string& path = row.relative_path;
        std::string base;
        HistoryFormat format = HistoryFormat::Database;
        // Paths are compared exactly, letter case included. Rows for companions and tabs match
        // none of the cases and are passed over here; BackupFiles picks them up with their main
        // file.
        if (path == "Library/Safari/History.db") {
          base = "Safari";
        } else if (path == "Library/Safari/History.plist") {
          base = "Safari History.plist";
          format = HistoryFormat::PropertyList;
        } else if (path.rfind("Library/Safari/Profiles/", 0) == 0 &&
                   LastPart(path) == "History.db" &&
                   DropParts(path, 2) == "Library/Safari/Profiles") {
          // For "Library/Safari/Profiles/X/History.db" this is X. The test above drops two parts
          // and wants exactly the Profiles folder, so a History.db nested deeper is not taken for
          // a profile's.
          const std::string uuid(LastPart(DropParts(path, 1)));
          const std::string title = names ? FindProfileTitle(*names, uuid) : std::string();
          base = (title.empty() ? uuid : title) + " (profile)";
        } else {
          continue;
        }
        const std::string label = what_backup + ": " + base +
                                  (std::strcmp(domain, kHomeDomain) == 0 ? " (HomeDomain)" : "");
        const std::string what =
            std::string(format == HistoryFormat::Database ? "Safari history database"
                                                          : "Safari history property list") +
            " in the " + what_backup;
        std::vector<SourceFile> files = BackupFiles(backup, manifest, domain, path, what);
        // Listed but not held: the source is still reported, at the place where its file would be,
        // so the gap is visible.
        if (files.empty()) {
          Add(SourceKind::MissingFromBackup, HistoryFormat::None, label,
              JoinRelative(backup.relative, BackupName(row.file_id)), {},
              "listed in the backup's Manifest.db (" + std::string(domain) + ": " + path +
                  "), but the backup does not hold its file",
              backup.relative);
          continue;
        }
        // Copied out before the call: the list is moved in the same argument list, and the order
        // in which arguments are evaluated is not fixed.
        const std::string relative = files.front().relative_path;
        Add(format == HistoryFormat::Database ? SourceKind::BackupHistoryDb
                                              : SourceKind::BackupHistoryPlist,
            format, label, relative, std::move(files), "", backup.relative);
      }
    }
  }

  // Backup files lie in folders named by the first two characters of their id: "ab12" is found at
  // "ab/ab12". This is the '/'-separated form for display and sorting; the path to open is built
  // with JoinPath.
  static std::string BackupName(const std::string& file_id) {
    return file_id.substr(0, 2) + "/" + file_id;
  }

  // The backup's file for `relative_path` in `domain`, with the companions the backup holds;
  // empty when the backup does not hold the main file.
  std::vector<SourceFile> BackupFiles(const BackupFolder& backup, const BackupManifest& manifest,
                                      const std::string& domain, const std::string& relative_path,
                                      const std::string& what) {
    std::vector<SourceFile> files;
    const std::string name(LastPart(relative_path));
    // Adds the file of the first row that matches domain and path, and tells whether it did. The
    // copy gets its real name in place of the hashed one, so that SQLite finds the companions
    // beside the database.
    auto add = [&](const std::string& path_in_domain, const std::string& copy_name,
                   const std::string& file_what) {
      for (const BackupManifestFile& row : manifest.files) {
        if (row.domain != domain || row.relative_path != path_in_domain) continue;
        SourceFile file;
        file.path = JoinPath(JoinPath(backup.path, row.file_id.substr(0, 2)), row.file_id);
        file.relative_path = JoinRelative(backup.relative, BackupName(row.file_id));
        file.copy_name = copy_name;
        file.what = file_what + " (" + domain + ": " + path_in_domain + ")";
        // The manifest can list a file the folder lacks. Only a regular file is taken, so a link
        // in its place counts as missing.
        if (!m_folders.Facts(file.path, file.facts) || file.facts.type != EntryType::File)
          return false;
        files.push_back(std::move(file));
        return true;
      }
      return false;
    };
    // Without the main file, its log and journal are of no use, so the list stays empty, which the
    // caller reads as missing.
    if (!add(relative_path, name, what)) return files;
    if (name.size() > 3 && name.compare(name.size() - 3, 3, ".db") == 0) {
      // The results are ignored here: a database often has neither companion.
      for (std::string_view suffix : kCompanionSuffixes)
        add(relative_path + std::string(suffix), name + std::string(suffix),
            std::string(CompanionWords(suffix)) + " of the " + what);
    }
    return files;
  }

  // --- Labels --------------------------------------------------------------------------------

  // Two homes in one folder both have a "Mac: Default profile": each then says where it is.
  void TellLabelsApart() {
    // Counted in full before any label changes, so all sources that share a label are extended and
    // not just the later ones.
    std::map<std::string, int> uses;
    for (const Pending& p : m_pending) ++uses[p.source.label];
    for (Pending& p : m_pending) {
      if (uses[p.source.label] < 2) continue;
      // Two default profiles become "Mac: Default profile in home1" and "Mac: Default profile in
      // home2". An empty context, as when the home is the folder searched, falls back on the
      // file's path.
      p.source.label += " in " + (p.context.empty() ? p.source.relative_path : p.context);
    }
    // Still alike (two profiles of one name in one home): the file's own path decides.
    uses.clear();
    // Counted afresh, since the first round changed the labels. A label that is already the bare
    // path is left alone, as adding the path would only repeat it.
    for (const Pending& p : m_pending) ++uses[p.source.label];
    for (Pending& p : m_pending)
      if (uses[p.source.label] > 1 && p.source.label != p.source.relative_path)
        p.source.label += " (" + p.source.relative_path + ")";
  }

  const std::string m_root;
  // These three are references: both platforms and the result must outlive the search, as they do
  // in FindSafariSources.
  FolderPlatform& m_folders;
  LoaderPlatform& m_files;
  Discovery& m_result;
  // Grows only during the walk; afterwards BackupFolder and TabsIn hand out addresses of its
  // elements.
  std::vector<WalkedFile> m_found;
  struct WalkedBackup {
    // A backup as the walk leaves it, with indices in place of the addresses BackupFolder holds;
    // kNone stands for a manifest that was not found.
    std::string path, relative;
    size_t manifest_db, manifest_plist;
    bool old_format;
  };
  std::vector<WalkedBackup> m_backups;
  std::vector<Pending> m_pending;
  // Keyed by the path of the tabs database as it is opened, so loose profiles and backups can
  // share the map.
  std::map<std::string, ProfileNames> m_names;
};

std::string Plural(size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

// Always gives a result: a folder that cannot be opened shows as `listed` being false, with no
// sources.
Discovery FindSafariSources(const std::string& folder, FolderPlatform& folders,
                            LoaderPlatform& files) {
  Discovery result;
  result.folder = folder;
  Search(folder, folders, files, result).Run();
  return result;
}

// Puts what the search passed over into sentences for the user, one for each kind that occurred.
// An empty list means that none of these did; sources that could not be read carry their reasons
// themselves.
std::vector<std::string> DiscoveryNotes(const Discovery& d) {
  std::vector<std::string> notes;
  if (!d.listed) notes.emplace_back("The folder could not be opened to be searched.");
  if (d.unlisted_folder_count) {
    std::string note = Plural(d.unlisted_folder_count, "folder", "folders") +
                       " could not be opened and " +
                       (d.unlisted_folder_count == 1 ? "was" : "were") + " not searched:";
    for (size_t i = 0; i < d.unlisted_folders.size(); ++i)
      note += (i ? ", " : " ") + d.unlisted_folders[i];
    // Fewer names than the count means that the cap on names was reached, and the dots say that
    // the list goes on.
    if (d.unlisted_folders.size() < d.unlisted_folder_count) note += ", ...";
    notes.push_back(note + ".");
  }
  if (d.folders_too_deep)
    notes.push_back(Plural(d.folders_too_deep, "folder lies", "folders lie") + " deeper than " +
                    std::to_string(kMaxSearchDepth) + " folders below the folder and " +
                    (d.folders_too_deep == 1 ? "was" : "were") + " not searched.");
  if (d.links_not_followed)
    notes.push_back(Plural(d.links_not_followed, "symbolic link or junction was",
                           "symbolic links or junctions were") +
                    " not followed.");
  if (d.unnamed_entries)
    notes.push_back(
        Plural(d.unnamed_entries, "file or folder has a name", "files or folders have names") +
        " that cannot be read as text and " + (d.unnamed_entries == 1 ? "was" : "were") +
        " passed over.");
  if (d.malformed_manifest_rows)
    notes.push_back(Plural(d.malformed_manifest_rows, "entry", "entries") +
                    " of a backup's Manifest.db with a malformed file id " +
                    (d.malformed_manifest_rows == 1 ? "was" : "were") + " passed over.");
  return notes;
}
