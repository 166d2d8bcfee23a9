#include "history/history_db.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/unique_handle.h"
#include "history/cell_value.h"
#include "history/visit_date.h"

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

// Each table is read whole, front to back, without its indexes, and the rows are joined here.
// A query that left the joining to the engine would be planned by what the file says of its
// own tables (its statistics), which a file can make up to have the engine work for hours.
constexpr const char kItemsQuery[] =
    "SELECT id, url, visit_count FROM history_items NOT INDEXED";
constexpr const char kVisitsQuery[] =
    "SELECT id, history_item, visit_time, title FROM history_visits NOT INDEXED";
constexpr const char* kHistoryTables[] = {"history_items", "history_visits"};
constexpr const char kColumnsQuery[] = "SELECT hidden FROM pragma_table_xinfo(?1)";

bool CloseDb(sqlite3* db) { return sqlite3_close(db) == SQLITE_OK; }
using DbHandle = UniqueHandle<sqlite3*, CloseDb>;

// Finalizing repeats the statement's last error, which the reading has already looked at.
bool FinalizeStatement(sqlite3_stmt* statement) {
  sqlite3_finalize(statement);
  return true;
}
using StatementHandle = UniqueHandle<sqlite3_stmt*, FinalizeStatement>;

std::string_view ColumnBytes(sqlite3_stmt* statement, int column) {
  const void* bytes = sqlite3_column_type(statement, column) == SQLITE_BLOB
                          ? sqlite3_column_blob(statement, column)
                          : sqlite3_column_text(statement, column);
  if (!bytes) return {};
  return {static_cast<const char*>(bytes), static_cast<size_t>(sqlite3_column_bytes(statement, column))};
}

// A value as SQLite orders values: NULL first, then numbers, then text, then blobs. The
// browser's files hold numbers where values are ordered; the bytes of anything else are kept
// on the side.
struct OrderKey {
  int type = SQLITE_NULL;
  int64_t i = 0;
  double r = 0;
  std::unique_ptr<std::string> bytes;
};

int Rank(int type) {
  switch (type) {
    case SQLITE_NULL: return 0;
    case SQLITE_INTEGER:
    case SQLITE_FLOAT: return 1;
    case SQLITE_TEXT: return 2;
    default: return 3;
  }
}

// An integer against a real number, exactly, as the engine compares them.
int CompareIntReal(int64_t i, double r) {
  if (r < -9223372036854775808.0) return 1;
  if (r >= 9223372036854775808.0) return -1;
  const auto whole = static_cast<int64_t>(r);
  if (i != whole) return i < whole ? -1 : 1;
  const auto s = static_cast<double>(i);
  return s < r ? -1 : (s > r ? 1 : 0);
}

template <typename T>
int Sign(T a, T b) {
  return a < b ? -1 : (a > b ? 1 : 0);
}

// Reads the rows of the two tables and joins them.
class HistoryDbReader {
 public:
  HistoryDbReader(sqlite3* db, HistoryDbReading& reading) : m_db(db), m_reading(reading) {}

  HistoryDbStatus Read(HistoryRowSink& sink) {
    GuardTheReading();
    for (const char* table : kHistoryTables)
      if (HistoryDbStatus status = CheckColumns(table); status != HistoryDbStatus::Read)
        return status;
    if (HistoryDbStatus status = ReadItems(); status != HistoryDbStatus::Read) return status;
    if (HistoryDbStatus status = ReadVisits(); status != HistoryDbStatus::Read) return status;
    // The engine looks for a stop only every so many steps, which a small file never takes.
    if (Stopped()) return HistoryDbStatus::Cancelled;
    HandOn(sink);
    return HistoryDbStatus::Read;
  }

 private:
  struct Item {
    OrderKey id;
    std::string url, visits, title;
    OrderKey latest;                   // the latest visit's time
    OrderKey title_time, title_visit;  // the visit whose title the row shows
    bool titled = false;
  };

