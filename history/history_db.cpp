#include "history/history_db.h"

#include <sqlite3.h>

#include <cstdint>
#include <cstdio>
#include <utility>
#include <vector>

#include "core/unique_handle.h"
#include "history/scanner.h"
#include "history/visit_date.h"

#ifdef _WIN32
// Part of SQLite's Windows build, though its header leaves it out.
extern "C" char* sqlite3_win32_mbcs_to_utf8_v2(const char* text, int use_ansi);
#endif

namespace {

// One row per history item. The title is that of the item's latest visit that has one: a
// redirect's visit carries an empty title, so the latest visit alone would often show none.
// Items never visited come last; ties keep the items' own order.
constexpr const char kRowsQuery[] =
    "SELECT items.url, titled.title, items.visit_count, latest.visit_time "
    "FROM history_items AS items "
    "LEFT JOIN (SELECT history_item, max(visit_time) AS visit_time FROM history_visits "
    "           GROUP BY history_item) AS latest ON latest.history_item = items.id "
    "LEFT JOIN (SELECT history_item, title FROM "
    "             (SELECT history_item, title, row_number() OVER "
    "                (PARTITION BY history_item ORDER BY visit_time DESC, id DESC) AS rank "
    "              FROM history_visits WHERE title <> '') "
    "           WHERE rank = 1) AS titled ON titled.history_item = items.id "
    "ORDER BY latest.visit_time DESC, items.id";

enum QueryColumn { kUrl, kTitle, kVisits, kVisitTime };

struct Row {
  std::string url, title, visits, date;
};

bool CloseDb(sqlite3* db) { return sqlite3_close(db) == SQLITE_OK; }
using DbHandle = UniqueHandle<sqlite3*, CloseDb>;

// Finalizing repeats the statement's last error, which the reading has already looked at.
bool FinalizeStatement(sqlite3_stmt* statement) {
  sqlite3_finalize(statement);
  return true;
}
using StatementHandle = UniqueHandle<sqlite3_stmt*, FinalizeStatement>;

std::string_view ColumnBytes(sqlite3_stmt* statement, int column) {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
  if (!text) return {};
  return {text, static_cast<size_t>(sqlite3_column_bytes(statement, column))};
}

// The text as the converter writes it into its XML (only &, < and > escaped), cut as the scanner
// cuts a value. A cell never holds more than the first kMaxCellValue + 1 bytes of the escaped
// text, and no byte escapes to fewer bytes, so only that much of the text is escaped.
std::string XmlCell(std::string_view text) {
  if (text.size() > kMaxCellValue + 1) text = text.substr(0, kMaxCellValue + 1);
  std::string escaped;
  escaped.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': escaped += "&amp;"; break;
      case '<': escaped += "&lt;"; break;
      case '>': escaped += "&gt;"; break;
      default: escaped += c;
    }
  }
  escaped.resize(TakeCellValue(escaped).size());
  return escaped;
}

// The latest visit's time, cut toward zero to whole seconds. A time stored as text is read as a
// plist's date text is.
std::string DateCell(sqlite3_stmt* statement, int column, VisitDateFormatter& dates) {
  switch (sqlite3_column_type(statement, column)) {
    case SQLITE_NULL:
      return {};
    case SQLITE_INTEGER:
      return dates.FormatSeconds(sqlite3_column_int64(statement, column));
    case SQLITE_FLOAT: {
      const double seconds = sqlite3_column_double(statement, column);
      // Beyond this the date is out of every platform's range anyway; the cast would overflow.
      if (!(seconds > -9.0e18 && seconds < 9.0e18)) return {};
      return dates.FormatSeconds(static_cast<int64_t>(seconds));
    }
    default:
      return dates.Format(ColumnBytes(statement, column));
  }
}

// Failures of the query's preparation that say the tables or columns are not there (or not
// tables); anything else means SQLite could not read the file.
HistoryDbStatus StatusOfPrepareFailure(int code) {
  return code == SQLITE_ERROR ? HistoryDbStatus::NotHistory : HistoryDbStatus::Damaged;
}

HistoryDbStatus ReadRows(sqlite3* db, HistoryRowSink& sink) {
  // The file gives data and nothing else: its views and triggers do not run, nor do functions
  // with side effects named in its schema.
  sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_VIEW, 0, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);

  sqlite3_stmt* raw = nullptr;
  const int prepared = sqlite3_prepare_v2(db, kRowsQuery, sizeof kRowsQuery, &raw, nullptr);
  StatementHandle statement(raw);
  if (prepared != SQLITE_OK) return StatusOfPrepareFailure(prepared);

  // Kept back until the last row has been read: a file damaged half-way gives no rows at all.
  std::vector<Row> rows;
  VisitDateFormatter dates;
  int step;
  while ((step = sqlite3_step(statement.get())) == SQLITE_ROW) {
    sqlite3_stmt* s = statement.get();
    rows.push_back({XmlCell(ColumnBytes(s, kUrl)), XmlCell(ColumnBytes(s, kTitle)),
                    std::string(TakeCellValue(ColumnBytes(s, kVisits))), DateCell(s, kVisitTime, dates)});
  }
  if (step != SQLITE_DONE) return HistoryDbStatus::Damaged;
  statement.reset();
  for (const Row& row : rows) sink.AddHistoryRow(row.url, row.title, row.visits, row.date);
  return HistoryDbStatus::Read;
}

}  // namespace

bool IsSqliteFile(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return false;
  char start[kSqliteHeader.size()];
  const size_t got = std::fread(start, 1, sizeof start, file);
  std::fclose(file);
  return got == sizeof start && std::string_view(start, got) == kSqliteHeader;
}

HistoryDbStatus ReadHistoryDb(const std::string& path, HistoryRowSink& sink) {
  // SQLite takes file names in UTF-8; the program's paths are in the system's code page.
#ifdef _WIN32
  char* utf8 = sqlite3_win32_mbcs_to_utf8_v2(path.c_str(), 1);
  if (!utf8) return HistoryDbStatus::Damaged;
  const std::string name(utf8);
  sqlite3_free(utf8);
#else
  const std::string& name = path;
#endif
  sqlite3* raw = nullptr;
  const int opened = sqlite3_open_v2(name.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
  DbHandle db(raw);
  if (opened != SQLITE_OK) return HistoryDbStatus::Damaged;
  return ReadRows(db.get(), sink);
}

HistoryDbStatus ReadHistoryDbImage(const void* data, size_t size, HistoryRowSink& sink) {
  sqlite3* raw = nullptr;
  const int opened = sqlite3_open_v2(":memory:", &raw, SQLITE_OPEN_READWRITE, nullptr);
  DbHandle db(raw);
  if (opened != SQLITE_OK) return HistoryDbStatus::Damaged;
  // Read-only, so SQLite reads the caller's bytes in place and never writes to them.
  auto* bytes = static_cast<unsigned char*>(const_cast<void*>(data));
  const auto length = static_cast<sqlite3_int64>(size);
  if (sqlite3_deserialize(db.get(), "main", bytes, length, length, SQLITE_DESERIALIZE_READONLY) !=
      SQLITE_OK)
    return HistoryDbStatus::Damaged;
  return ReadRows(db.get(), sink);
}
