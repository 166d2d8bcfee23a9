// History's own: reading a history database of someone else's making with the guards that every
// reading of one here keeps, whether into the table or into the timeline. The file gives data
// and nothing else (no view, trigger or function with side effects of its schema runs), no
// value is longer than any history holds, the work is bounded by the file's size, and a caller
// can stop it. SQLite is used inside this library and nowhere else, so no header outside it
// includes this one.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "core/unique_handle.h"
#include "history/history_db.h"

inline bool CloseDb(sqlite3* db) { return sqlite3_close(db) == SQLITE_OK; }
using DbHandle = UniqueHandle<sqlite3*, CloseDb>;

// Finalizing repeats the statement's last error, which the reading has already looked at.
inline bool FinalizeStatement(sqlite3_stmt* statement) {
  sqlite3_finalize(statement);
  return true;
}
using StatementHandle = UniqueHandle<sqlite3_stmt*, FinalizeStatement>;

// A column's bytes, text or blob; empty for NULL.
std::string_view ColumnBytes(sqlite3_stmt* statement, int column);

// What an open that failed means for the user.
HistoryDbStatus StatusOfOpen(int code);

// Opens the private copy at `path` (UTF-8) read-write: a rollback journal beside the copy is
// rolled back into it when it is read, so what is read is the last state that was committed.
HistoryDbStatus OpenDatabaseCopy(const std::string& path, DbHandle& db);

// One reading of an open database, guarded as above; readers of the history's tables build on
// it.
class GuardedDbReader {
 public:
  GuardedDbReader(sqlite3* db, HistoryDbReading& reading) : m_db(db), m_reading(reading) {}
  GuardedDbReader(const GuardedDbReader&) = delete;
  GuardedDbReader& operator=(const GuardedDbReader&) = delete;

 protected:
  // Puts the guards in place; before anything is read.
  void GuardTheReading();
  bool Stopped() const {
    return m_reading.cancel && m_reading.cancel->load(std::memory_order_relaxed);
  }
  // What a failure of the engine means for the user.
  HistoryDbStatus StatusOfFailure(bool preparing);
  HistoryDbStatus Prepare(const char* sql, StatementHandle& statement);

  // Steps through every row; the status of the end.
  template <typename Row>
  HistoryDbStatus Each(sqlite3_stmt* statement, Row row) {
    int step;
    while ((step = sqlite3_step(statement)) == SQLITE_ROW) row(statement);
    CountSteps(statement);
    return step == SQLITE_DONE ? HistoryDbStatus::Read : StatusOfFailure(false);
  }
  // Adds the steps a statement took since it was last counted to the reading's.
  void CountSteps(sqlite3_stmt* statement);

  // The browser's tables keep what it wrote. A column computed as it is read (a generated
  // column) is none of the browser's, and would run whatever the file's author put there for
  // every row, as slowly and with values as large as the author likes: such a table, or one
  // that is not there, is NotHistory. Marks in `there` which of the `count` columns `names`
  // the table has (names compared as SQLite compares them, A-Z without case).
  HistoryDbStatus CheckColumns(const char* table, const char* const* names = nullptr, int count = 0,
                               bool* there = nullptr);

  sqlite3* m_db;
  HistoryDbReading& m_reading;

 private:
  static int OnProgress(void* context);
  uint64_t PragmaValue(const char* pragma);

  uint64_t m_checksLeft = 0;
  bool m_bCancelled = false;
};
