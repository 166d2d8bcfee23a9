/*
 * Joins what the carver found in a history database's bytes with the rows SQLite shows, giving
 * sites, visits, cleared ranges and generation values with titles and URLs filled in from either
 * side. The copy is carved first and the live facts are read after; Joiner then takes both, and
 * its early steps build the lookup tables its later steps read. FeedRecoveredRows turns the result
 * into rows for a sink, and ClearedLine puts one cleared range into words. RecoveringHistoryReader
 * runs the whole sequence around the reading of the live rows.
 */
#include "recovery/safari_history.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "core/iso_time.h"
#include "core/plist_date.h"
#include "core/text.h"
#include "history/cell_value.h"
#include "history/scanner.h"
#include "history/visit_cells.h"
#include "history/visit_date.h"
#include "recovery/byte_source.h"

namespace {

constexpr const char* kItems = "history_items";
constexpr const char* kVisits = "history_visits";
constexpr const char* kTombstones = "history_tombstones";
constexpr const char* kMetadata = "metadata";

// A carved record's columns by name, as its table's schema lays them out.
class Columns {
 public:
  // Keeps a pointer into carved.tables, so the carve result must outlive this object. Names are
  // compared without case, as SQLite compares them.
  Columns(const CarveResult& carved, const char* table) {
    for (const TableSchema& t : carved.tables)
      if (CompareNoCase(t.name, table) == 0) m_table = &t;
  }
  bool Known() const { return m_table != nullptr; }
  // The value of `column` in `record`, or Unknown when the table has no such column.
  const Value& Of(const RecoveredRecord& record, const char* column) const {
    // Static because the function returns a reference, which must stay good after the call.
    static const Value unknown = Value::Unknown();
    if (!m_table) return unknown;
    // A record can hold fewer values than its table has columns; the second bound makes the
    // missing ones Unknown instead of reading past the end.
    for (size_t c = 0; c < m_table->columns.size() && c < record.values.size(); ++c)
      if (CompareNoCase(m_table->columns[c].name, column) == 0) return record.values[c];
    return unknown;
  }

