// Finding every Safari history in a folder: a Mac home folder (the default profile and the
// named profiles), a Windows user folder, an iPhone or iPad backup, or any folder holding such
// things up to kMaxSearchDepth folders below it. Links and junctions are never followed. Each
// history found is named in words a person knows ("Mac: Work (profile)"); what is found but
// cannot be read (an encrypted backup, a damaged manifest, a file under a history's name that is
// no history) is listed too, with the reason. Nothing found is written to, and databases are
// read only from private copies.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "history/inventory.h"
#include "history/loader.h"
#include "sources/folder_platform.h"

// Folders deeper than this below the folder searched are not searched, except along the fixed
// path from a home folder's Library to the named profiles, which is followed to its end.
inline constexpr int kMaxSearchDepth = 8;

enum class SourceKind {
  // Histories to read.
  MacDefaultProfile,    // <home>/Library/Safari/History.db
  MacNamedProfile,      // <home>/Library/Containers/com.apple.Safari/Data/Library/Safari/
                        //   Profiles/<UUID>/History.db
  MacHistoryPlist,      // <home>/Library/Safari/History.plist, of macOS before the database
  WindowsHistoryPlist,  // <user>/AppData/Roaming/Apple Computer/Safari/History.plist
  BackupHistoryDb,      // a backup's Library/Safari/History.db, or a profile's
  BackupHistoryPlist,   // a backup's Library/Safari/History.plist
  OtherHistoryDb,       // any other History.db that has the history tables
  OtherHistoryPlist,    // any other History.plist with the history's keys
  // Found, not read: FoundSource::reason says why.
  EncryptedBackup,
  OldFormatBackup,    // Manifest.mbdb, of iOS 9 and before
  UnreadableBackup,   // its Manifest.db is damaged, or not a manifest
  MissingFromBackup,  // a history the manifest lists, whose file the backup does not hold
  NotHistory,         // a file under a history's name that is something else
  Link,               // a link under a history's name: not followed
  Unreadable,         // could not be copied or opened
};

enum class HistoryFormat { None, Database, PropertyList };

struct SourceFile {
  std::string path;           // to open (UTF-8)
  std::string relative_path;  // to the folder searched, parts separated by '/'
  std::string copy_name;      // its name beside the private copy: "History.db", "History.db-wal"
  std::string what;           // what the file is, in words
  PathFacts facts;            // as found
};

struct FoundSource {
  SourceKind kind;
  HistoryFormat format = HistoryFormat::None;
  std::string label;          // the Source column's words
  std::string relative_path;  // of the main file, or of the backup's folder
  // The main file first, then its companions (write-ahead log, rollback journal), each with the
  // name SQLite expects beside the copy: in a backup the originals have hashed names.
  std::vector<SourceFile> files;
  std::string reason;  // why it is not read; empty for a history to read

  bool IsHistory() const { return reason.empty(); }
};

struct Discovery {
  std::string folder;   // as given
  bool listed = false;  // false: the folder itself could not be listed
  // In the order of their relative paths.
  std::vector<FoundSource> sources;
  // Files read during the search to find and name the histories (a backup's Manifest.plist and
  // Manifest.db, the tabs database naming the profiles), hashed from the copies read.
  std::vector<InventoryLine> read_while_searching;

  // What the search did not look into.
  std::vector<std::string> unlisted_folders;  // relative paths, the first 100
  size_t unlisted_folder_count = 0;
  size_t folders_too_deep = 0;  // folders below kMaxSearchDepth, not entered
  size_t links_not_followed = 0;
  size_t unnamed_entries = 0;  // names the program cannot carry (Windows: lone surrogates)
  size_t malformed_manifest_rows = 0;
};

// Searches `folder` (UTF-8). `files` makes the private folders and copies.
Discovery FindSafariSources(const std::string& folder, FolderPlatform& folders,
                            LoaderPlatform& files);

// Sentences for the user about what the search left out ("2 folders lie deeper than 8 folders
// below and were not searched."); empty when it left nothing out.
std::vector<std::string> DiscoveryNotes(const Discovery& discovery);
