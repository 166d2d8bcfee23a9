#include "history/history_db.h"

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/iso_time.h"
#include "core/text.h"
#include "history/cell_value.h"
#include "history/guarded_db.h"
#include "history/visit_cells.h"
#include "history/visit_date.h"
#include "history/visit_query.h"

namespace {

// Each table is read whole, front to back, without its indexes, and the rows are joined here.
// A query that left the joining to the engine would be planned by what the file says of its
// own tables (its statistics), which a file can make up to have the engine work for hours.
constexpr const char kItemsQuery[] = "SELECT id, url, visit_count FROM history_items NOT INDEXED";
constexpr const char* kHistoryTables[] = {"history_items", "history_visits"};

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

// Where each item lies, by its id: open addressing in one block, so that a million sites leave
// no million small blocks behind in the heap once the rows are handed on.
class ItemPlaces {
 public:
  // Keeps the first place an id is given.
  void Add(int64_t id, uint32_t place) {
    if ((m_count + 1) * 2 > m_slots.size()) Grow();
    Slot& slot = m_slots[IndexOf(id)];
    if (slot.place != kNone) return;
    slot = {id, place};
    ++m_count;
  }
  const uint32_t* Find(int64_t id) const {
    if (m_slots.empty()) return nullptr;
    const Slot& slot = m_slots[IndexOf(id)];
    return slot.place != kNone ? &slot.place : nullptr;
  }

 private:
  static constexpr uint32_t kNone = UINT32_MAX;
  struct Slot {
    int64_t id = 0;
    uint32_t place = kNone;
  };
  // The slot that holds the id, or the free one where it would go.
  size_t IndexOf(int64_t id) const {
    const size_t mask = m_slots.size() - 1;
    size_t i =
        static_cast<size_t>((static_cast<uint64_t>(id) * 0x9E3779B97F4A7C15ULL) >> 20) & mask;
    while (m_slots[i].place != kNone && m_slots[i].id != id) i = (i + 1) & mask;
    return i;
  }
  void Grow() {
    std::vector<Slot> old(std::max<size_t>(m_slots.size() * 2, 1024));
    old.swap(m_slots);
    for (const Slot& slot : old)
      if (slot.place != kNone) m_slots[IndexOf(slot.id)] = slot;
  }
  std::vector<Slot> m_slots;
  size_t m_count = 0;
};

// Reads the rows of the two tables and joins them.
class HistoryDbReader : private GuardedDbReader {
 public:
  HistoryDbReader(sqlite3* db, HistoryDbReading& reading) : GuardedDbReader(db, reading) {}

  HistoryDbStatus Read(HistoryRowSink& sink) {
    GuardTheReading();
    m_bVisits = sink.WantsVisits();
    for (const char* table : kHistoryTables) {
      const bool visits = std::string_view(table) == "history_visits";
      if (HistoryDbStatus status =
              visits ? CheckColumns(table, kVisitColumns, kVisitQueryColumns, m_visitColumnThere)
                     : CheckColumns(table);
          status != HistoryDbStatus::Read)
        return status;
    }
    if (HistoryDbStatus status = ReadItems(); status != HistoryDbStatus::Read) return status;
    if (HistoryDbStatus status = ReadVisits(); status != HistoryDbStatus::Read) return status;
    // The engine looks for a stop only every so many steps, which a small file never takes.
    if (Stopped()) return HistoryDbStatus::Cancelled;
    HandOn(sink);
    return HistoryDbStatus::Read;
  }

 private:
  // A text of the items' or visits' kept in m_texts.
  struct TextRef {
    size_t at = 0;
    size_t size = 0;
  };
  std::string_view View(TextRef text) const { return {m_texts.data() + text.at, text.size}; }
  TextRef Keep(std::string_view text) {
    const TextRef kept{m_texts.size(), text.size()};
    m_texts += text;
    return kept;
  }