 private:
  const TableSchema* m_table = nullptr;
};

// A record whose table is not known belongs to no table here, so it takes no part in the join.
bool Is(const RecoveredRecord& record, const char* table) {
  return record.table && CompareNoCase(*record.table, table) == 0;
}

std::optional<int64_t> IntegerOf(const Value& v) {
  if (v.kind == ValueKind::Integer) return v.integer;
  return std::nullopt;
}

// A time: a REAL, or an INTEGER where the engine stored a whole number so.
std::optional<double> TimeOf(const Value& v) {
  // NaN is dropped because it equals nothing and has no order: it would upset the sorts and the
  // comparisons with live times.
  if (v.kind == ValueKind::Real && !std::isnan(v.real)) return v.real;
  if (v.kind == ValueKind::Integer) return static_cast<double>(v.integer);
  return std::nullopt;
}

std::optional<std::string> TextOf(const Value& v) {
  if (v.kind == ValueKind::Text) return v.bytes;
  return std::nullopt;
}

// No value is not the same as false: FeedRecoveredRows marks a failed load only when the stored
// flag is a known 0.
std::optional<bool> FlagOf(const Value& v) {
  if (v.kind == ValueKind::Integer) return v.integer != 0;
  return std::nullopt;
}

std::optional<int64_t> IntegerOf(const DbValue& v) {
  if (v.kind == DbValue::Kind::Integer) return v.integer;
  return std::nullopt;
}

std::optional<double> TimeOf(const DbValue& v) {
  if (v.kind == DbValue::Kind::Real && !std::isnan(v.real)) return v.real;
  if (v.kind == DbValue::Kind::Integer) return static_cast<double>(v.integer);
  return std::nullopt;
}

std::optional<std::string> TextOf(const DbValue& v) {
  if (v.kind == DbValue::Kind::Text) return v.bytes;
  return std::nullopt;
}

std::string Hex(const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (const char c : bytes) {
    out += kDigits[static_cast<uint8_t>(c) >> 4];
    out += kDigits[static_cast<uint8_t>(c) & 15];
  }
  return out;
}

std::string RealText(double r) {
  char text[40];
  std::snprintf(text, sizeof text, "%.17g", r);
  return text;
}

std::string ValueText(const DbValue& v) {
  switch (v.kind) {
    case DbValue::Kind::Integer: return std::to_string(v.integer);
    case DbValue::Kind::Real: return RealText(v.real);
    case DbValue::Kind::Text: return v.bytes;
    case DbValue::Kind::Blob: return Hex(v.bytes);
    case DbValue::Kind::Null: break;
  }
  return {};
}

// NULL and Unknown both come out empty, so the text alone cannot tell them apart.
std::string ValueText(const Value& v) {
  switch (v.kind) {
    case ValueKind::Integer: return std::to_string(v.integer);
    case ValueKind::Real: return RealText(v.real);
    case ValueKind::Text: return v.bytes;
    case ValueKind::Blob: return Hex(v.bytes);
    case ValueKind::Null:
    case ValueKind::Unknown: break;
  }
  return {};
}

std::string PlaceText(const RecoveredRecord& record) {
  const std::string place = DescribePlace(record.place);
  return record.status == RecordStatus::Superseded ? "older version, " + place : place;
}

// The latest titled visit of each site, as the live reader picks it: the latest time, then the
// higher visit id.
struct TitlePick {
  double time = 0;
  int64_t visit = INT64_MIN;
  std::string title;
};

void OfferTitle(std::unordered_map<int64_t, TitlePick>& picks, int64_t item, double time,
                int64_t visit, const std::string& title) {
  // This has to come before try_emplace, or an untitled visit would leave an empty entry that
  // Sites and Visits then take for a title.
  if (title.empty()) return;
  auto [at, added] = picks.try_emplace(item);
  TitlePick& pick = at->second;
  // The first offer is taken whatever its time, so the defaults in TitlePick are never compared.
  // Offers of visit 4 at time 10, visit 7 at 10 and visit 8 at 9 leave visit 7.
  if (added || time > pick.time || (time == pick.time && visit > pick.visit)) {
    pick.time = time;
    pick.visit = visit;
    pick.title = title;
  }
}

// What a visit record says, read once.
struct CarvedVisit {
  // Points into Joiner's m_visitRecords, or is null while PickRecords is still deciding whether to
  // keep the record.
  const RecoveredRecord* record;
  std::optional<int64_t> item;
  std::optional<double> time;
  // Kept as a Value, since TextOf would lose the difference between a NULL title and one that
  // could not be read.
  Value title;
};

// Holds references to both inputs, which must outlive it. Its tables are only added to and never
// emptied, so one Joiner serves one call of Join.
class Joiner {
 public:
  Joiner(const CarveResult& carved, const HistoryDbFacts& facts)
      : m_carved(carved),
        m_facts(facts),
        m_items(carved, kItems),
        m_visits(carved, kVisits),
        m_tombstones(carved, kTombstones),
        m_metadata(carved, kMetadata) {}

  SafariRecovery Join() {
    SafariRecovery out;
    out.carved = m_carved.readable;
    out.error = m_carved.error;
    // The live URLs and visit times identify carved records that have no rowid, so both sets must
    // be full before PickRecords runs.
    for (const LiveHistoryItem& item : m_facts.items)
      if (item.url.kind == DbValue::Kind::Text) m_liveUrls.insert(item.url.bytes);
    for (const LiveHistoryVisit& visit : m_facts.visits)
      if (auto time = TimeOf(visit.time)) m_liveVisitTimes.emplace(visit.item, *time);
    // The order matters: PickRecords fills the record lists and the deleted lookups, Titles reads
    // the visits from them, and Sites and Visits read the titles and latest times. Cleared and
    // Generations depend on none of these.
    PickRecords();
    Titles();
    Sites(out);
    Visits(out);
    Cleared(out);
    Generations(out);
    return out;
  }

