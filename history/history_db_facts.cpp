/*
 * Reads the live rows and the side tables of a history database into one HistoryDbFacts.
 * ReadHistoryDbFacts opens the copy and hands it to a FactsReader, which checks each table's
 * columns, steps through its rows and copies the values out of SQLite. The sites' and visits'
 * tables must be there, while tombstones and metadata may lack columns or be absent. Sites and
 * visits are sorted by id last, because Item and Visit find them by binary search.
 */
#include "history/history_db_facts.h"

#include <algorithm>

#include "history/guarded_db.h"

namespace {

// The kind follows the type SQLite reports for this very row, not the column's declared type, so
// one column may give different kinds. Text and blobs are copied because SQLite's own pointers die
// at the next step; a NULL keeps the default Kind::Null.
DbValue ValueOf(sqlite3_stmt* s, int column) {
  DbValue value;
  switch (sqlite3_column_type(s, column)) {
    case SQLITE_INTEGER:
      value.kind = DbValue::Kind::Integer;
      value.integer = sqlite3_column_int64(s, column);
      break;
    case SQLITE_FLOAT:
      value.kind = DbValue::Kind::Real;
      value.real = sqlite3_column_double(s, column);
      break;
    case SQLITE_TEXT:
      value.kind = DbValue::Kind::Text;
      value.bytes = std::string(ColumnBytes(s, column));
      break;
    case SQLITE_BLOB:
      value.kind = DbValue::Kind::Blob;
      value.bytes = std::string(ColumnBytes(s, column));
      break;
    default: break;
  }
  return value;
}

// The columns that older versions of the browser's file may lack are read as NULL; the names
// put into a query are ours, never the file's.
constexpr const char* kTombstoneColumns[] = {"id", "start_time", "end_time", "url", "generation"};
constexpr const char* kMetadataColumns[] = {"key", "value"};

class FactsReader : private GuardedDbReader {
 public:
  FactsReader(sqlite3* db, HistoryDbReading& reading) : GuardedDbReader(db, reading) {}

  // The guards are set before the first query runs. The first status other than Read ends the
  // work, and what was gathered by then is left in facts for ReadHistoryDbFacts to drop.
  HistoryDbStatus Read(HistoryDbFacts& facts, FactsScope scope) {
    GuardTheReading();
    if (scope == FactsScope::Everything) {
      if (HistoryDbStatus status = Items(facts); status != HistoryDbStatus::Read) return status;
      if (HistoryDbStatus status = Visits(facts); status != HistoryDbStatus::Read) return status;
    } else {
      for (const char* table : {"history_items", "history_visits"})
        if (HistoryDbStatus status = CheckColumns(table); status != HistoryDbStatus::Read)
          return status;
    }
    // The indexes 0 to 4 follow the order of kTombstoneColumns, and the fields of LiveTombstone
    // follow it too; change all three together.
    const auto tombstone = [&facts](sqlite3_stmt* s) {
      facts.tombstones.push_back(
          {ValueOf(s, 0), ValueOf(s, 1), ValueOf(s, 2), ValueOf(s, 3), ValueOf(s, 4)});
    };
    if (HistoryDbStatus status = Optional("history_tombstones", kTombstoneColumns, 5, tombstone);
        status != HistoryDbStatus::Read)
      return status;
    if (HistoryDbStatus status =
            Optional("metadata", kMetadataColumns, 2,
                     [&facts](sqlite3_stmt* s) {
                       facts.metadata.push_back({ValueOf(s, 0), ValueOf(s, 1)});
                     });
        status != HistoryDbStatus::Read)
      return status;
    // The sorts below do not look at the cancel flag, so this is the last point where a stop takes
    // effect.
    if (Stopped()) return HistoryDbStatus::Cancelled;
    std::sort(facts.items.begin(), facts.items.end(),
              [](const LiveHistoryItem& a, const LiveHistoryItem& b) { return a.id < b.id; });
    std::sort(facts.visits.begin(), facts.visits.end(),
              [](const LiveHistoryVisit& a, const LiveHistoryVisit& b) { return a.id < b.id; });
    return HistoryDbStatus::Read;
  }