  struct Item {
    OrderKey id;
    TextRef url, title;
    std::string visits;
    OrderKey latest;                   // the latest visit's time
    OrderKey title_time, title_visit;  // the visit whose title the row shows
    bool titled = false;
  };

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
      case 0: return 0;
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
        m_itemAt.Add(item.id.i, static_cast<uint32_t>(m_items.size()));
      } else {
        // Not the browser's kind of id: no visit can name it, but the site is listed.
        item.id = KeyOf(s, 0);
      }
      // Text is text and a count is an integer, whatever the file's author stored there: any
      // other kind of value leaves its cell empty, so no bytes that are not the history's text
      // (markup in a count, a blob's raw bytes) reach a cell.
      if (sqlite3_column_type(s, 1) == SQLITE_TEXT)
        item.url = Keep(XmlCellValue(ColumnBytes(s, 1)));
      if (sqlite3_column_type(s, 2) == SQLITE_INTEGER)
        item.visits = std::to_string(sqlite3_column_int64(s, 2));
      m_items.push_back(std::move(item));
    });
  }

  std::string VisitsQuery() const {
    return VisitColumnsSelect(m_visitColumnThere) + " FROM history_visits NOT INDEXED";
  }

  HistoryDbStatus ReadVisits() {
    StatementHandle statement;
    const std::string sql = VisitsQuery();
    if (HistoryDbStatus status = Prepare(sql.c_str(), statement); status != HistoryDbStatus::Read)
      return status;
    return Each(statement.get(), [this](sqlite3_stmt* s) {
      if (sqlite3_column_type(s, 1) != SQLITE_INTEGER) return;
      const uint32_t* found = m_itemAt.Find(sqlite3_column_int64(s, 1));
      if (!found) return;
      Item& item = m_items[*found];
      // A visit kept keeps its title, which its item's row may then show too.
      const TextRef* kept_title = m_bVisits ? KeepVisit(s, *found) : nullptr;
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
        item.title = kept_title ? *kept_title : Keep(XmlCellValue(ColumnBytes(s, 3)));
      }
    });
  }

  // A visit as the Visits view shows it, kept small until the rows are made: its own title
  // (when it has one) among the texts, the other visits it names by their ids.
  struct Visit {
    int64_t id;
    int64_t redirect_source, redirect_destination, origin;  // kNone when there is none
    double time;                                            // NaN when there is none
    TextRef title;
    uint32_t item;
    uint8_t flags;
  };
  static constexpr int64_t kNone = INT64_MIN;
  enum VisitFlag : uint8_t { kFailed = 1, kPost = 2, kMadeUp = 4 };

  static int64_t IntegerOrNone(sqlite3_stmt* s, int column) {
    return sqlite3_column_type(s, column) == SQLITE_INTEGER ? sqlite3_column_int64(s, column)
                                                            : kNone;
  }
  static bool IsInteger(sqlite3_stmt* s, int column, int64_t value) {
    return sqlite3_column_type(s, column) == SQLITE_INTEGER &&
           sqlite3_column_int64(s, column) == value;
  }

  // Keeps the visit, unless it has no id; gives where its title was kept, if it has one.
  const TextRef* KeepVisit(sqlite3_stmt* s, uint32_t item) {
    if (sqlite3_column_type(s, kVisitId) != SQLITE_INTEGER) return nullptr;
    Visit visit;
    visit.id = sqlite3_column_int64(s, kVisitId);
    visit.item = item;
    const int time_type = sqlite3_column_type(s, kVisitTime);
    visit.time = time_type == SQLITE_FLOAT || time_type == SQLITE_INTEGER
                     ? sqlite3_column_double(s, kVisitTime)
                     : std::nan("");
    const bool titled = sqlite3_column_type(s, kVisitTitle) == SQLITE_TEXT;
    if (titled) visit.title = Keep(XmlCellValue(ColumnBytes(s, kVisitTitle)));
    visit.flags = (IsInteger(s, kLoadSuccessful, 0) ? kFailed : 0) |
                  (IsInteger(s, kHttpNonGet, 1) ? kPost : 0) |
                  (IsInteger(s, kSynthesized, 1) ? kMadeUp : 0);
    visit.redirect_source = IntegerOrNone(s, kRedirectSource);
    visit.redirect_destination = IntegerOrNone(s, kRedirectDestination);
    visit.origin = IntegerOrNone(s, kOrigin);
    m_visits.push_back(visit);
    return titled ? &m_visits.back().title : nullptr;
  }

  // The URL cell of the visit `id`, or none.
  std::string_view UrlOfVisit(int64_t id) const {
    if (id == kNone) return {};
    const auto at = std::lower_bound(
        m_visitIds.begin(), m_visitIds.end(), id,
        [](const std::pair<int64_t, uint32_t>& v, int64_t key) { return v.first < key; });
    if (at == m_visitIds.end() || at->first != id) return {};
    return View(m_items[at->second].url);
  }

  // Every visit kept, newest first (of visits at one time, the later one first; visits without
  // a time last), as rows of the Visits view.
  void HandOnVisits(HistoryRowSink& sink, VisitDateFormatter& dates) {
    m_visitIds.reserve(m_visits.size());
    for (const Visit& visit : m_visits) m_visitIds.emplace_back(visit.id, visit.item);
    std::sort(m_visitIds.begin(), m_visitIds.end());
    std::vector<uint32_t> order(m_visits.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<uint32_t>(i);
    std::sort(order.begin(), order.end(), [this](uint32_t a, uint32_t b) {
      const Visit& x = m_visits[a];
      const Visit& y = m_visits[b];
      const bool x_timed = !std::isnan(x.time), y_timed = !std::isnan(y.time);
      if (x_timed != y_timed) return x_timed;
      if (x_timed && x.time != y.time) return x.time > y.time;
      return x.id > y.id;
    });
    for (uint32_t at : order) {
      const Visit& visit = m_visits[at];
      const Item& item = m_items[visit.item];
      TimeCells time;
      FormatTimeCells(visit.time, dates, time);
      const std::string origin = visit.origin != kNone ? OriginCell(visit.origin) : std::string();
      const std::string_view own_title = View(visit.title);
      const std::string_view cells[kVisitTextColumns] = {
          time.Local(),
          View(item.url),
          own_title.empty() ? View(item.title) : own_title,
          visit.flags & kFailed ? kYesCell : std::string_view(),
          visit.flags & kPost ? kYesCell : std::string_view(),
          visit.flags & kMadeUp ? kYesCell : std::string_view(),
          UrlOfVisit(visit.redirect_source),
          UrlOfVisit(visit.redirect_destination),
          origin,
          item.visits,
      };
      sink.AddVisitRow(cells, time.Utc(), time.time);
    }
  }

  // The latest visit's time, cut toward zero to whole seconds. A time stored as text is read as
  // a plist's date text is.
  static std::string DateCell(const OrderKey& time, VisitDateFormatter& dates) {
    switch (time.type) {
      case SQLITE_INTEGER: return dates.FormatSeconds(time.i);
      case SQLITE_FLOAT:
        // Beyond this the date is out of every platform's range anyway; the cast would overflow.
        if (!(time.r > -9.0e18 && time.r < 9.0e18)) return {};
        return dates.FormatSeconds(static_cast<int64_t>(time.r));
      case SQLITE_TEXT: return dates.Format(*time.bytes);
      default: return {};
    }
  }

  // The moment of the latest visit, and its date in UTC, as the date cell cuts it.
  static void UtcOf(const OrderKey& time, std::string& utc, VisitTime& moment) {
    int64_t seconds = 0;
    switch (time.type) {
      case SQLITE_INTEGER:
        seconds = time.i;
        if (!MacAbsoluteToMicros(static_cast<double>(time.i), moment)) moment = kNoVisitTime;
        break;
      case SQLITE_FLOAT:
        if (!(time.r > -9.0e18 && time.r < 9.0e18)) return;
        seconds = static_cast<int64_t>(time.r);
        if (!MacAbsoluteToMicros(time.r, moment)) moment = kNoVisitTime;
        break;
      case SQLITE_TEXT:
        seconds = ParseLeadingInt64(*time.bytes);
        if (!MacAbsoluteTextToMicros(*time.bytes, moment)) moment = kNoVisitTime;
        break;
      default: return;
    }
    utc = FormatUtcVisitedSeconds(seconds);
  }

  // The sites in the order of their latest visits, newest first, those never visited last;
  // ties in the order of the items' ids. Then the visits, when the sink takes them.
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
      std::string utc;
      VisitTime moment = kNoVisitTime;
      UtcOf(item.latest, utc, moment);
      sink.AddDatedRow(View(item.url), View(item.title), item.visits, DateCell(item.latest, dates),
                       utc, moment);
      // What the visits still need of the item: its URL and its title.
      if (!m_bVisits) item = Item();
    }
    if (m_bVisits) HandOnVisits(sink, dates);
  }

  std::vector<Item> m_items;
  ItemPlaces m_itemAt;
  bool m_bVisits = false;  // the sink takes visits: they are kept
  bool m_visitColumnThere[kVisitQueryColumns] = {};
  std::vector<Visit> m_visits;
  std::string m_texts;  // the items' URLs and titles, and the visits' titles
  std::vector<std::pair<int64_t, uint32_t>> m_visitIds;  // sorted, to find a visit's item
};

HistoryDbStatus ReadRows(sqlite3* db, HistoryRowSink& sink, HistoryDbReading* reading) {
  HistoryDbReading local;
  return HistoryDbReader(db, reading ? *reading : local).Read(sink);
}

}  // namespace

HistoryDbStatus ReadHistoryDb(const std::string& path, HistoryRowSink& sink,
                              HistoryDbReading* reading) {
  DbHandle db;
  if (HistoryDbStatus status = OpenDatabaseCopy(path, db); status != HistoryDbStatus::Read)
    return status;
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