 private:
  // The carved records of the two tables that are not live rows as SQLite shows them. The
  // carver judges by the log's live state; SQLite rolls a journal back first, which can make
  // live again what the carver found deleted.
  void PickRecords() {
    for (const RecoveredRecord& record : m_carved.records) {
      if (Is(record, kItems)) {
        const std::optional<std::string> url = TextOf(m_items.Of(record, "url"));
        // The rowid ties a record to a live row when it has one; only without it does the URL have
        // to do.
        const LiveHistoryItem* live = record.rowid ? m_facts.Item(*record.rowid) : nullptr;
        if (live) {
          // The same id, URL and visit count mean that the record is the live row itself, which
          // the carver took for deleted. A record it already called superseded is kept even when
          // these agree.
          if (url && live->url.kind == DbValue::Kind::Text && *url == live->url.bytes &&
              record.status == RecordStatus::Deleted &&
              IntegerOf(m_items.Of(record, "visit_count")) == IntegerOf(live->visit_count))
            continue;
        } else if (!record.rowid && url && m_liveUrls.count(*url)) {
          continue;  // a site's URL is its own: this is the live site
        }
        RecoveredRecord kept = record;
        // The id is live but the content differs, so this is another version of that row and not a
        // deleted site. With site 12 live at 5 visits, a deleted record of it with 4 is kept as
        // superseded.
        if (live) kept.status = RecordStatus::Superseded;
        m_itemRecords.push_back(std::move(kept));
      } else if (Is(record, kVisits)) {
        // Read from the carved record only to compare it; the entry that lasts is built further
        // down, once the kept copy has its final address.
        CarvedVisit visit{nullptr, IntegerOf(m_visits.Of(record, "history_item")),
                          TimeOf(m_visits.Of(record, "visit_time")), m_visits.Of(record, "title")};
        const LiveHistoryVisit* live = record.rowid ? m_facts.Visit(*record.rowid) : nullptr;
        if (live) {
          // Two missing values compare equal here, so an unreadable title matches a live title
          // that is NULL.
          if (record.status == RecordStatus::Deleted && visit.item == live->item &&
              visit.time == TimeOf(live->time) && TextOf(visit.title) == TextOf(live->title))
            continue;
        } else if (!record.rowid && visit.item && visit.time &&
                   m_liveVisitTimes.count({*visit.item, *visit.time})) {
          continue;  // a site's visit at the same moment is that visit
        }
        RecoveredRecord kept = record;
        if (live) kept.status = RecordStatus::Superseded;
        m_visitRecords.push_back(std::move(kept));
      }
    }
    // Records moved into the lists above: their addresses hold from here on.
    for (const RecoveredRecord& record : m_itemRecords) {
      if (!record.rowid || record.status != RecordStatus::Deleted) continue;
      // The first deleted record found for an id supplies its URL and visit count; later ones with
      // that id are still listed as sites. Superseded records are left out because the live row
      // answers for their id.
      m_deletedItem.try_emplace(*record.rowid, &record);
    }
    for (const RecoveredRecord& record : m_visitRecords) {
      CarvedVisit visit{&record, IntegerOf(m_visits.Of(record, "history_item")),
                        TimeOf(m_visits.Of(record, "visit_time")), m_visits.Of(record, "title")};
      m_visitsRead.push_back(visit);
      // An index and not a pointer, because m_visitsRead is still growing and may move its
      // elements.
      if (record.rowid && record.status == RecordStatus::Deleted)
        m_deletedVisit.try_emplace(*record.rowid, m_visitsRead.size() - 1);
    }
  }

  // The title each site shows: of its latest visit with one, among the live visits and the
  // deleted ones (an older version of a live visit is no visit of its own).
  void Titles() {
    for (const LiveHistoryVisit& visit : m_facts.visits) {
      const auto time = TimeOf(visit.time);
      const auto title = TextOf(visit.title);
      // A titled visit without a time is offered at minus infinity: it loses to a dated visit but
      // still gives the title when the site has no other.
      if (title) OfferTitle(m_liveTitles, visit.item, time.value_or(-INFINITY), visit.id, *title);
      if (time) {
        // Counts untitled visits as well, so a site's last visit and its title can come from
        // different visits.
        auto [at, added] = m_latest.try_emplace(visit.item, *time);
        if (!added) at->second = std::max(at->second, *time);
      }
    }
    // Copied when the live titles are complete, so that deleted visits compete only in m_allTitles
    // and m_liveTitles stays as the live reader would have it.
    m_allTitles = m_liveTitles;
    for (const CarvedVisit& visit : m_visitsRead) {
      if (visit.record->status != RecordStatus::Deleted || !visit.item) continue;
      if (auto title = TextOf(visit.title))
        OfferTitle(m_allTitles, *visit.item, visit.time.value_or(-INFINITY),
                   visit.record->rowid.value_or(INT64_MIN), *title);
      if (visit.time) {
        auto [at, added] = m_latest.try_emplace(*visit.item, *visit.time);
        if (!added) at->second = std::max(at->second, *visit.time);
      }
    }
  }

