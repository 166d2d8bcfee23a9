// The Windows folder walk under the program's rule for paths (UTF-8 inside, UTF-16 at the call,
// the long-path prefix past MAX_PATH): names in any script, folders deeper than MAX_PATH allows,
// and links and junctions, which are reported and never entered.
#include <windows.h>
#include <winioctl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "core/path_win.h"
#include "core/sha256.h"
#include "sources/discovery.h"
#include "sources/folder_platform.h"

namespace {

class WinTree {
 public:
  WinTree() {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    NarrowUtf8(temp, root);
    root += "wg-sources-" + std::to_string(GetCurrentProcessId());
    Folder("");
  }
  ~WinTree() { Remove(root); }

  void Folder(const std::string& relative) {
    std::string path = root;
    size_t at = 0;
    do {
      const size_t slash = relative.find('\\', at);
      if (!relative.empty()) path = root + "\\" + relative.substr(0, slash);
      CreateDirectoryW(WidePath(path).c_str(), nullptr);
      at = slash == std::string::npos ? slash : slash + 1;
    } while (at != std::string::npos && !relative.empty());
  }

  void File(const std::string& relative, const std::string& bytes) {
    Folder(relative.substr(0, relative.rfind('\\')));
    HANDLE h = CreateFileW(WidePath(root + "\\" + relative).c_str(), GENERIC_WRITE, 0, nullptr,
                           CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << relative;
    DWORD put = 0;
    WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr);
    CloseHandle(h);
  }

  std::string root;

 private:
  // Links are removed as links, never followed into.
  static void Remove(const std::string& path) {
    const std::wstring wide = WidePath(path);
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return;
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) && !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
      std::vector<FolderEntry> entries;
      size_t unnamed;
      SystemFolderPlatform().ListFolder(path, entries, unnamed);
      for (const FolderEntry& entry : entries) Remove(path + "\\" + entry.name);
      RemoveDirectoryW(wide.c_str());
    } else if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
      RemoveDirectoryW(wide.c_str());
    } else {
      DeleteFileW(wide.c_str());
    }
  }
};

bool MakeMountPoint(const std::string& link, const std::string& target);

