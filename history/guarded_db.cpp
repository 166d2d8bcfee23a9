#include "history/guarded_db.h"

#include <cstring>

#include "core/text.h"

#ifdef _WIN32
#include "core/path_win.h"
#endif

namespace {

// Limits against files made to exhaust the reader. No URL or title comes near this length; the
// engine refuses a longer value instead of making room for it.
constexpr int kMaxValueBytes = 16 << 20;
// The work a reading may take: scanning a table takes a handful of the engine's steps per row,
// and every row takes tens of bytes of the file, so a file can need no more than a few steps a
// byte. What goes past many times that is a file made to keep the reader busy.
constexpr uint64_t kStepsPerByte = 8;
constexpr uint64_t kBaseSteps = 50'000'000;
constexpr int kStepsPerCheck = 1000;

constexpr const char kColumnsQuery[] = "SELECT hidden, name FROM pragma_table_xinfo(?1)";

}  // namespace

std::string_view ColumnBytes(sqlite3_stmt* statement, int column) {
  const void* bytes = sqlite3_column_type(statement, column) == SQLITE_BLOB
                          ? sqlite3_column_blob(statement, column)
                          : sqlite3_column_text(statement, column);
  if (!bytes) return {};
  return {static_cast<const char*>(bytes),
          static_cast<size_t>(sqlite3_column_bytes(statement, column))};
}

HistoryDbStatus StatusOfOpen(int code) {
  switch (code & 0xff) {
    case SQLITE_NOMEM:
    case SQLITE_FULL: return HistoryDbStatus::NoRoom;
    default: return HistoryDbStatus::Damaged;
  }
}

HistoryDbStatus OpenDatabaseCopy(const std::string& path, DbHandle& db) {
#ifdef _WIN32
  // The engine takes UTF-8 names, and a long one only in the form that lifts the limit.
  const std::string name = WideToUtf8(WidePath(path));
#else
  const std::string& name = path;
#endif
  sqlite3* raw = nullptr;
  const int opened = sqlite3_open_v2(name.c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr);
  db.reset(raw);
  if (opened != SQLITE_OK) return StatusOfOpen(opened);
  sqlite3_extended_result_codes(raw, 1);
  return HistoryDbStatus::Read;
}

void GuardedDbReader::GuardTheReading() {
  sqlite3_db_config(m_db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  sqlite3_db_config(m_db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
  sqlite3_db_config(m_db, SQLITE_DBCONFIG_ENABLE_VIEW, 0, nullptr);
  sqlite3_db_config(m_db, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
  // Leaving the copy as it was read costs nothing; moving its log into it could cost seconds.
  sqlite3_db_config(m_db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  sqlite3_limit(m_db, SQLITE_LIMIT_LENGTH, kMaxValueBytes);
  sqlite3_progress_handler(m_db, kStepsPerCheck, &GuardedDbReader::OnProgress, this);
  // The engine refuses a file whose header claims more pages than the file and its log hold,
  // so this is what the file really holds.
  const uint64_t bytes = PragmaValue("PRAGMA page_count") * PragmaValue("PRAGMA page_size");
  m_checksLeft = (kBaseSteps + kStepsPerByte * bytes) / kStepsPerCheck;
}

uint64_t GuardedDbReader::PragmaValue(const char* pragma) {
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(m_db, pragma, -1, &raw, nullptr) != SQLITE_OK) return 0;
  StatementHandle statement(raw);
  if (sqlite3_step(raw) != SQLITE_ROW) return 0;
  const int64_t value = sqlite3_column_int64(raw, 0);
  return value > 0 ? static_cast<uint64_t>(value) : 0;
}

int GuardedDbReader::OnProgress(void* context) {
  auto* self = static_cast<GuardedDbReader*>(context);
  if (self->Stopped()) {
    self->m_bCancelled = true;
    return 1;
  }
  if (self->m_checksLeft == 0) return 1;
  --self->m_checksLeft;
  return 0;
}

HistoryDbStatus GuardedDbReader::StatusOfFailure(bool preparing) {
  const int code = sqlite3_extended_errcode(m_db);
  switch (code & 0xff) {
    case SQLITE_INTERRUPT:
      return m_bCancelled ? HistoryDbStatus::Cancelled : HistoryDbStatus::TooLarge;
    case SQLITE_TOOBIG: return HistoryDbStatus::TooLarge;
    case SQLITE_NOMEM:
    case SQLITE_FULL: return HistoryDbStatus::NoRoom;
    case SQLITE_IOERR:
      return code == SQLITE_IOERR_NOMEM ? HistoryDbStatus::NoRoom : HistoryDbStatus::Damaged;
    case SQLITE_ERROR:
      // Preparing fails so when the tables or columns are not there, or are not tables.
      return preparing ? HistoryDbStatus::NotHistory : HistoryDbStatus::Damaged;
    default: return HistoryDbStatus::Damaged;
  }
}

HistoryDbStatus GuardedDbReader::Prepare(const char* sql, StatementHandle& statement) {
  sqlite3_stmt* raw = nullptr;
  const int prepared = sqlite3_prepare_v2(m_db, sql, -1, &raw, nullptr);
  statement.reset(raw);
  return prepared == SQLITE_OK ? HistoryDbStatus::Read : StatusOfFailure(true);
}

void GuardedDbReader::CountSteps(sqlite3_stmt* statement) {
  m_reading.steps +=
      static_cast<uint64_t>(sqlite3_stmt_status(statement, SQLITE_STMTSTATUS_VM_STEP, 1));
}

HistoryDbStatus GuardedDbReader::CheckColumns(const char* table, const char* const* names,
                                              int count, bool* there) {
  StatementHandle statement;
  if (HistoryDbStatus status = Prepare(kColumnsQuery, statement); status != HistoryDbStatus::Read)
    return status;
  sqlite3_bind_text(statement.get(), 1, table, -1, SQLITE_STATIC);
  bool any = false, computed = false;
  const HistoryDbStatus status = Each(statement.get(), [&](sqlite3_stmt* s) {
    any = true;
    computed |= sqlite3_column_int(s, 0) != 0;
    const std::string_view name = ColumnBytes(s, 1);
    for (int c = 0; c < count; ++c)
      if (name.size() == std::strlen(names[c]) && CompareNoCase(name, names[c]) == 0)
        there[c] = true;
  });
  if (status != HistoryDbStatus::Read) return status;
  return any && !computed ? HistoryDbStatus::Read : HistoryDbStatus::NotHistory;
}
