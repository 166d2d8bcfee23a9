// The browser's history recovered through a load: on databases from which history was cleared
// (tests/recovery/make_safari_db.py), every deleted site and visit whose bytes survive comes
// back with its place, no live row does, the cells are the live reader's, and the files read
// stay as they were.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/message.h"
#include "core/plist_date.h"
#include "history/history_db.h"
#include "history/loader.h"
#include "recovery/safari_history.h"
#include "recovery_fixtures.h"

namespace {

using namespace recovery_fixtures;

// Every row handed over, with the place it was recovered from (empty for a live row).
struct SunkRow {
  std::vector<std::string> cells;
  std::string utc;
  VisitTime time = kNoVisitTime;
  std::string place;
  bool visit = false;
};

class SinkWithPlaces : public HistoryRowSink {
 public:
  void AddHistoryRow(std::string_view url, std::string_view title, std::string_view visits,
                     std::string_view date) override {
    AddDatedRow(url, title, visits, date, {}, kNoVisitTime);
  }
  void AddDatedRow(std::string_view url, std::string_view title, std::string_view visits,
                   std::string_view date, std::string_view utc_date, VisitTime time) override {
    rows.push_back({{std::string(url), std::string(title), std::string(visits), std::string(date)},
                    std::string(utc_date),
                    time,
                    m_place,
                    false});
  }
  void AddVisitRow(const std::string_view* cells, std::string_view utc_date,
                   VisitTime time) override {
    rows.push_back({std::vector<std::string>(cells, cells + kVisitTextColumns),
                    std::string(utc_date), time, m_place, true});
  }
  bool WantsVisits() const override { return true; }
  void SetRowRecoveredFrom(std::string_view place) override { m_place = std::string(place); }

  std::vector<SunkRow> rows;
  std::string place_after() const { return m_place; }

 private:
  std::string m_place;
};

std::map<std::string, std::string> FilesOf(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::directory_iterator(folder))
    files[entry.path().filename().string()] = ReadBytes(entry.path());
  return files;
}

const ExpectedRow* Find(const std::vector<ExpectedRow>& rows, const std::string& table, int64_t id,
                        const char* kind = nullptr) {
  for (const ExpectedRow& row : rows)
    if (row.table == table && row.id == id && (!kind || row.kind == kind)) return &row;
  return nullptr;
}

// The scenario loaded as the window and the exporter load it: LoadHistory's private copy, read
// by the recovering reader.
struct Loaded {
  fs::path folder;
  std::vector<ExpectedRow> expected;
  SinkWithPlaces sink;
  SafariRecovery recovery;
};

void Load(const std::string& scenario, const fs::path& folder, Loaded& out) {
  Make(scenario, folder);
  out.folder = folder;
  out.expected = ReadExpected(folder);
  const auto before = FilesOf(folder);
  RecoveringHistoryReader reader(out.sink);
  ASSERT_EQ(LoadHistory(SystemLoaderPlatform(), (folder / "History.db").string(), reader), 1);
  out.recovery = reader.Recovery();
  ASSERT_TRUE(out.recovery.carved) << out.recovery.error;
  EXPECT_EQ(FilesOf(folder), before) << "the files read were changed";
}

class ClearedSafariHistory : public ::testing::TestWithParam<const char*> {};