  void Sites(SafariRecovery& out) {
    for (const RecoveredRecord& record : m_itemRecords) {
      RecoveredSite site;
      site.id = record.rowid;
      site.url = TextOf(m_items.Of(record, "url"));
      site.visit_count = IntegerOf(m_items.Of(record, "visit_count"));
      // Visits refer to a site by its id, so a record without a rowid gets no title and no last
      // visit, and sorts among the undated.
      if (record.rowid) {
        if (auto title = m_allTitles.find(*record.rowid); title != m_allTitles.end())
          site.title = title->second.title;
        if (auto latest = m_latest.find(*record.rowid); latest != m_latest.end())
          site.last_visit = latest->second;
      }
      site.status = record.status;
      site.place = PlaceText(record);
      out.sites.push_back(std::move(site));
    }
    std::stable_sort(out.sites.begin(), out.sites.end(),
                     [](const RecoveredSite& a, const RecoveredSite& b) {
                       // Dated sites come first, the latest at the top, and equal times go by the
                       // lower id. Site 3 at time 50, site 1 with no time and site 2 at 50 come
                       // out as 2, 3, 1. A missing id counts as the lowest.
                       if (a.last_visit.has_value() != b.last_visit.has_value())
                         return a.last_visit.has_value();
                       // The line above has made sure that both times are there or neither, so
                       // testing one is enough before reading both.
                       if (a.last_visit && *a.last_visit != *b.last_visit)
                         return *a.last_visit > *b.last_visit;
                       return a.id.value_or(INT64_MIN) < b.id.value_or(INT64_MIN);
                     });
  }

  // The URL of a site by its id: the live site's, else a deleted one's found in the bytes.
  std::optional<std::string> SiteUrl(std::optional<int64_t> item, bool* recovered = nullptr) const {
    if (!item) return std::nullopt;
    if (const LiveHistoryItem* live = m_facts.Item(*item)) return TextOf(live->url);
    const auto found = m_deletedItem.find(*item);
    if (found == m_deletedItem.end()) return std::nullopt;
    // Set once a deleted site's record is found, even if its URL then proves unreadable. Otherwise
    // the flag is left as the caller had it.
    if (recovered) *recovered = true;
    return TextOf(m_items.Of(*found->second, "url"));
  }

  // The URL of the site of a visit by the visit's id, live or deleted.
  std::optional<std::string> VisitUrl(std::optional<int64_t> visit) const {
    if (!visit) return std::nullopt;
    // A live visit goes before a deleted one with the same id. Either gives only the site's id,
    // and SiteUrl then looks among live and deleted sites, so a deleted visit can still lead to a
    // live site.
    if (const LiveHistoryVisit* live = m_facts.Visit(*visit)) return SiteUrl(live->item);
    const auto found = m_deletedVisit.find(*visit);
    if (found == m_deletedVisit.end()) return std::nullopt;
    return SiteUrl(m_visitsRead[found->second].item);
  }

  void Visits(SafariRecovery& out) {
    for (const CarvedVisit& carved : m_visitsRead) {
      const RecoveredRecord& record = *carved.record;
      RecoveredVisit visit;
      visit.id = record.rowid;
      visit.item = carved.item;
      visit.time = carved.time;
      visit.url = SiteUrl(carved.item, &visit.site_recovered);
      // FeedRecoveredRows needs this: a visit known to have no title borrows its site's, but one
      // with an unread title must not.
      if (carved.title.kind == ValueKind::Unknown) visit.title_unread = true;
      visit.title = TextOf(carved.title);
      if (carved.item) {
        // A live site shows its live visits' title; a deleted one the title of every visit
        // found.
        const auto& titles = m_facts.Item(*carved.item) ? m_liveTitles : m_allTitles;
        if (auto title = titles.find(*carved.item); title != titles.end())
          visit.site_title = title->second.title;
        // The count follows the same choice as the title: the live row's if the site is live, else
        // the first deleted record's.
        if (const LiveHistoryItem* live = m_facts.Item(*carved.item))
          visit.site_visit_count = IntegerOf(live->visit_count);
        else if (auto found = m_deletedItem.find(*carved.item); found != m_deletedItem.end())
          visit.site_visit_count = IntegerOf(m_items.Of(*found->second, "visit_count"));
      }
      visit.load_successful = FlagOf(m_visits.Of(record, "load_successful"));
      visit.http_non_get = FlagOf(m_visits.Of(record, "http_non_get"));
      visit.synthesized = FlagOf(m_visits.Of(record, "synthesized"));
      // The column holds the id of another visit, so the URL takes two steps: from that visit to
      // its site, and from the site to its URL. If either is not found there is no URL.
      visit.redirect_source_url = VisitUrl(IntegerOf(m_visits.Of(record, "redirect_source")));
      visit.redirect_destination_url =
          VisitUrl(IntegerOf(m_visits.Of(record, "redirect_destination")));
      visit.origin = IntegerOf(m_visits.Of(record, "origin"));
      visit.status = record.status;
      visit.place = PlaceText(record);
      out.visits.push_back(std::move(visit));
    }
    std::stable_sort(out.visits.begin(), out.visits.end(),
                     [](const RecoveredVisit& a, const RecoveredVisit& b) {
                       if (a.time.has_value() != b.time.has_value()) return a.time.has_value();
                       // Newest first as for sites, but equal times put the higher id first, so a
                       // record without an id comes last among them.
                       if (a.time && *a.time != *b.time) return *a.time > *b.time;
                       return a.id.value_or(INT64_MIN) > b.id.value_or(INT64_MIN);
                     });
  }

