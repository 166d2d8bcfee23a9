// Databases are never opened where they stand: SQLite would lock the file and could write
// beside it. A database is copied with its companions (write-ahead log, rollback journal) into a
// folder of our own, each under the name SQLite looks for beside the copy, and read there.
#pragma once

#include <string>
#include <vector>

#include "history/loader.h"

struct CopySource {
  std::string path;       // the original (UTF-8)
  std::string copy_name;  // its name in the private folder: "History.db", "History.db-wal"
};

struct PrivateCopy {
  std::string folder;     // made by LoaderPlatform::MakePrivateFolder, ending with its separator
  std::string main;       // the first file's copy: the one to open
  bool complete = false;  // every file was copied whole
};

// Copies `files` (the main file first) into a new private folder. Incomplete, with nothing left
// behind, when no folder can be made or a file cannot be copied.
PrivateCopy MakePrivateCopy(LoaderPlatform& platform, const std::vector<CopySource>& files);

// Removes the folder and the copies in it (SQLite's -shm too).
void RemovePrivateCopy(LoaderPlatform& platform, PrivateCopy& copy);