TEST_P(ClearedSafariHistory, EverySurvivingRowComesBackWithItsPlaceAndNoLiveRowDoes) {
  ScratchFolder scratch;
  Loaded loaded;
  ASSERT_NO_FATAL_FAILURE(Load(GetParam(), scratch.path, loaded));
  const SafariRecovery& r = loaded.recovery;

  // A deleted cell's first bytes go to the free space, and its rowid with them: such a row is
  // told from a live one by its values.
  const auto time_of = [](const ExpectedRow& row) {
    return row.values[2].kind == ValueKind::Real ? row.values[2].real
                                                 : static_cast<double>(row.values[2].integer);
  };
  for (const RecoveredVisit& visit : r.visits) {
    EXPECT_FALSE(visit.place.empty());
    if (visit.status == RecordStatus::Superseded) {
      ASSERT_TRUE(visit.id);
      EXPECT_NE(Find(loaded.expected, "history_visits", *visit.id, "live"), nullptr);
      EXPECT_EQ(visit.place.rfind("older version, ", 0), 0u) << visit.place;
      continue;
    }
    for (const ExpectedRow& row : loaded.expected) {
      if (row.kind != "live" || row.table != "history_visits") continue;
      EXPECT_FALSE(visit.id == row.id ||
                   (!visit.id && visit.item == row.values[1].integer && visit.time == time_of(row)))
          << "live visit " << row.id << " reported as deleted, from " << visit.place;
    }
  }
  for (const RecoveredSite& site : r.sites) {
    EXPECT_FALSE(site.place.empty());
    if (site.status == RecordStatus::Superseded) continue;
    for (const ExpectedRow& row : loaded.expected) {
      if (row.kind != "live" || row.table != "history_items") continue;
      EXPECT_FALSE(site.id == row.id || (!site.id && site.url == row.values[1].bytes))
          << "live site " << row.id << " reported as deleted, from " << site.place;
    }
  }

  for (const ExpectedRow& row : loaded.expected) {
    if (row.kind == "live" || !row.survives) continue;
    if (row.table == "history_visits") {
      const auto found =
          std::find_if(r.visits.begin(), r.visits.end(), [&](const RecoveredVisit& v) {
            return (!v.id || v.id == row.id) && v.item == row.values[1].integer &&
                   v.time == time_of(row) && v.title == row.values[3].bytes;
          });
      ASSERT_NE(found, r.visits.end()) << row.kind << " visit " << row.id << " not recovered";
      // Its site's URL: the live site's, or the deleted one's when that survives too.
      const ExpectedRow* item = Find(loaded.expected, "history_items", row.values[1].integer);
      ASSERT_NE(item, nullptr);
      if (item->kind == "live") {
        EXPECT_EQ(found->url, item->values[1].bytes) << "visit " << row.id;
        EXPECT_FALSE(found->site_recovered);
      } else if (item->survives && found->url) {
        EXPECT_EQ(found->url, item->values[1].bytes) << "visit " << row.id;
        EXPECT_TRUE(found->site_recovered);
      } else if (item->survives) {
        // The site was found without its id (a freed cell loses it): which visits were its
        // is not told, so the URL is left empty rather than guessed.
        EXPECT_TRUE(std::any_of(
            r.sites.begin(), r.sites.end(),
            [&](const RecoveredSite& s) { return !s.id && s.url == item->values[1].bytes; }))
            << "visit " << row.id;
      }
    } else if (row.table == "history_items") {
      const auto found = std::find_if(r.sites.begin(), r.sites.end(), [&](const RecoveredSite& s) {
        return (!s.id || s.id == row.id) && s.visit_count == row.values[3].integer &&
               s.url == row.values[1].bytes;
      });
      EXPECT_NE(found, r.sites.end()) << row.kind << " site " << row.id << " not recovered";
    }
  }

  // What the sink got: every recovered row once with its place, the live rows with none, and
  // no place left standing after.
  size_t recovered = 0;
  for (const SunkRow& row : loaded.sink.rows) recovered += !row.place.empty();
  EXPECT_EQ(recovered, r.sites.size() + r.visits.size());
  EXPECT_TRUE(loaded.sink.place_after().empty());
  size_t live = 0;
  for (const ExpectedRow& row : loaded.expected)
    live += row.kind == "live" && (row.table == "history_items" || row.table == "history_visits");
  EXPECT_EQ(loaded.sink.rows.size() - recovered, live);
}

INSTANTIATE_TEST_SUITE_P(Scenarios, ClearedSafariHistory,
                         ::testing::Values("wal_uncheckpointed", "wal_reused", "secure_delete",
                                           "plain_delete", "clear_all", "long_titles", "update",
                                           "journal", "tombstones"));