  // The file gives data and nothing else: its views and triggers do not run, nor do functions
  // with side effects named in its schema; no value longer than any history holds is made, and
  // the work is bounded by the file's size.
  void GuardTheReading() {
    sqlite3_db_config(m_db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(m_db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    sqlite3_db_config(m_db, SQLITE_DBCONFIG_ENABLE_VIEW, 0, nullptr);
    sqlite3_db_config(m_db, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
    // Leaving the copy as it was read costs nothing; moving its log into it could cost seconds.
    sqlite3_db_config(m_db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    sqlite3_limit(m_db, SQLITE_LIMIT_LENGTH, kMaxValueBytes);
    sqlite3_progress_handler(m_db, kStepsPerCheck, &HistoryDbReader::OnProgress, this);
    // The engine refuses a file whose header claims more pages than the file and its log hold,
    // so this is what the file really holds.
    const uint64_t bytes = PragmaValue("PRAGMA page_count") * PragmaValue("PRAGMA page_size");
    m_checksLeft = (kBaseSteps + kStepsPerByte * bytes) / kStepsPerCheck;
  }

  uint64_t PragmaValue(const char* pragma) {
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(m_db, pragma, -1, &raw, nullptr) != SQLITE_OK) return 0;
    StatementHandle statement(raw);
    if (sqlite3_step(raw) != SQLITE_ROW) return 0;
    const int64_t value = sqlite3_column_int64(raw, 0);
    return value > 0 ? static_cast<uint64_t>(value) : 0;
  }

  bool Stopped() const {
    return m_reading.cancel && m_reading.cancel->load(std::memory_order_relaxed);
  }

  static int OnProgress(void* context) {
    auto* self = static_cast<HistoryDbReader*>(context);
    if (self->Stopped()) {
      self->m_bCancelled = true;
      return 1;
    }
    if (self->m_checksLeft == 0) return 1;
    --self->m_checksLeft;
    return 0;
  }

  // What a failure of the engine means for the user.
  HistoryDbStatus StatusOfFailure(bool preparing) {
    const int code = sqlite3_extended_errcode(m_db);
    switch (code & 0xff) {
      case SQLITE_INTERRUPT:
        return m_bCancelled ? HistoryDbStatus::Cancelled : HistoryDbStatus::TooLarge;
      case SQLITE_TOOBIG:
        return HistoryDbStatus::TooLarge;
      case SQLITE_NOMEM:
      case SQLITE_FULL:
        return HistoryDbStatus::NoRoom;
      case SQLITE_IOERR:
        return code == SQLITE_IOERR_NOMEM ? HistoryDbStatus::NoRoom : HistoryDbStatus::Damaged;
      case SQLITE_ERROR:
        // Preparing fails so when the tables or columns are not there, or are not tables.
        return preparing ? HistoryDbStatus::NotHistory : HistoryDbStatus::Damaged;
      default:
        return HistoryDbStatus::Damaged;
    }
  }

  HistoryDbStatus Prepare(const char* sql, StatementHandle& statement) {
    sqlite3_stmt* raw = nullptr;
    const int prepared = sqlite3_prepare_v2(m_db, sql, -1, &raw, nullptr);
    statement.reset(raw);
    return prepared == SQLITE_OK ? HistoryDbStatus::Read : StatusOfFailure(true);
  }

  // Steps through every row; the status of the end.
  template <typename Row>
  HistoryDbStatus Each(sqlite3_stmt* statement, Row row) {
    int step;
    while ((step = sqlite3_step(statement)) == SQLITE_ROW) row(statement);
    m_reading.steps += static_cast<uint64_t>(
        sqlite3_stmt_status(statement, SQLITE_STMTSTATUS_VM_STEP, 0));
    return step == SQLITE_DONE ? HistoryDbStatus::Read : StatusOfFailure(false);
  }

  // The browser's tables keep what it wrote. A column computed as it is read (a generated
  // column) is none of the browser's, and would run whatever the file's author put there for
  // every row, as slowly and with values as large as the author likes.
  HistoryDbStatus CheckColumns(const char* table) {
    StatementHandle statement;
    if (HistoryDbStatus status = Prepare(kColumnsQuery, statement); status != HistoryDbStatus::Read)
      return status;
    sqlite3_bind_text(statement.get(), 1, table, -1, SQLITE_STATIC);
    bool any = false, computed = false;
    const HistoryDbStatus status = Each(statement.get(), [&](sqlite3_stmt* s) {
      any = true;
      computed |= sqlite3_column_int(s, 0) != 0;
    });
    if (status != HistoryDbStatus::Read) return status;
    return any && !computed ? HistoryDbStatus::Read : HistoryDbStatus::NotHistory;
  }

  static OrderKey KeyOf(sqlite3_stmt* statement, int column) {
    OrderKey key;
    key.type = sqlite3_column_type(statement, column);
    switch (key.type) {
      case SQLITE_INTEGER: key.i = sqlite3_column_int64(statement, column); break;
      case SQLITE_FLOAT: key.r = sqlite3_column_double(statement, column); break;
      case SQLITE_TEXT:
      case SQLITE_BLOB:
        key.bytes = std::make_unique<std::string>(ColumnBytes(statement, column));
        break;
      default: break;
    }
    return key;
  }

  static int Compare(const OrderKey& a, const OrderKey& b) {
    const int ra = Rank(a.type), rb = Rank(b.type);
    if (ra != rb) return ra < rb ? -1 : 1;
    switch (ra) {
      case 0:
        return 0;
      case 1:
        if (a.type == SQLITE_INTEGER && b.type == SQLITE_INTEGER) return Sign(a.i, b.i);
        if (a.type == SQLITE_FLOAT && b.type == SQLITE_FLOAT) return Sign(a.r, b.r);
        return a.type == SQLITE_INTEGER ? CompareIntReal(a.i, b.r) : -CompareIntReal(b.i, a.r);
      default: {
        const int c = a.bytes->compare(*b.bytes);
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
      }
    }
  }

  HistoryDbStatus ReadItems() {
    StatementHandle statement;
    if (HistoryDbStatus status = Prepare(kItemsQuery, statement); status != HistoryDbStatus::Read)
      return status;
    return Each(statement.get(), [this](sqlite3_stmt* s) {
      Item item;
      if (sqlite3_column_type(s, 0) == SQLITE_INTEGER) {
        item.id.type = SQLITE_INTEGER;
        item.id.i = sqlite3_column_int64(s, 0);
        m_itemAt.emplace(item.id.i, static_cast<uint32_t>(m_items.size()));
      } else {
        // Not the browser's kind of id: no visit can name it, but the site is listed.
        item.id = KeyOf(s, 0);
      }
      // Text is text and a count is an integer, whatever the file's author stored there: any
      // other kind of value leaves its cell empty, so no bytes that are not the history's text
      // (markup in a count, a blob's raw bytes) reach a cell.
      if (sqlite3_column_type(s, 1) == SQLITE_TEXT) item.url = XmlCellValue(ColumnBytes(s, 1));
      if (sqlite3_column_type(s, 2) == SQLITE_INTEGER)
        item.visits = std::to_string(sqlite3_column_int64(s, 2));
      m_items.push_back(std::move(item));
    });
  }

  HistoryDbStatus ReadVisits() {
    StatementHandle statement;
    if (HistoryDbStatus status = Prepare(kVisitsQuery, statement); status != HistoryDbStatus::Read)
      return status;
    return Each(statement.get(), [this](sqlite3_stmt* s) {
      if (sqlite3_column_type(s, 1) != SQLITE_INTEGER) return;
      const auto found = m_itemAt.find(sqlite3_column_int64(s, 1));
      if (found == m_itemAt.end()) return;
      Item& item = m_items[found->second];
      // The latest visit's time; NULL times do not count.
      OrderKey time = KeyOf(s, 2);
      if (time.type != SQLITE_NULL &&
          (item.latest.type == SQLITE_NULL || Compare(time, item.latest) > 0))
        item.latest = std::move(time);
      // The title is that of the item's latest visit that has one: a redirect's visit carries
      // an empty title, so the latest visit alone would often show none. Of visits at the same
      // time, the later one (the higher id) wins.
      if (sqlite3_column_type(s, 3) != SQLITE_TEXT || sqlite3_column_bytes(s, 3) == 0) return;
      time = KeyOf(s, 2);
      OrderKey visit = KeyOf(s, 0);
      const int by_time = item.titled ? Compare(time, item.title_time) : 1;
      if (by_time > 0 || (by_time == 0 && Compare(visit, item.title_visit) > 0)) {
        item.title_visit = std::move(visit);
        item.title_time = std::move(time);
        item.titled = true;
        item.title = XmlCellValue(ColumnBytes(s, 3));
      }
    });
  }

  // The latest visit's time, cut toward zero to whole seconds. A time stored as text is read as
  // a plist's date text is.
  static std::string DateCell(const OrderKey& time, VisitDateFormatter& dates) {
    switch (time.type) {
      case SQLITE_INTEGER:
        return dates.FormatSeconds(time.i);
      case SQLITE_FLOAT:
        // Beyond this the date is out of every platform's range anyway; the cast would overflow.
        if (!(time.r > -9.0e18 && time.r < 9.0e18)) return {};
        return dates.FormatSeconds(static_cast<int64_t>(time.r));
      case SQLITE_TEXT:
        return dates.Format(*time.bytes);
      default:
        return {};
    }
  }

  // The sites in the order of their latest visits, newest first, those never visited last;
  // ties in the order of the items' ids.
  void HandOn(HistoryRowSink& sink) {
    std::vector<uint32_t> order(m_items.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<uint32_t>(i);
    std::stable_sort(order.begin(), order.end(), [this](uint32_t a, uint32_t b) {
      const int by_time = Compare(m_items[a].latest, m_items[b].latest);
      if (by_time != 0) return by_time > 0;
      return Compare(m_items[a].id, m_items[b].id) < 0;
    });
    VisitDateFormatter dates;
    for (uint32_t at : order) {
      Item& item = m_items[at];
      sink.AddHistoryRow(item.url, item.title, item.visits, DateCell(item.latest, dates));
      item = Item();
    }
  }

  sqlite3* m_db;
  HistoryDbReading& m_reading;
  uint64_t m_checksLeft = 0;
  bool m_bCancelled = false;
  std::vector<Item> m_items;
  std::unordered_map<int64_t, uint32_t> m_itemAt;
};

HistoryDbStatus ReadRows(sqlite3* db, HistoryRowSink& sink, HistoryDbReading* reading) {
  HistoryDbReading local;
  return HistoryDbReader(db, reading ? *reading : local).Read(sink);
}

// What an open that failed means for the user.
HistoryDbStatus StatusOfOpen(int code) {
  switch (code & 0xff) {
    case SQLITE_NOMEM:
    case SQLITE_FULL:
      return HistoryDbStatus::NoRoom;
    default:
      return HistoryDbStatus::Damaged;
  }
}

}  // namespace

HistoryDbStatus ReadHistoryDb(const std::string& path, HistoryRowSink& sink,
                              HistoryDbReading* reading) {
#ifdef _WIN32
  // The engine takes UTF-8 names, and a long one only in the form that lifts the limit.
  const std::string name = WideToUtf8(WidePath(path));
#else
  const std::string& name = path;
#endif
  sqlite3* raw = nullptr;
  // Read-write: a rollback journal beside the copy is rolled back into it when it is read, so
  // what is read is the last state that was committed.
  const int opened = sqlite3_open_v2(name.c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr);
  DbHandle db(raw);
  if (opened != SQLITE_OK) return StatusOfOpen(opened);
  sqlite3_extended_result_codes(db.get(), 1);
  return ReadRows(db.get(), sink, reading);
}

HistoryDbStatus ReadHistoryDbImage(const void* data, size_t size, HistoryRowSink& sink,
                                   HistoryDbReading* reading) {
  sqlite3* raw = nullptr;
  const int opened = sqlite3_open_v2(":memory:", &raw, SQLITE_OPEN_READWRITE, nullptr);
  DbHandle db(raw);
  if (opened != SQLITE_OK) return StatusOfOpen(opened);
  sqlite3_extended_result_codes(db.get(), 1);
  // Read-only, so SQLite reads the caller's bytes in place and never writes to them.
  auto* bytes = static_cast<unsigned char*>(const_cast<void*>(data));
  const auto length = static_cast<sqlite3_int64>(size);
  if (sqlite3_deserialize(db.get(), "main", bytes, length, length, SQLITE_DESERIALIZE_READONLY) !=
      SQLITE_OK)
    return HistoryDbStatus::Damaged;
  return ReadRows(db.get(), sink, reading);
}