 private:
  HistoryDbStatus Items(HistoryDbFacts& facts) {
    if (HistoryDbStatus status = CheckColumns("history_items"); status != HistoryDbStatus::Read)
      return status;
    StatementHandle statement;
    if (HistoryDbStatus status =
            Prepare("SELECT id, url, visit_count FROM history_items NOT INDEXED", statement);
        status != HistoryDbStatus::Read)
      return status;
    return Each(statement.get(), [&facts](sqlite3_stmt* s) {
      // SQLite lets most columns hold a value of any type, so the type is looked at before the
      // value is read as an integer, which would otherwise turn text into a number.
      if (sqlite3_column_type(s, 0) != SQLITE_INTEGER) return;
      facts.items.push_back({sqlite3_column_int64(s, 0), ValueOf(s, 1), ValueOf(s, 2)});
    });
  }

  HistoryDbStatus Visits(HistoryDbFacts& facts) {
    if (HistoryDbStatus status = CheckColumns("history_visits"); status != HistoryDbStatus::Read)
      return status;
    StatementHandle statement;
    if (HistoryDbStatus status =
            Prepare("SELECT id, history_item, visit_time, title FROM history_visits NOT INDEXED",
                    statement);
        status != HistoryDbStatus::Read)
      return status;
    return Each(statement.get(), [&facts](sqlite3_stmt* s) {
      if (sqlite3_column_type(s, 0) != SQLITE_INTEGER ||
          sqlite3_column_type(s, 1) != SQLITE_INTEGER)
        return;
      facts.visits.push_back(
          {sqlite3_column_int64(s, 0), sqlite3_column_int64(s, 1), ValueOf(s, 2), ValueOf(s, 3)});
    });
  }

  // A table that the file's version may not have: none is no failure.
  template <typename Row>
  HistoryDbStatus Optional(const char* table, const char* const* columns, int count, Row row) {
    // Room for eight flags, so count may be at most 8; the calls here pass 5 and 2.
    bool there[8] = {};
    const HistoryDbStatus checked = CheckColumns(table, columns, count, there);
    if (checked == HistoryDbStatus::NotHistory) return HistoryDbStatus::Read;
    if (checked != HistoryDbStatus::Read) return checked;
    std::string sql = "SELECT ";
    for (int c = 0; c < count; ++c) {
      if (c) sql += ", ";
      // A missing column keeps its place as NULL, so the row function's indexes hold. A tombstone
      // table without generation is read by "SELECT id, start_time, end_time, url, NULL FROM
      // history_tombstones NOT INDEXED".
      sql += there[c] ? columns[c] : "NULL";
    }
    sql += " FROM ";
    sql += table;
    sql += " NOT INDEXED";
    StatementHandle statement;
    if (HistoryDbStatus status = Prepare(sql.c_str(), statement); status != HistoryDbStatus::Read)
      return status;
    return Each(statement.get(), row);
  }
};

template <typename Row>
const Row* FindById(const std::vector<Row>& rows, int64_t id) {
  // Needs rows sorted by id. lower_bound gives the first row whose id is not less than the one
  // sought: among ids 3, 7, 9, a search for 5 lands on 7 and so returns null. The pointer holds
  // only until the vector changes.
  const auto at = std::lower_bound(rows.begin(), rows.end(), id,
                                   [](const Row& row, int64_t key) { return row.id < key; });
  return at != rows.end() && at->id == id ? &*at : nullptr;
}

}  // namespace

const LiveHistoryItem* HistoryDbFacts::Item(int64_t id) const { return FindById(items, id); }
const LiveHistoryVisit* HistoryDbFacts::Visit(int64_t id) const { return FindById(visits, id); }

// The facts are emptied at the start and again on failure, so the caller gets all of them or none,
// and nothing from an earlier call remains.
HistoryDbStatus ReadHistoryDbFacts(const std::string& path, HistoryDbFacts& facts,
                                   HistoryDbReading* reading, FactsScope scope) {
  facts = HistoryDbFacts();
  DbHandle db;
  if (HistoryDbStatus status = OpenDatabaseCopy(path, db); status != HistoryDbStatus::Read)
    return status;
  // Stands in when the caller passes no reading: it has no cancel flag, and its count of steps is
  // dropped.
  HistoryDbReading local;
  const HistoryDbStatus status =
      FactsReader(db.get(), reading ? *reading : local).Read(facts, scope);
  if (status != HistoryDbStatus::Read) facts = HistoryDbFacts();
  return status;
}
