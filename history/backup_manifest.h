// An iPhone or iPad backup's Manifest.db: its table Files maps each backed-up file (a domain,
// such as HomeDomain, and a path within it) to the file's id, the name of the file in the
// backup folder (<first two characters>/<id>).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "history/small_db.h"

struct BackupManifestFile {
  std::string file_id;  // 40 hexadecimal digits, checked: safe as a file name
  std::string domain;
  std::string relative_path;
};

struct BackupManifest {
  SmallDbStatus status = SmallDbStatus::Damaged;
  // In the order of domain, then path.
  std::vector<BackupManifestFile> files;
  // Rows that matched but were left out: a file id that is not 40 hexadecimal digits (it could
  // otherwise name a file outside the backup), or a path too long to be real.
  size_t malformed = 0;
};

// The rows whose domain is one of `domains` and whose path matches one of `path_globs` (SQLite's
// GLOB: `*` matches any text, `/` included; case counts), from the private copy of a
// Manifest.db at `copy_path` (UTF-8).
BackupManifest ReadBackupManifest(const std::string& copy_path,
                                  const std::vector<std::string>& domains,
                                  const std::vector<std::string>& path_globs);