// The cells of a recovered row are those the live reader gave the same row before the clear:
// a log never checkpointed leaves the database file itself holding the history as it was.
TEST(SafariRecovery, RecoveredCellsAreTheLiveReadersCellsOfTheSameRows) {
  ScratchFolder scratch;
  Loaded loaded;
  ASSERT_NO_FATAL_FAILURE(Load("wal_uncheckpointed", scratch.path / "cleared", loaded));
  const fs::path before = scratch.path / "before";
  fs::create_directories(before);
  fs::copy_file(scratch.path / "cleared" / "History.db", before / "History.db");
  SinkWithPlaces was;
  ASSERT_EQ(ReadHistoryDb((before / "History.db").string(), was), HistoryDbStatus::Read);

  size_t compared = 0;
  for (const SunkRow& row : loaded.sink.rows) {
    if (row.place.empty()) continue;
    const auto same = std::find_if(was.rows.begin(), was.rows.end(), [&](const SunkRow& w) {
      return w.visit == row.visit && w.time == row.time &&
             w.cells[row.visit ? 1 : 0] == row.cells[row.visit ? 1 : 0];
    });
    ASSERT_NE(same, was.rows.end()) << row.cells[0] << " " << row.cells[1];
    EXPECT_EQ(same->cells, row.cells);
    EXPECT_EQ(same->utc, row.utc);
    ++compared;
  }
  EXPECT_GT(compared, 20u);
}

// A clear leaves a tombstone of its range; one removed later (as a sync does) is recovered.
TEST(SafariRecovery, TombstonesLiveAndRecoveredWithTheirSites) {
  ScratchFolder scratch;
  Loaded loaded;
  ASSERT_NO_FATAL_FAILURE(Load("tombstones", scratch.path, loaded));
  const std::vector<ClearedRange>& cleared = loaded.recovery.cleared;
  ASSERT_EQ(cleared.size(), 3u);
  const ExpectedRow* item4 = Find(loaded.expected, "history_items", 4);
  ASSERT_NE(item4, nullptr);
  constexpr double kBase = 700000000.0;
  int live_url = 0, live_blob = 0, recovered = 0;
  for (const ClearedRange& c : cleared) {
    if (!c.recovered) {
      EXPECT_TRUE(c.place.empty());
      EXPECT_EQ(c.start, kBase);
      EXPECT_EQ(c.end, kBase + 1e6);
      EXPECT_EQ(c.generation, 2);
      if (c.site == ClearedRange::Site::Url) {
        EXPECT_EQ(c.url, item4->values[1].bytes);
        ++live_url;
      } else {
        EXPECT_EQ(c.site, ClearedRange::Site::Encrypted);
        ++live_blob;
      }
    } else {
      EXPECT_FALSE(c.place.empty());
      EXPECT_EQ(c.start, kBase + 60 * 20);
      EXPECT_EQ(c.end, kBase + 60 * 30);
      EXPECT_EQ(c.site, ClearedRange::Site::All);
      EXPECT_TRUE(!c.id || *c.id == 3);
      ++recovered;
    }
  }
  EXPECT_EQ(live_url, 1);
  EXPECT_EQ(live_blob, 1);
  EXPECT_EQ(recovered, 1);
  const auto generation = std::find_if(
      loaded.recovery.generations.begin(), loaded.recovery.generations.end(),
      [](const SyncGeneration& g) { return !g.recovered && g.key == "sync_generation"; });
  ASSERT_NE(generation, loaded.recovery.generations.end());
  EXPECT_EQ(generation->value, "4");
}

