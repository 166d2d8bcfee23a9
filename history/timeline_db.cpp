// The timeline of a History.db. The first pass scans each table front to back and keeps, per
// entry in the timeline, its moment and its rowid (16 bytes); the second looks each entry up by
// its rowid in the order of the moments, with its site and the visits it was redirected from
// and to, and hands it on. Lookups by rowid are the one access the engine cannot be steered
// from, whatever the file says of itself.
#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/iso_time.h"
#include "history/guarded_db.h"
#include "history/timeline.h"
#include "history/visit_query.h"

namespace {

constexpr const char* kRowid = "rowid";

constexpr const char kItemIdsQuery[] = "SELECT rowid, id FROM history_items NOT INDEXED";
constexpr const char kVisitCountQuery[] = "SELECT count(*) FROM history_visits NOT INDEXED";
constexpr const char kVisitIdsQuery[] = "SELECT rowid, id FROM history_visits NOT INDEXED";
constexpr const char kItemRowQuery[] =
    "SELECT id, url, visit_count FROM history_items WHERE rowid = ?1";
constexpr const char kOtherVisitQuery[] =
    "SELECT id, history_item FROM history_visits WHERE rowid = ?1";
constexpr const char kTitleQuery[] = "SELECT title FROM history_visits WHERE rowid = ?1";

// A moment and what it belongs to: a visit's rowid or a site's place among the sites. Packed:
// the moments are the one thing kept per visit, and keys below 2^32 (every rowid of the
// browser's files) take 12 bytes a moment instead of 16.
#pragma pack(push, 4)
template <typename Key>
struct KeyedMoment {
  VisitTime time;
  Key key;
  bool operator<(const KeyedMoment& other) const {
    return time != other.time ? time < other.time : key < other.key;
  }
};
#pragma pack(pop)
static_assert(sizeof(KeyedMoment<uint32_t>) == 12, "a moment of a small key takes 12 bytes");

// The moments in order of time, then of key.
class Moments {
 public:
  // Room for `count` moments, made at once: a vector that grew would hold its old and its new
  // room together.
  void Reserve(size_t count) { m_small.reserve(count); }
  void Add(VisitTime time, int64_t key) {
    if (m_small.capacity() > 0 || m_large.empty()) {
      if (key >= 0 && key <= static_cast<int64_t>(UINT32_MAX)) {
        m_small.push_back({time, static_cast<uint32_t>(key)});
        return;
      }
      // A key too large for the small form: every moment takes the large one from here on.
      m_large.reserve(m_small.size() + 1);
      for (const auto& moment : m_small) m_large.push_back({moment.time, moment.key});
      std::vector<KeyedMoment<uint32_t>>().swap(m_small);
    }
    m_large.push_back({time, key});
  }
  void Sort() {
    std::sort(m_small.begin(), m_small.end());
    std::sort(m_large.begin(), m_large.end());
  }
  // Calls take(time, key) for each moment in order, until it gives false; false then.
  template <typename Take>
  bool Each(Take take) const {
    for (const auto& moment : m_small)
      if (!take(moment.time, static_cast<int64_t>(moment.key))) return false;
    for (const auto& moment : m_large)
      if (!take(moment.time, moment.key)) return false;
    return true;
  }

