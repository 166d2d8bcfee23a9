// The browser's modern history file, History.db: a SQLite database read into the same cells
// that the converter and the scanner give for the same site in a History.plist, so the table,
// the sort, the reports and Launch Website need not know which kind of file a row came from.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "history/history_table.h"

// The first 16 bytes of every SQLite database file.
inline constexpr std::string_view kSqliteHeader{"SQLite format 3\0", 16};

// Files SQLite keeps beside a database while it is in use; they go with it. A rollback journal
// left behind by a writer that died holds the pages of the last committed state.
inline constexpr const char* kDatabaseCompanions[] = {"-wal", "-shm", "-journal", "-lock"};

enum class HistoryDbStatus {
  Read,        // the rows went to the sink
  Damaged,     // SQLite cannot open the file, or finds it damaged
  NotHistory,  // a database, but without the browser's history tables (or with tables the
               // browser never makes: columns computed on reading)
  NoRoom,      // the system had not the disk space or the memory to read it
  TooLarge,    // a value longer than any history holds, or more work than its size can need
  Cancelled,   // stopped by the caller
};

// How a reading goes, for the caller that needs more than its result.
struct HistoryDbReading {
  // Set from another thread to stop the reading early (its result is then Cancelled).
  const std::atomic<bool>* cancel = nullptr;
  // The database engine's steps that the reading took: what its time depends on, whatever the
  // machine. Filled in by the reading.
  uint64_t steps = 0;
};

// Reads the database at `path` (in UTF-8), a private copy of the caller's: the reading may
// write to it and beside it, as rolling back a rollback journal left there does. The sink
// gets every row or, on any failure, none.
HistoryDbStatus ReadHistoryDb(const std::string& path, HistoryRowSink& sink,
                              HistoryDbReading* reading = nullptr);

// The same over a database image held in memory, which is only read.
HistoryDbStatus ReadHistoryDbImage(const void* data, size_t size, HistoryRowSink& sink,
                                   HistoryDbReading* reading = nullptr);