// The live sites and visits serve to judge sites and visits found in the bytes: bytes without
// any are joined with the small tables alone, to the same clears and generations.
TEST(SafariRecovery, BytesWithoutSitesOrVisitsNeedNoLiveOnes) {
  ScratchFolder scratch;
  ASSERT_NO_FATAL_FAILURE(Make("tombstones", scratch.path));
  const std::string copy = (scratch.path / "History.db").string();
  CarveResult carved = CarveHistoryCopy(copy);
  ASSERT_TRUE(carved.readable) << carved.error;
  EXPECT_EQ(FactsNeeded(carved), FactsScope::Everything);
  const auto site_or_visit = [](const RecoveredRecord& r) {
    return r.table && (*r.table == "history_items" || *r.table == "history_visits");
  };
  carved.records.erase(std::remove_if(carved.records.begin(), carved.records.end(), site_or_visit),
                       carved.records.end());
  ASSERT_FALSE(carved.records.empty()) << "the removed tombstone's record stays";
  EXPECT_EQ(FactsNeeded(carved), FactsScope::WithoutSitesAndVisits);

  HistoryDbFacts all, small;
  ASSERT_EQ(ReadHistoryDbFacts(copy, all), HistoryDbStatus::Read);
  ASSERT_EQ(ReadHistoryDbFacts(copy, small, nullptr, FactsScope::WithoutSitesAndVisits),
            HistoryDbStatus::Read);
  EXPECT_FALSE(all.items.empty());
  EXPECT_FALSE(all.visits.empty());
  EXPECT_TRUE(small.items.empty());
  EXPECT_TRUE(small.visits.empty());
  EXPECT_EQ(small.tombstones.size(), all.tombstones.size());
  EXPECT_EQ(small.metadata.size(), all.metadata.size());

  const SafariRecovery from_all = JoinSafariRecovery(carved, all);
  const SafariRecovery from_small = JoinSafariRecovery(carved, small);
  EXPECT_TRUE(from_small.sites.empty() && from_small.visits.empty());
  ASSERT_EQ(from_small.cleared.size(), 3u);
  ASSERT_EQ(from_small.cleared.size(), from_all.cleared.size());
  for (size_t i = 0; i < from_all.cleared.size(); ++i) {
    const ClearedRange &a = from_all.cleared[i], &b = from_small.cleared[i];
    EXPECT_TRUE(a.id == b.id && a.start == b.start && a.end == b.end && a.site == b.site &&
                a.url == b.url && a.generation == b.generation && a.recovered == b.recovered &&
                a.place == b.place)
        << i;
  }
  ASSERT_EQ(from_small.generations.size(), from_all.generations.size());
  for (size_t i = 0; i < from_all.generations.size(); ++i)
    EXPECT_EQ(from_small.generations[i].value, from_all.generations[i].value) << i;

  // A file that is no history is told so with the small tables as well.
  HistoryDbFacts none;
  const std::string other = (scratch.path / "other.db").string();
  ASSERT_EQ(std::system(("python3 -c \"import sqlite3; sqlite3.connect('" + other +
                         "').execute('CREATE TABLE metadata (key, value)')\"")
                            .c_str()),
            0);
  EXPECT_EQ(ReadHistoryDbFacts(other, none, nullptr, FactsScope::WithoutSitesAndVisits),
            HistoryDbStatus::NotHistory);
}

// A log never checkpointed holds the clear; the database file the generation before it.
TEST(SafariRecovery, AnOlderSyncGenerationIsRecoveredAsAnOlderVersion) {
  ScratchFolder scratch;
  Loaded loaded;
  ASSERT_NO_FATAL_FAILURE(Load("wal_uncheckpointed", scratch.path, loaded));
  std::set<std::pair<std::string, bool>> seen;
  for (const SyncGeneration& g : loaded.recovery.generations) {
    seen.insert({g.value, g.recovered});
    if (g.recovered) {
      EXPECT_EQ(g.place.rfind("older version, ", 0), 0u) << g.place;
    }
  }
  EXPECT_TRUE(seen.count({"2", false}));
  EXPECT_TRUE(seen.count({"1", true}));
  ASSERT_EQ(loaded.recovery.cleared.size(), 1u);
  EXPECT_FALSE(loaded.recovery.cleared[0].recovered);
}

