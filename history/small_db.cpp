#include "history/small_db.h"

#include "history/bounded_sqlite.h"

namespace {

// The progress handler is called after every this many steps of the virtual machine.
constexpr int kStepsPerCall = 1000;

}  // namespace

BoundedDb::~BoundedDb() { sqlite3_close(m_db); }

int BoundedDb::CountSteps(void* self) {
  auto* db = static_cast<BoundedDb*>(self);
  db->m_steps_left -= kStepsPerCall;
  return db->m_steps_left < 0;
}

bool BoundedDb::Open(const std::string& path, const Limits& limits) {
  if (!OpenAs(path, limits, SQLITE_OPEN_READONLY)) return false;
  // A rollback journal copied beside the file means a transaction was under way: the file may
  // hold its pages half-written. SQLite puts the file back as it was before the transaction,
  // which a read-only connection cannot do; the copy is ours, so it is opened for writing,
  // with statements still kept from writing.
  sqlite3_stmt* first = nullptr;
  sqlite3_prepare_v2(m_db, "PRAGMA schema_version", -1, &first, nullptr);
  const int step = first ? sqlite3_step(first) : SQLITE_ERROR;
  sqlite3_finalize(first);
  if (step == SQLITE_READONLY_ROLLBACK ||
      sqlite3_extended_errcode(m_db) == SQLITE_READONLY_ROLLBACK) {
    if (!OpenAs(path, limits, SQLITE_OPEN_READWRITE)) return false;
    sqlite3_exec(m_db, "PRAGMA query_only = 1", nullptr, nullptr, nullptr);
  }
  return true;
}

bool BoundedDb::OpenAs(const std::string& path, const Limits& limits, int flags) {
  sqlite3_close(m_db);
  m_db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &m_db, flags, nullptr) != SQLITE_OK) {
    sqlite3_close(m_db);
    m_db = nullptr;
    return false;
  }
  sqlite3_extended_result_codes(m_db, 1);
  // The file gives data and nothing else.
  sqlite3_db_config(m_db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  sqlite3_db_config(m_db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
  sqlite3_db_config(m_db, SQLITE_DBCONFIG_ENABLE_VIEW, 0, nullptr);
  sqlite3_db_config(m_db, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
  sqlite3_limit(m_db, SQLITE_LIMIT_LENGTH, limits.max_value_bytes);
  m_steps_left = limits.max_steps;
  sqlite3_progress_handler(m_db, kStepsPerCall, &BoundedDb::CountSteps, this);
  return true;
}

BoundedStatement::BoundedStatement(const BoundedDb& db, const char* sql)
    : m_prepared(db.get() ? sqlite3_prepare_v2(db.get(), sql, -1, &m_statement, nullptr)
                          : SQLITE_CANTOPEN) {}

std::string BoundedStatement::Text(int column) const {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_statement, column));
  return text ? std::string(text, static_cast<size_t>(sqlite3_column_bytes(m_statement, column)))
              : std::string();
}

const char* SmallDbStatusText(SmallDbStatus status) {
  switch (status) {
    case SmallDbStatus::Read: return "read";
    case SmallDbStatus::Damaged: return "damaged: SQLite cannot read it";
    case SmallDbStatus::NotThisKind: return "a database of another kind";
    case SmallDbStatus::TooLarge: return "holds more than such a file ever does";
  }
  return "";
}

DatabaseProbe ProbeDatabase(const std::string& copy_path) {
  DatabaseProbe probe;
  BoundedDb db;
  if (!db.Open(copy_path)) return probe;
  // Preparing reads the schema: a damaged one fails here.
  BoundedStatement version(db, "PRAGMA user_version");
  if (version.prepared() != SQLITE_OK || sqlite3_step(version.get()) != SQLITE_ROW) return probe;
  probe.user_version = sqlite3_column_int64(version.get(), 0);
  BoundedStatement tables(db,
                          "SELECT count(*) FROM sqlite_schema WHERE type = 'table' AND "
                          "name IN ('history_items', 'history_visits')");
  if (tables.prepared() != SQLITE_OK || sqlite3_step(tables.get()) != SQLITE_ROW) return probe;
  probe.history_tables = sqlite3_column_int(tables.get(), 0) == 2;
  probe.status = probe.history_tables ? SmallDbStatus::Read : SmallDbStatus::NotThisKind;
  return probe;
}