  // Serves live and carved rows alike: `value` takes a column name and returns a reference to a
  // DbValue or a Value.
  template <typename Get>
  static ClearedRange RangeOf(Get value) {
    ClearedRange range;
    range.id = IntegerOf(value("id"));
    range.start = TimeOf(value("start_time"));
    range.end = TimeOf(value("end_time"));
    range.generation = IntegerOf(value("generation"));
    const auto& url = value("url");
    using Kind = std::decay_t<decltype(url.kind)>;
    // Kind is whichever of the two enumerations the value uses; both have Text, Blob and Null.
    // Text names one site, a blob is a site that cannot be read here, and NULL means that the
    // range covers all sites. Anything else, such as a column the table lacks, is Unknown.
    if (url.kind == Kind::Text) {
      range.site = ClearedRange::Site::Url;
      range.url = url.bytes;
    } else if (url.kind == Kind::Blob) {
      range.site = ClearedRange::Site::Encrypted;
    } else if (url.kind == Kind::Null) {
      range.site = ClearedRange::Site::All;
    } else {
      range.site = ClearedRange::Site::Unknown;
    }
    return range;
  }

  void Cleared(SafariRecovery& out) {
    for (const LiveTombstone& t : m_facts.tombstones) {
      out.cleared.push_back(RangeOf([&t](std::string_view column) -> const DbValue& {
        if (column == "id") return t.id;
        if (column == "start_time") return t.start_time;
        if (column == "end_time") return t.end_time;
        if (column == "url") return t.url;
        // Every name not tested above ends here, so a column added to RangeOf needs its own test
        // or it would be given the generation.
        return t.generation;
      }));
    }
    for (const RecoveredRecord& record : m_carved.records) {
      if (!Is(record, kTombstones)) continue;
      ClearedRange range = RangeOf(
          [&](const char* column) -> const Value& { return m_tombstones.Of(record, column); });
      // The rowid stands for the id the record stores as NULL.
      if (!range.id) range.id = record.rowid;
      const bool live =
          std::any_of(out.cleared.begin(), out.cleared.end(), [&](const ClearedRange& c) {
            // Only live ranges are compared, so two carved copies of one deleted range both stay.
            // The generation takes no part, and a carved record that differs from a live range in
            // that alone is dropped.
            return !c.recovered && c.id == range.id && c.start == range.start &&
                   c.end == range.end && c.site == range.site && c.url == range.url;
          });
      if (live) continue;
      range.recovered = true;
      range.place = PlaceText(record);
      out.cleared.push_back(std::move(range));
    }
    std::stable_sort(out.cleared.begin(), out.cleared.end(),
                     [](const ClearedRange& a, const ClearedRange& b) {
                       // A range with no known start goes last. At equal starts the live range
                       // precedes the recovered one, since false sorts before true.
                       const double x = a.start.value_or(INFINITY), y = b.start.value_or(INFINITY);
                       if (x != y) return x < y;
                       return a.recovered < b.recovered;
                     });
  }

  static bool NamesGeneration(std::string_view key) {
    // Found anywhere in the key and in any case, so a key such as "LastGeneration" counts.
    return FindNoCase(key, "generation") != std::string_view::npos;
  }

