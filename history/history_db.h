// The browser's modern history file, History.db: a SQLite database read into the same cells
// that the converter and the scanner give for the same site in a History.plist, so the table,
// the sort, the reports and Launch Website need not know which kind of file a row came from.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "history/history_table.h"

// The first 16 bytes of every SQLite database file.
inline constexpr std::string_view kSqliteHeader{"SQLite format 3\0", 16};

// Files SQLite keeps beside a database while it is in use; they go with it.
inline constexpr const char* kDatabaseCompanions[] = {"-wal", "-shm", "-lock"};

enum class HistoryDbStatus {
  Read,        // the rows went to the sink
  Damaged,     // SQLite cannot open the file, or finds it damaged
  NotHistory,  // a database, but without the browser's history tables
};

// True when the file starts with the SQLite header. Reads those bytes only; a file that cannot
// be read is no database here.
bool IsSqliteFile(const std::string& path);

// Reads the database at `path` (a name in the system's code page) without writing to it. The
// sink gets every row or, on any failure, none.
HistoryDbStatus ReadHistoryDb(const std::string& path, HistoryRowSink& sink);

// The same over a database image held in memory.
HistoryDbStatus ReadHistoryDbImage(const void* data, size_t size, HistoryRowSink& sink);