double Seconds2001(int year, int month, int day, int hour, int minute) {
  return static_cast<double>(DaysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 -
                             kSecondsFrom1970To2001);
}

TEST(SafariRecovery, TheClearedLineInWords) {
  const double start = Seconds2001(2024, 3, 3, 20, 14) + 30.5;
  struct Case {
    std::optional<double> start, end;
    ClearedRange::Site site;
    const char* url;
    const char* line;
  } cases[] = {
      {start, Seconds2001(2024, 3, 3, 21, 2), ClearedRange::Site::All, "",
       "History between 3 Mar 2024 20:14 and 21:02 was cleared (UTC)"},
      {start, Seconds2001(2024, 3, 4, 1, 0), ClearedRange::Site::All, "",
       "History between 3 Mar 2024 20:14 and 4 Mar 2024 01:00 was cleared (UTC)"},
      {start, Seconds2001(2024, 3, 3, 21, 2), ClearedRange::Site::Url, "https://a.example/",
       "History of https://a.example/ between 3 Mar 2024 20:14 and 21:02 was cleared (UTC)"},
      {start, Seconds2001(2024, 3, 3, 21, 2), ClearedRange::Site::Encrypted, "",
       "History of one site (encrypted) between 3 Mar 2024 20:14 and 21:02 was cleared (UTC)"},
      // Everything: from the browser's distant past.
      {-63114076800.0, Seconds2001(2024, 3, 3, 21, 2), ClearedRange::Site::All, "",
       "History up to 3 Mar 2024 21:02 was cleared (UTC)"},
      {-63114076800.0, 63113904000.0, ClearedRange::Site::All, "", "All history was cleared (UTC)"},
      {start, 63113904000.0, ClearedRange::Site::Url, "https://a.example/",
       "History of https://a.example/ from 3 Mar 2024 20:14 on was cleared (UTC)"},
      // A recovered row whose end could not be read.
      {start, std::nullopt, ClearedRange::Site::All, "",
       "History between 3 Mar 2024 20:14 and an unknown time was cleared (UTC)"},
  };
  for (const Case& c : cases) {
    ClearedRange range;
    range.start = c.start;
    range.end = c.end;
    range.site = c.site;
    range.url = c.url;
    EXPECT_EQ(ClearedLine(range, true), c.line);
  }
  // In local time: Berlin is an hour ahead in March.
  const char* old = std::getenv("TZ");
  const std::string saved = old ? old : "";
  setenv("TZ", "Europe/Berlin", 1);
  tzset();
  ClearedRange range;
  range.start = start;
  range.end = Seconds2001(2024, 3, 3, 23, 30);
  EXPECT_EQ(ClearedLine(range, false),
            "History between 3 Mar 2024 21:14 and 4 Mar 2024 00:30 was cleared");
  if (old) setenv("TZ", saved.c_str(), 1);
  else unsetenv("TZ");
  tzset();
}

// A database that is not one, or not the browser's, recovers nothing and the load fails as
// without recovery.
TEST(SafariRecovery, AFileThatIsNoHistoryLeavesNoRows) {
  ScratchFolder scratch;
  const fs::path path = scratch.path / "History.db";
  {
    std::ofstream out(path, std::ios::binary);
    out << std::string("SQLite format 3\0", 16) << std::string(4000, '\x5a');
  }
  SinkWithPlaces sink;
  RecoveringHistoryReader reader(sink);
  std::string told;
  const MessageHandler old =
      SetMessageHandler([&told](const std::string& text, const std::string&, unsigned) {
        told = text;
        return WG_IDOK;
      });
  EXPECT_EQ(LoadHistory(SystemLoaderPlatform(), path.string(), reader), 0);
  SetMessageHandler(old);
  EXPECT_EQ(told, kMsgLoaderDbDamaged);
  EXPECT_TRUE(sink.rows.empty());
  EXPECT_TRUE(reader.Recovery().sites.empty());
}

}  // namespace