  void Generations(SafariRecovery& out) {
    for (const LiveMetadata& m : m_facts.metadata) {
      if (m.key.kind != DbValue::Kind::Text || !NamesGeneration(m.key.bytes)) continue;
      // Live entries go in ahead of the carved ones, and no sort follows to change that.
      out.generations.push_back({m.key.bytes, ValueText(m.value), false, {}});
    }
    for (const RecoveredRecord& record : m_carved.records) {
      if (!Is(record, kMetadata)) continue;
      const Value& key = m_metadata.Of(record, "key");
      if (key.kind != ValueKind::Text || !NamesGeneration(key.bytes)) continue;
      out.generations.push_back(
          {key.bytes, ValueText(m_metadata.Of(record, "value")), true, PlaceText(record)});
    }
  }

  const CarveResult& m_carved;
  const HistoryDbFacts& m_facts;
  Columns m_items, m_visits, m_tombstones, m_metadata;
  std::unordered_set<std::string> m_liveUrls;
  // The standard library has no hash for pairs. The set finds a time only if it is exactly equal,
  // which works because both sides go through TimeOf.
  struct PairHash {
    size_t operator()(const std::pair<int64_t, double>& p) const {
      return std::hash<int64_t>()(p.first) ^ (std::hash<double>()(p.second) * 31);
    }
  };
  std::unordered_set<std::pair<int64_t, double>, PairHash> m_liveVisitTimes;
  // m_deletedItem and m_visitsRead point into these two lists, so neither may grow or be reordered
  // once PickRecords has filled the lookups.
  std::vector<RecoveredRecord> m_itemRecords, m_visitRecords;
  std::unordered_map<int64_t, const RecoveredRecord*> m_deletedItem;
  std::vector<CarvedVisit> m_visitsRead;
  std::unordered_map<int64_t, size_t> m_deletedVisit;
  std::unordered_map<int64_t, TitlePick> m_liveTitles, m_allTitles;
  // The latest time per site id, over live and deleted visits but not superseded ones.
  std::unordered_map<int64_t, double> m_latest;
};

// A cell of a value the file holds as text; empty for none.
std::string Cell(const std::optional<std::string>& text) {
  return text ? XmlCellValue(*text) : std::string();
}

std::string NumberCell(const std::optional<int64_t>& n) { return n ? std::to_string(*n) : ""; }

// "3 Mar 2024" and "20:14" of an instant in the zone.
bool DayAndTime(double seconds_since_2001, const ZoneRules& zone, std::string& day,
                std::string& time) {
  // Written as a negated range so that NaN fails as well. The limits also keep the conversion to
  // an integer below within what int64_t can hold.
  if (!(seconds_since_2001 > -1.0e14 && seconds_since_2001 < 1.0e14)) return false;
  // A plain cast would round towards zero: half a second before 2001 must give second -1, not 0.
  const int64_t utc = static_cast<int64_t>(std::floor(seconds_since_2001)) + kSecondsFrom1970To2001;
  int32_t offset = 0;
  if (!zone.UtcOffsetAt(utc, offset)) return false;
  const int64_t at = utc + offset;
  // Division rounds down for times before 1970 too. For -1 this gives day -1, and the second of
  // the day becomes 86399, which is 23:59; plain division would give day 0 and a negative second.
  const int64_t days = at >= 0 ? at / 86400 : (at - 86399) / 86400;
  const int64_t second_of_day = at - days * 86400;
  int64_t year = 0;
  int month = 0, mday = 0;
  CivilFromDays(days, year, month, mday);
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  char text[64];
  std::snprintf(text, sizeof text, "%d %s %lld", mday, kMonths[month - 1],
                static_cast<long long>(year));
  day = text;
  // Seconds are cut off, not rounded: 72,899 seconds into the day is 20:14.
  std::snprintf(text, sizeof text, "%02d:%02d", static_cast<int>(second_of_day / 3600),
                static_cast<int>(second_of_day / 60 % 60));
  time = text;
  return true;
}

// The browser clears all history as the range from its distant past to its distant future:
// times beyond these bound nothing.
constexpr double kOpenStart = -978307200.0 - 70.0 * 365 * 86400;  // before 1900
constexpr double kOpenEnd = 3.0e10;                               // after 2950

}  // namespace