 private:
  std::vector<KeyedMoment<uint32_t>> m_small;
  std::vector<KeyedMoment<int64_t>> m_large;
};

// A value as the Visits view reads it: an integer, or none.
bool IsInteger(sqlite3_stmt* s, int column, int64_t value) {
  return sqlite3_column_type(s, column) == SQLITE_INTEGER &&
         sqlite3_column_int64(s, column) == value;
}

TimelineText TextOf(sqlite3_stmt* s, int column) {
  if (sqlite3_column_type(s, column) != SQLITE_TEXT) return {};
  return {ColumnBytes(s, column), true};
}

TimelineNumber IntegerOf(sqlite3_stmt* s, int column) {
  if (sqlite3_column_type(s, column) != SQLITE_INTEGER) return {};
  return {sqlite3_column_int64(s, column), true};
}

// A visit's time as a moment: a number of seconds since 2001, as the Visits view reads it.
bool MomentOf(sqlite3_stmt* s, int column, VisitTime& time) {
  const int type = sqlite3_column_type(s, column);
  if (type != SQLITE_FLOAT && type != SQLITE_INTEGER) return false;
  return MacAbsoluteToMicros(sqlite3_column_double(s, column), time);
}

// A rowid, found by an id: the same number where the id is the table's INTEGER PRIMARY KEY, as
// in the browser's files; otherwise through the (id, rowid) pairs, sorted by id.
class RowsById {
 public:
  // Pairs in the table's order; the first of equal ids stands, as it does in the table.
  void Add(int64_t id, int64_t rowid) {
    m_same = m_same && id == rowid;
    m_rows.emplace_back(id, rowid);
  }
  void Done() {
    std::stable_sort(m_rows.begin(), m_rows.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    m_rows.erase(std::unique(m_rows.begin(), m_rows.end(),
                             [](const auto& a, const auto& b) { return a.first == b.first; }),
                 m_rows.end());
  }
  bool Find(int64_t id, int64_t& rowid) const {
    if (m_same) {
      rowid = id;
      return true;
    }
    const size_t at = Place(id);
    if (at == kNowhere) return false;
    rowid = m_rows[at].second;
    return true;
  }
  // The place of an id among the sorted pairs (only while they are kept).
  static constexpr size_t kNowhere = SIZE_MAX;
  size_t Place(int64_t id) const {
    const auto it = std::lower_bound(m_rows.begin(), m_rows.end(), id,
                                     [](const auto& row, int64_t key) { return row.first < key; });
    return it != m_rows.end() && it->first == id ? static_cast<size_t>(it - m_rows.begin())
                                                 : kNowhere;
  }
  const std::vector<std::pair<int64_t, int64_t>>& Rows() const { return m_rows; }

 private:
  bool m_same = true;
  std::vector<std::pair<int64_t, int64_t>> m_rows;
};

class TimelineDbReader : private GuardedDbReader {
 public:
  TimelineDbReader(sqlite3* db, TimelineReading& reading, const TimelineRange& range,
                   TimelineSink& sink)
      : GuardedDbReader(db, reading), m_timeline(reading), m_range(range), m_sink(sink) {}

  HistoryDbStatus Read(bool visits) {
    GuardTheReading();
    bool shadowed = false;
    HistoryDbStatus status = CheckColumns("history_items", &kRowid, 1, &shadowed);
    if (status == HistoryDbStatus::Read)
      status = CheckColumns("history_visits", &kRowid, 1, &shadowed);
    if (status == HistoryDbStatus::Read)
      status = CheckColumns("history_visits", kVisitColumns, kVisitQueryColumns, m_columnThere);
    // A column of that name would stand for the rowid in every query here: none of the
    // browser's tables has one.
    if (shadowed) return HistoryDbStatus::NotHistory;
    if (status == HistoryDbStatus::Read) status = Prepare(kItemRowQuery, m_itemRow);
    if (status == HistoryDbStatus::Read) status = ReadItemIds(!visits);
    if (status == HistoryDbStatus::Read) status = visits ? ReadVisitMoments() : ReadSiteMoments();
    if (status != HistoryDbStatus::Read) return status;
    // The engine looks for a stop only every so many steps, which a small file never takes.
    if (Stopped()) return HistoryDbStatus::Cancelled;
    m_moments.Sort();
    if (!m_sink.Begin(visits ? TimelineKind::kDatabaseVisit : TimelineKind::kDatabaseSite))
      return Stop();
    status = visits ? HandOnVisits() : HandOnSites();
    if (status == HistoryDbStatus::Read && Stopped()) return HistoryDbStatus::Cancelled;
    return status;
  }

 private:
  HistoryDbStatus Stop() {
    m_timeline.stopped = true;
    return HistoryDbStatus::Cancelled;
  }

