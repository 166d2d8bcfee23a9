// The inventory of a load: one line per file found, saying what it is, what was read from it,
// and that it was not changed. A load fills each line as it reads the file (the rows, the hash of
// the private copy it read, the schema version); after the load the original is looked at again,
// and a file whose size, modification time or content differs is marked as changed during the
// load.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

// When a file was last written, as the file system keeps it.
struct FileTime {
  int64_t seconds = 0;       // since 1970-01-01 00:00:00 UTC
  uint32_t nanoseconds = 0;  // within that second (to 100 ns on Windows)
  bool operator==(const FileTime& other) const {
    return seconds == other.seconds && nanoseconds == other.nanoseconds;
  }
  bool operator!=(const FileTime& other) const { return !(*this == other); }
};

// The re-check of an original after the load.
enum class InventoryCheck {
  NotChecked,
  Unchanged,
  Changed,  // `change` says what: size, modification time, content, or that it is gone
};

struct InventoryLine {
  std::string path;           // the original, to open (UTF-8); not written into the inventory
  std::string relative_path;  // to the folder loaded, parts separated by '/'
  std::string what;           // what the file is, in words
  std::string source;         // the Source text of the rows it gave; empty when it gave none

  // The original as it was found.
  bool have_facts = false;
  uint64_t size = 0;
  FileTime modified;

  std::string sha256;  // lower-case hex of the bytes read (the private copy); empty when none
  std::optional<int64_t> schema_version;  // PRAGMA user_version, for a database read
  std::optional<uint64_t> rows_read;      // for a history read
  std::string not_read_because;           // empty when the file was read

  InventoryCheck check = InventoryCheck::NotChecked;
  std::string change;  // for Changed: "size", "modification time", "content" or "gone", joined
};