// Only a failure to open the database itself is reported here as an error.
CarveResult CarveHistoryCopy(const std::string& copy) {
  std::string error;
  const std::unique_ptr<FileBytes> db = FileBytes::Open(copy, error);
  if (!db) {
    CarveResult result;
    result.error = error;
    return result;
  }
  // A database often has neither a log nor a journal, so failing to open one is no error: it is
  // passed on as null and the reason is dropped.
  std::string ignored;
  const std::unique_ptr<FileBytes> wal = FileBytes::Open(copy + "-wal", ignored);
  const std::unique_ptr<FileBytes> journal = FileBytes::Open(copy + "-journal", ignored);
  CarveOptions options;
  // Joiner asks for columns of these four tables and no others.
  options.tables = {kItems, kVisits, kTombstones, kMetadata};
  return CarveDatabase(*db, wal.get(), journal.get(), options);
}

SafariRecovery JoinSafariRecovery(const CarveResult& carved, const HistoryDbFacts& facts) {
  return Joiner(carved, facts).Join();
}

// Live sites and visits are by far the larger part of the facts and serve only to judge and
// complete carved ones, so they can be left out when none was carved. Live cleared ranges and
// metadata are listed in their own right.
FactsScope FactsNeeded(const CarveResult& carved) {
  const bool sites_or_visits =
      std::any_of(carved.records.begin(), carved.records.end(),
                  [](const RecoveredRecord& r) { return Is(r, kItems) || Is(r, kVisits); });
  return sites_or_visits ? FactsScope::Everything : FactsScope::WithoutSitesAndVisits;
}

HistoryDbStatus RecoverSafariHistory(const std::string& copy, SafariRecovery& out,
                                     HistoryDbReading* reading) {
  // Has to stay ahead of the reading of the facts, for the reason given in
  // RecoveringHistoryReader::ReadDatabase; what it finds also settles how much must be read.
  const CarveResult carved = CarveHistoryCopy(copy);
  HistoryDbFacts facts;
  const HistoryDbStatus status = ReadHistoryDbFacts(copy, facts, reading, FactsNeeded(carved));
  // The status speaks for the live reading alone. A failed carve still joins, and tells of itself
  // through the result's carved and error fields.
  out = status == HistoryDbStatus::Read ? JoinSafariRecovery(carved, facts) : SafariRecovery();
  return status;
}

void FeedRecoveredRows(const SafariRecovery& recovery, HistoryRowSink& sink) {
  VisitDateFormatter dates;
  for (const RecoveredSite& site : recovery.sites) {
    TimeCells time;
    if (site.last_visit) FormatTimeCells(*site.last_visit, dates, time);
    // The mark is set before the row it belongs to, and stays in force until the next call.
    sink.SetRowRecoveredFrom(site.place);
    sink.AddDatedRow(Cell(site.url), Cell(site.title), NumberCell(site.visit_count), time.Local(),
                     time.Utc(), time.time);
  }
  if (sink.WantsVisits()) {
    for (const RecoveredVisit& visit : recovery.visits) {
      TimeCells time;
      if (visit.time) FormatTimeCells(*visit.time, dates, time);
      // A visit without a title of its own shows its site's, as a live one does; one whose
      // title could not be read shows none.
      const std::string title = visit.title && !visit.title->empty() ? Cell(visit.title)
                                : visit.title_unread                 ? std::string()
                                                                     : Cell(visit.site_title);
      // These strings are named because the cells below are only views of them: a temporary would
      // be gone before AddVisitRow reads it.
      const std::string url = Cell(visit.url);
      const std::string from = Cell(visit.redirect_source_url);
      const std::string to = Cell(visit.redirect_destination_url);
      const std::string origin = visit.origin ? OriginCell(*visit.origin) : std::string();
      const std::string count = NumberCell(visit.site_visit_count);
      // A missing flag equals neither true nor false, so the comparisons below leave its cell
      // empty. The first one is turned round: it is a load known to have failed that is marked.
      const auto yes = [](bool set) { return set ? kYesCell : std::string_view(); };
      const std::string_view cells[kVisitTextColumns] = {
          time.Local(),
          url,
          title,
          yes(visit.load_successful == false),
          yes(visit.http_non_get == true),
          yes(visit.synthesized == true),
          from,
          to,
          origin,
          count,
      };
      sink.SetRowRecoveredFrom(visit.place);
      sink.AddVisitRow(cells, time.Utc(), time.time);
    }
  }
  // Clears the mark, so that rows added to the sink later do not pass for recovered ones.
  sink.SetRowRecoveredFrom("");
}