  // The sites' ids, kept (`keep`) or only looked at: where each is its rowid, the visits'
  // sites are found without them.
  HistoryDbStatus ReadItemIds(bool keep) {
    StatementHandle statement;
    if (HistoryDbStatus status = Prepare(kItemIdsQuery, statement); status != HistoryDbStatus::Read)
      return status;
    bool same = true;
    HistoryDbStatus status = Each(statement.get(), [&](sqlite3_stmt* s) {
      // Not the browser's kind of id: no visit can name it.
      if (sqlite3_column_type(s, 1) != SQLITE_INTEGER) return;
      same = same && sqlite3_column_int64(s, 1) == sqlite3_column_int64(s, 0);
      if (keep) m_items.Add(sqlite3_column_int64(s, 1), sqlite3_column_int64(s, 0));
    });
    if (status == HistoryDbStatus::Read && !keep && !same) {
      sqlite3_reset(statement.get());
      status = Each(statement.get(), [this](sqlite3_stmt* s) {
        if (sqlite3_column_type(s, 1) == SQLITE_INTEGER)
          m_items.Add(sqlite3_column_int64(s, 1), sqlite3_column_int64(s, 0));
      });
    }
    m_items.Done();
    return status;
  }

  // Looks a row up by its rowid: true with the row, false without one (or on a failure, which
  // m_failure then holds).
  bool LookUp(const StatementHandle& statement, int64_t rowid) {
    sqlite3_stmt* s = statement.get();
    sqlite3_reset(s);
    sqlite3_bind_int64(s, 1, rowid);
    const int step = sqlite3_step(s);
    if (step == SQLITE_ROW) return true;
    if (step != SQLITE_DONE && m_failure == HistoryDbStatus::Read)
      m_failure = StatusOfFailure(false);
    return false;
  }

  // The site of the id, looked up in m_itemRow.
  bool LookUpItem(int64_t id) {
    int64_t rowid;
    return m_items.Find(id, rowid) && LookUp(m_itemRow, rowid) && IsInteger(m_itemRow.get(), 0, id);
  }

  // ---- Visits ----

  HistoryDbStatus ReadVisitMoments() {
    StatementHandle statement;
    HistoryDbStatus status = Prepare(kVisitCountQuery, statement);
    if (status != HistoryDbStatus::Read) return status;
    int64_t count = 0;
    status =
        Each(statement.get(), [&count](sqlite3_stmt* s) { count = sqlite3_column_int64(s, 0); });
    if (status != HistoryDbStatus::Read) return status;
    // Made at its full size at once: a vector that grew would hold its old and new room together.
    m_moments.Reserve(static_cast<size_t>(std::max<int64_t>(count, 0)));
    if ((status = Prepare("SELECT rowid, id, history_item, visit_time FROM history_visits "
                          "NOT INDEXED",
                          statement)) != HistoryDbStatus::Read)
      return status;
    bool ids_are_rowids = true;
    status = Each(statement.get(), [&](sqlite3_stmt* s) {
      // The Visits view shows only visits with an integer id, of a site in the file.
      if (sqlite3_column_type(s, 1) != SQLITE_INTEGER ||
          sqlite3_column_type(s, 2) != SQLITE_INTEGER)
        return;
      const int64_t rowid = sqlite3_column_int64(s, 0);
      ids_are_rowids = ids_are_rowids && sqlite3_column_int64(s, 1) == rowid;
      VisitTime time;
      if (!MomentOf(s, 3, time)) {
        if (LookUpItem(sqlite3_column_int64(s, 2))) ++m_timeline.without_time;
        return;
      }
      if (m_range.Holds(time)) m_moments.Add(time, rowid);
    });
    if (status == HistoryDbStatus::Read) status = m_failure;
    if (status != HistoryDbStatus::Read || ids_are_rowids) return status;
    // A file not of the browser's making: the visits' ids are found through a list of their own.
    m_visitsById = std::make_unique<RowsById>();
    if ((status = Prepare(kVisitIdsQuery, statement)) != HistoryDbStatus::Read) return status;
    status = Each(statement.get(), [this](sqlite3_stmt* s) {
      if (sqlite3_column_type(s, 1) == SQLITE_INTEGER)
        m_visitsById->Add(sqlite3_column_int64(s, 1), sqlite3_column_int64(s, 0));
    });
    m_visitsById->Done();
    return status;
  }

  std::string VisitRowQuery() const {
    return VisitColumnsSelect(m_columnThere) + " FROM history_visits WHERE rowid = ?1";
  }