// A link to a folder at `link`: a junction (mount point) as mklink /J makes it, else a symbolic
// link; false when the system here can make neither (Wine 8 refuses the one and only
// pretends to make the other: Unix links stand in for them, in the test below).
bool MakeJunction(const std::string& link, const std::string& target) {
  if (!MakeMountPoint(link, target)) {
    RemoveDirectoryW(WidePath(link).c_str());
    CreateSymbolicLinkW(WidePath(link).c_str(), WidePath(target).c_str(),
                        SYMBOLIC_LINK_FLAG_DIRECTORY | 0x2 /* unprivileged */);
  }
  const DWORD attributes = GetFileAttributesW(WidePath(link).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

bool MakeMountPoint(const std::string& link, const std::string& target) {
  if (!CreateDirectoryW(WidePath(link).c_str(), nullptr)) return false;
  HANDLE h = CreateFileW(WidePath(link).c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  const std::wstring substitute = L"\\??\\" + WidePath(target);
  const std::wstring print = WidePath(target);
  std::vector<char> buffer(sizeof(DWORD) + 2 * sizeof(WORD) + 4 * sizeof(WORD) +
                           (substitute.size() + print.size() + 2) * sizeof(wchar_t));
  auto* header = reinterpret_cast<DWORD*>(buffer.data());
  header[0] = IO_REPARSE_TAG_MOUNT_POINT;
  auto* words = reinterpret_cast<WORD*>(buffer.data() + sizeof(DWORD));
  words[0] = static_cast<WORD>(buffer.size() - 8);  // data length
  words[1] = 0;
  words[2] = 0;  // substitute offset
  words[3] = static_cast<WORD>(substitute.size() * sizeof(wchar_t));
  words[4] = static_cast<WORD>((substitute.size() + 1) * sizeof(wchar_t));  // print offset
  words[5] = static_cast<WORD>(print.size() * sizeof(wchar_t));
  auto* names = reinterpret_cast<wchar_t*>(buffer.data() + 16);
  std::copy(substitute.begin(), substitute.end(), names);
  std::copy(print.begin(), print.end(), names + substitute.size() + 1);
  DWORD returned = 0;
  const BOOL made =
      DeviceIoControl(h, FSCTL_SET_REPARSE_POINT, buffer.data(), static_cast<DWORD>(buffer.size()),
                      nullptr, 0, &returned, nullptr);
  CloseHandle(h);
  return made != FALSE;
}

TEST(WinFolders, FindsHistoriesUnderAnyNameAndPastMaxPath) {
  WinTree tree;
  // A user folder named in two scripts, and a home folder whose paths pass 300 characters.
  const std::string user = "Users\\Jos\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC";
  tree.File(user + "\\AppData\\Roaming\\Apple Computer\\Safari\\History.plist", "bplist00");
  std::string deep = "Volumes";
  for (int i = 0; i < 5; ++i) deep += "\\" + std::string(45, static_cast<char>('a' + i));
  tree.File(deep + "\\Library\\Safari\\History.db", "db");
  tree.File(deep + "\\Library\\Safari\\History.db-wal", "wal");
  ASSERT_GT(tree.root.size() + deep.size(), 260u);

  const Discovery found =
      FindSafariSources(tree.root, SystemFolderPlatform(), SystemLoaderPlatform());
  EXPECT_TRUE(found.listed);
  ASSERT_EQ(found.sources.size(), 2u);
  std::string relative_deep = deep;
  std::replace(relative_deep.begin(), relative_deep.end(), '\\', '/');
  std::string relative_user = user;
  std::replace(relative_user.begin(), relative_user.end(), '\\', '/');

  const bool windows_first = found.sources[0].label == "Windows: History.plist";
  const FoundSource& mac = found.sources[windows_first ? 1 : 0];
  EXPECT_EQ(mac.label, "Mac: Default profile");
  EXPECT_EQ(mac.relative_path, relative_deep + "/Library/Safari/History.db");
  ASSERT_EQ(mac.files.size(), 2u);
  EXPECT_EQ(mac.files[1].copy_name, "History.db-wal");
  EXPECT_EQ(mac.files[1].path, tree.root + "\\" + deep + "\\Library\\Safari\\History.db-wal");
  EXPECT_EQ(mac.files[1].facts.size, 3u);

  const FoundSource& windows = found.sources[windows_first ? 0 : 1];
  EXPECT_EQ(windows.label, "Windows: History.plist");
  EXPECT_EQ(windows.relative_path,
            relative_user + "/AppData/Roaming/Apple Computer/Safari/History.plist");
  EXPECT_EQ(windows.files[0].facts.size, 8u);
  EXPECT_EQ(windows.files[0].facts.type, EntryType::File);
  // The time as the system keeps it, counted from 1970.
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  const int64_t now_seconds =
      static_cast<int64_t>(((uint64_t{now.dwHighDateTime} << 32) | now.dwLowDateTime) / 10000000) -
      11644473600LL;
  EXPECT_LE(std::abs(windows.files[0].facts.modified.seconds - now_seconds), 600);
}

// A junction back up the tree would make a walk that follows it endless; it is reported as a
// link and not entered, and a history behind a junction is not taken for one in the tree.
TEST(WinFolders, JunctionsAreReportedAndNeverEntered) {
  WinTree tree;
  tree.File("real\\Library\\Safari\\History.db", "db");
  if (!MakeJunction(tree.root + "\\real\\loop", tree.root) ||
      !MakeJunction(tree.root + "\\elsewhere", tree.root + "\\real\\Library"))
    GTEST_SKIP() << "this system cannot make junctions";

  std::vector<FolderEntry> entries;
  size_t unnamed = 0;
  ASSERT_TRUE(SystemFolderPlatform().ListFolder(tree.root + "\\real", entries, unnamed));
  std::sort(entries.begin(), entries.end(),
            [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].name, "Library");
  EXPECT_EQ(entries[0].type, EntryType::Folder);
  EXPECT_EQ(entries[1].name, "loop");
  EXPECT_EQ(entries[1].type, EntryType::Link);
  // Nor is a junction listed when named itself.
  EXPECT_FALSE(SystemFolderPlatform().ListFolder(tree.root + "\\elsewhere", entries, unnamed));

  const Discovery found =
      FindSafariSources(tree.root, SystemFolderPlatform(), SystemLoaderPlatform());
  ASSERT_EQ(found.sources.size(), 1u);
  EXPECT_EQ(found.sources[0].relative_path, "real/Library/Safari/History.db");
  EXPECT_EQ(found.links_not_followed, 2u);
}

// The trees of make_source_tree.py, made on the Unix side (WG_SOURCE_TREES), where Unix links
// stand in for Windows links: Wine reports them as reparse points.
std::string Trees() {
  const char* unix_path = std::getenv("WG_SOURCE_TREES");
  if (!unix_path) return {};
  std::string path = std::string("Z:") + unix_path;
  std::replace(path.begin(), path.end(), '/', '\\');
  return path;
}

// Every entry's type, size, time and (for a file) hash, links described and not followed.
void Snapshot(const std::string& folder, const std::string& relative,
              std::map<std::string, std::string>& out) {
  std::vector<FolderEntry> entries;
  size_t unnamed = 0;
  if (!SystemFolderPlatform().ListFolder(folder, entries, unnamed)) return;
  for (const FolderEntry& entry : entries) {
    const std::string path = folder + "\\" + entry.name;
    PathFacts facts;
    SystemFolderPlatform().Facts(path, facts);
    std::string line = std::to_string(static_cast<int>(facts.type)) + " " +
                       std::to_string(facts.size) + " " + std::to_string(facts.modified.seconds) +
                       "." + std::to_string(facts.modified.nanoseconds);
    if (facts.type == EntryType::File) {
      Sha256Digest digest;
      uint64_t size;
      std::string error;
      line += Sha256OfFile(path, digest, size, error) ? " " + Sha256Hex(digest) : " " + error;
    }
    out[relative + "/" + entry.name] = line;
    if (entry.type == EntryType::Folder) Snapshot(path, relative + "/" + entry.name, out);
  }
}

// The whole search under Windows: the walk, the copies made by the Windows loader platform,
// SQLite on the copies; and the trees exactly as they were afterwards.
TEST(WinFolders, TheTestTreesGiveWhatTheyGiveNatively) {
  const std::string trees = Trees();
  if (trees.empty()) GTEST_SKIP() << "run through ctest, which makes the trees";
  struct Case {
    const char* tree;
    std::vector<std::string> labels;
    size_t links;
  };
  const Case cases[] = {
      {"mac-home-names-in-wal",
       {"Mac: Default profile", "Mac: Travel \xE2\x9C\x88 (profile)", "Mac: Work (profile)"},
       0},
      {"backup",
       {"iPhone backup: GONE (profile)", "iPhone backup: Safari",
        "iPhone backup: Safari (HomeDomain)", "iPhone backup: Safari History.plist (HomeDomain)",
        "iPhone backup: School (profile)"},
       0},
      {"encrypted", {"iPhone backup (encrypted)"}, 0},
      // Wine shows a Unix link to a file as the file itself (Windows marks a link to a file as a
      // reparse point too): Loop/History.db is read here as the history it points to, and only
      // the link to a folder, the loop, counts as a link.
      {"strays",
       {"Downloads/History.db", "Evidence/copy 1/History.db", "Evidence/copy 2/History.plist",
        "Loop/History.db", "Notes/History.plist", "Old/History.db", "Text/History.db",
        "Text/History.plist"},
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tree);
    const std::string folder = trees + "\\" + c.tree;
    std::map<std::string, std::string> before, after;
    Snapshot(folder, "", before);
    const Discovery found =
        FindSafariSources(folder, SystemFolderPlatform(), SystemLoaderPlatform());
    Snapshot(folder, "", after);
    EXPECT_EQ(before, after);
    std::vector<std::string> labels;
    for (const FoundSource& source : found.sources) labels.push_back(source.label);
    std::sort(labels.begin(), labels.end());
    EXPECT_EQ(labels, c.labels);
    EXPECT_EQ(found.links_not_followed, c.links);
  }
}

}  // namespace