// A range with both ends on one day reads "History between 3 Mar 2024 20:14 and 21:00 was
// cleared", and one open at both ends "All history was cleared".
std::string ClearedLine(const ClearedRange& range, bool utc) {
  const ZoneRules& zone = utc ? UtcZone() : LocalZone();
  std::string subject = "History";
  switch (range.site) {
    case ClearedRange::Site::All: break;
    case ClearedRange::Site::Url: subject += " of " + range.url; break;
    case ClearedRange::Site::Encrypted: subject += " of one site (encrypted)"; break;
    case ClearedRange::Site::Unknown: subject += " of one site (unreadable)"; break;
  }
  // A bound: its day and time, none where the range is open, or unknown.
  struct Bound {
    bool open = false, known = false;
    std::string day, time;
  };
  const auto bound = [&zone](const std::optional<double>& t, bool start) {
    Bound b;
    // With no time the bound is neither open nor known, and so reads as "an unknown time" instead
    // of widening the range.
    if (!t) return b;
    // Each end is open only in its own direction: a start in the far future or an end in the far
    // past does not count as open.
    if (start ? *t < kOpenStart : *t > kOpenEnd) {
      b.open = b.known = true;
      return b;
    }
    b.known = DayAndTime(*t, zone, b.day, b.time);
    return b;
  };
  const Bound from = bound(range.start, true), to = bound(range.end, false);
  const auto words = [](const Bound& b) {
    return b.known ? b.day + " " + b.time : std::string("an unknown time");
  };
  std::string line;
  if (from.open && to.open) {
    // The subject always begins with "History", so dropping its first letter gives "All history"
    // or "All history of" a site.
    line = "All h" + subject.substr(1);
  } else if (from.open) {
    line = subject + " up to " + words(to);
  } else if (to.open) {
    line = subject + " from " + words(from) + " on";
  } else {
    // The day is left out of the end only when both bounds are known; two unknown ones have equal,
    // empty days and would otherwise print an empty time.
    line = subject + " between " + words(from) + " and " +
           (from.known && to.known && from.day == to.day ? to.time : words(to));
  }
  line += " was cleared";
  if (utc) line += " (UTC)";
  return line;
}

// The constructor used decides where live rows go: straight into the sink, or through the inner
// reader.
RecoveringHistoryReader::RecoveringHistoryReader(HistoryRowSink& sink) : m_sink(&sink) {}
RecoveringHistoryReader::RecoveringHistoryReader(HistoryFileReader& inner) : m_inner(&inner) {}

HistoryDbStatus RecoveringHistoryReader::ReadDatabase(const std::string& copy,
                                                      const std::atomic<bool>* cancel) {
  // Emptied at the start so that an early return cannot leave the findings of the previous
  // database behind.
  m_recovery = SafariRecovery();
  // The bytes first: reading the live rows through SQLite may roll a journal back into the
  // copy.
  HistoryDbReading reading;
  reading.cancel = cancel;
  {
    // The live state the carved records are judged by is every site and visit again: it goes
    // before the live rows are read, so that the two are never held at once.
    const CarveResult carved = CarveHistoryCopy(copy);
    HistoryDbFacts facts;
    // A reading that fails ends the whole call before any row has reached the sink or the inner
    // reader.
    if (HistoryDbStatus status = ReadHistoryDbFacts(copy, facts, &reading, FactsNeeded(carved));
        status != HistoryDbStatus::Read)
      return status;
    m_recovery = JoinSafariRecovery(carved, facts);
  }
  // Live rows are delivered before the recovered ones, which are fed only after this has
  // succeeded.
  const HistoryDbStatus status =
      m_inner ? m_inner->ReadDatabase(copy, cancel) : ReadHistoryDb(copy, *m_sink, &reading);
  if (status != HistoryDbStatus::Read) {
    // The join had already succeeded; its result is dropped so that findings are kept only for a
    // database whose live rows were read.
    m_recovery = SafariRecovery();
    return status;
  }
  // With an inner reader there is no sink to feed, and the recovered records are only kept in
  // m_recovery.
  if (m_sink) FeedRecoveredRows(m_recovery, *m_sink);
  return HistoryDbStatus::Read;
}

bool RecoveringHistoryReader::ReadXml(const std::string& xml) {
  // Nothing is carved from XML, so the findings of an earlier database must not stay beside its
  // rows.
  m_recovery = SafariRecovery();
  return m_inner ? m_inner->ReadXml(xml) : ScanHistoryXmlFile(xml, *m_sink);
}