  // The URL of the site of the visit `id` into `url`; false when there is none (no such visit,
  // no such site, or a URL that is not text).
  bool UrlOfVisit(sqlite3_stmt* visit, int column, std::string& url) {
    if (sqlite3_column_type(visit, column) != SQLITE_INTEGER) return false;
    const int64_t id = sqlite3_column_int64(visit, column);
    int64_t rowid = id;
    if (m_visitsById && !m_visitsById->Find(id, rowid)) return false;
    if (!LookUp(m_otherVisit, rowid) || !IsInteger(m_otherVisit.get(), 0, id) ||
        sqlite3_column_type(m_otherVisit.get(), 1) != SQLITE_INTEGER)
      return false;
    int64_t item_rowid;
    const int64_t item = sqlite3_column_int64(m_otherVisit.get(), 1);
    if (!m_items.Find(item, item_rowid) || !LookUp(m_otherItem, item_rowid) ||
        !IsInteger(m_otherItem.get(), 0, item) ||
        sqlite3_column_type(m_otherItem.get(), 1) != SQLITE_TEXT)
      return false;
    url.assign(ColumnBytes(m_otherItem.get(), 1));
    return true;
  }

  HistoryDbStatus HandOnVisits() {
    StatementHandle visit_row;
    const std::string sql = VisitRowQuery();
    HistoryDbStatus status = Prepare(sql.c_str(), visit_row);
    if (status == HistoryDbStatus::Read) status = Prepare(kOtherVisitQuery, m_otherVisit);
    if (status == HistoryDbStatus::Read) status = Prepare(kItemRowQuery, m_otherItem);
    if (status != HistoryDbStatus::Read) return status;
    sqlite3_stmt* v = visit_row.get();
    sqlite3_stmt* item = m_itemRow.get();
    std::string source_url, destination_url;
    TimelineEntry entry;
    entry.kind = TimelineKind::kDatabaseVisit;
    bool stopped = false;
    m_moments.Each([&](VisitTime time, int64_t rowid) {
      // A lookup that finds nothing goes on; one that fails ends the reading.
      if (!LookUp(visit_row, rowid) || sqlite3_column_type(v, kVisitItem) != SQLITE_INTEGER)
        return m_failure == HistoryDbStatus::Read;
      entry.item_id = sqlite3_column_int64(v, kVisitItem);
      if (!LookUpItem(entry.item_id)) return m_failure == HistoryDbStatus::Read;
      entry.url = TextOf(item, 1);
      entry.title = TextOf(v, kVisitTitle);
      if (!m_sink.Wants(entry.url, entry.title)) return true;
      entry.time = time;
      entry.visit_id = sqlite3_column_int64(v, kVisitId);
      entry.visit_count = IntegerOf(item, 2);
      entry.load_successful = !IsInteger(v, kLoadSuccessful, 0);
      entry.http_non_get = IsInteger(v, kHttpNonGet, 1);
      entry.synthesized = IsInteger(v, kSynthesized, 1);
      entry.origin = IntegerOf(v, kOrigin);
      entry.redirect_source_url = {};
      entry.redirect_destination_url = {};
      if (UrlOfVisit(v, kRedirectSource, source_url))
        entry.redirect_source_url = {source_url, true};
      if (UrlOfVisit(v, kRedirectDestination, destination_url))
        entry.redirect_destination_url = {destination_url, true};
      if (m_failure != HistoryDbStatus::Read) return false;
      stopped = !m_sink.Add(entry);
      return !stopped;
    });
    for (sqlite3_stmt* s : {v, m_otherVisit.get(), m_otherItem.get(), item}) CountSteps(s);
    return stopped ? Stop() : m_failure;
  }

  // ---- Sites ----

  // What the Websites view takes of a site's visits: the latest visit's time, and the visit whose
  // title it shows (the latest one with a title; of those at one time, the higher id).
  struct Site {
    double latest = std::nan("");
    double title_time = 0;
    int64_t title_visit = 0, title_rowid = 0;
    int8_t title_rank = -1;  // of the title's time: -1 no title, 0 none, 1 a number, 2 other
  };

