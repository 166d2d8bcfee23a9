// History's own: opening a database of someone else's making for reading, with the bounds every
// reader of such files here keeps. SQLite is used inside this library and nowhere else, so no
// header outside it includes this one.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string>

class BoundedDb {
 public:
  struct Limits {
    int max_value_bytes = 1 << 20;    // any one text or blob read
    int64_t max_steps = 200'000'000;  // the virtual machine's steps over the whole reading
  };

  BoundedDb() = default;
  BoundedDb(const BoundedDb&) = delete;
  BoundedDb& operator=(const BoundedDb&) = delete;
  ~BoundedDb();

  // Opens the private copy at `path` (UTF-8) for reading: no view or trigger runs, no function
  // with side effects named in its schema, no value longer than the limit, and the reading is
  // stopped (SQLITE_INTERRUPT) after the step budget. False when SQLite cannot open it.
  bool Open(const std::string& path, const Limits& limits);
  bool Open(const std::string& path) { return Open(path, Limits()); }
  sqlite3* get() const { return m_db; }

 private:
  bool OpenAs(const std::string& path, const Limits& limits, int flags);
  static int CountSteps(void* self);

  sqlite3* m_db = nullptr;
  int64_t m_steps_left = 0;
};

// A prepared statement, finalized when it goes.
class BoundedStatement {
 public:
  BoundedStatement(const BoundedDb& db, const char* sql);
  BoundedStatement(const BoundedStatement&) = delete;
  BoundedStatement& operator=(const BoundedStatement&) = delete;
  ~BoundedStatement() { sqlite3_finalize(m_statement); }

  // SQLITE_OK when prepared; SQLITE_ERROR means the tables or columns asked for are not there.
  int prepared() const { return m_prepared; }
  sqlite3_stmt* get() const { return m_statement; }
  // A column's bytes as text (empty for NULL).
  std::string Text(int column) const;

 private:
  sqlite3_stmt* m_statement = nullptr;
  int m_prepared;
};
