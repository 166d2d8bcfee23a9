// The small databases beside the histories: a backup's Manifest.db, the tabs database that
// names Safari's profiles, and the first look at any database found under a history's name.
// Each is read from a private copy (with its write-ahead log beside it under the name SQLite
// expects), never where it stands, and bounded: a hostile file can neither run code, nor hold
// the reader for long, nor fill memory.
#pragma once

#include <cstdint>
#include <string>

enum class SmallDbStatus {
  Read,         // what was asked for was read
  Damaged,      // SQLite cannot open the file, finds it damaged, or the reading ran too long
  NotThisKind,  // a database, but without the tables asked for
  TooLarge,     // more rows or longer values than such a file ever holds
};

// Words for the inventory's "why it could not be read".
const char* SmallDbStatusText(SmallDbStatus status);

struct DatabaseProbe {
  SmallDbStatus status = SmallDbStatus::Damaged;
  int64_t user_version = 0;     // PRAGMA user_version: the schema version the program set
  bool history_tables = false;  // the browser's history_items and history_visits are there
};

// Opens the copy at `copy_path` (UTF-8) read-only and looks at its schema only.
DatabaseProbe ProbeDatabase(const std::string& copy_path);