  HistoryDbStatus ReadSiteMoments() {
    m_sites.resize(m_items.Rows().size());
    StatementHandle statement;
    HistoryDbStatus status =
        Prepare("SELECT rowid, id, history_item, visit_time, title FROM history_visits NOT INDEXED",
                statement);
    if (status != HistoryDbStatus::Read) return status;
    status = Each(statement.get(), [this](sqlite3_stmt* s) {
      if (sqlite3_column_type(s, 2) != SQLITE_INTEGER) return;
      const size_t at = m_items.Place(sqlite3_column_int64(s, 2));
      if (at == RowsById::kNowhere) return;
      Site& site = m_sites[at];
      const int type = sqlite3_column_type(s, 3);
      const bool number = type == SQLITE_INTEGER || type == SQLITE_FLOAT;
      const double time = number ? sqlite3_column_double(s, 3) : 0;
      if (number && (std::isnan(site.latest) || time > site.latest)) site.latest = time;
      if (sqlite3_column_type(s, 4) != SQLITE_TEXT || sqlite3_column_bytes(s, 4) == 0) return;
      const int8_t rank = static_cast<int8_t>(type == SQLITE_NULL ? 0 : number ? 1 : 2);
      const int64_t visit =
          sqlite3_column_type(s, 1) == SQLITE_INTEGER ? sqlite3_column_int64(s, 1) : INT64_MIN;
      const bool later = rank != site.title_rank                ? rank > site.title_rank
                         : rank == 1 && time != site.title_time ? time > site.title_time
                                                                : visit > site.title_visit;
      if (site.title_rank < 0 || later) {
        site.title_rank = rank;
        site.title_time = time;
        site.title_visit = visit;
        site.title_rowid = sqlite3_column_int64(s, 0);
      }
    });
    if (status != HistoryDbStatus::Read) return status;
    for (size_t at = 0; at < m_sites.size(); ++at) {
      VisitTime time;
      if (std::isnan(m_sites[at].latest) || !MacAbsoluteToMicros(m_sites[at].latest, time))
        ++m_timeline.without_time;
      else if (m_range.Holds(time)) m_moments.Add(time, static_cast<int64_t>(at));
    }
    return HistoryDbStatus::Read;
  }

  HistoryDbStatus HandOnSites() {
    StatementHandle title_row;
    if (HistoryDbStatus status = Prepare(kTitleQuery, title_row); status != HistoryDbStatus::Read)
      return status;
    sqlite3_stmt* item = m_itemRow.get();
    TimelineEntry entry;
    entry.kind = TimelineKind::kDatabaseSite;
    bool stopped = false;
    m_moments.Each([&](VisitTime time, int64_t at) {
      const auto& [id, rowid] = m_items.Rows()[static_cast<size_t>(at)];
      const Site& site = m_sites[static_cast<size_t>(at)];
      if (!LookUp(m_itemRow, rowid)) return m_failure == HistoryDbStatus::Read;
      entry.title = {};
      if (site.title_rank >= 0 && LookUp(title_row, site.title_rowid))
        entry.title = TextOf(title_row.get(), 0);
      if (m_failure != HistoryDbStatus::Read) return false;
      entry.url = TextOf(item, 1);
      if (!m_sink.Wants(entry.url, entry.title)) return true;
      entry.time = time;
      entry.item_id = id;
      entry.visit_count = IntegerOf(item, 2);
      stopped = !m_sink.Add(entry);
      return !stopped;
    });
    for (sqlite3_stmt* s : {title_row.get(), item}) CountSteps(s);
    return stopped ? Stop() : m_failure;
  }

  TimelineReading& m_timeline;
  const TimelineRange& m_range;
  TimelineSink& m_sink;
  bool m_columnThere[kVisitQueryColumns] = {};
  RowsById m_items;
  std::unique_ptr<RowsById> m_visitsById;  // only for a file whose visit ids are not rowids
  Moments m_moments;
  std::vector<Site> m_sites;
  StatementHandle m_itemRow, m_otherVisit, m_otherItem;
  HistoryDbStatus m_failure = HistoryDbStatus::Read;  // of a lookup
};

}  // namespace

HistoryDbStatus ReadDatabaseTimeline(const std::string& path, bool visits,
                                     const TimelineRange& range, TimelineSink& sink,
                                     TimelineReading& reading) {
  DbHandle db;
  if (HistoryDbStatus status = OpenDatabaseCopy(path, db); status != HistoryDbStatus::Read)
    return status;
  return TimelineDbReader(db.get(), reading, range, sink).Read(visits);
}
