// The History.db reader over databases made as the browser makes them.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "history/history_db.h"
#include "history/loader.h"
#include "history/scanner.h"
#include "tests/history/history_db_fixtures.h"

namespace {

using namespace history_db_fixtures;

std::vector<Row> Read(const fs::path& path, HistoryDbStatus expected = HistoryDbStatus::Read) {
  Collect sink;
  EXPECT_EQ(ReadHistoryDb(path.string(), sink), expected) << path;
  return sink.rows;
}

std::string Escaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '&') out += "&amp;";
    else if (c == '<') out += "&lt;";
    else if (c == '>') out += "&gt;";
    else out += c;
  }
  return out;
}

// Runs statements on a database the way another program would write it.
void Execute(const fs::path& path, const std::string& sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.string().c_str(), &db), SQLITE_OK);
  char* error = nullptr;
  EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK)
      << (error ? error : "");
  sqlite3_free(error);
  sqlite3_close(db);
}

// Python's sqlite3 writes pages of this size.
constexpr int kPageSize = 4096;

int RootPage(const fs::path& path, const std::string& table) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(path.string().c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* statement = nullptr;
  sqlite3_prepare_v2(db, "SELECT rootpage FROM sqlite_schema WHERE name = ?", -1, &statement,
                     nullptr);
  sqlite3_bind_text(statement, 1, table.c_str(), -1, SQLITE_TRANSIENT);
  const int page = sqlite3_step(statement) == SQLITE_ROW ? sqlite3_column_int(statement, 0) : 0;
  sqlite3_finalize(statement);
  sqlite3_close(db);
  return page;
}

const std::string kLongUrl = [] {
  std::string url = "http://long.example/?";
  for (int i = 0; i < 400; ++i) url += (i ? "&k" : "k") + std::to_string(i) + "=v";
  return url;
}();

TEST(HistoryDb, RowsFollowTheRules) {
  ScratchFolder scratch;
  const fs::path db = scratch.path / "History.db";
  Make("rules", db);
  const std::vector<Row> rows = Read(db);

  std::string e_acute_cut;  // 1400 bytes of two-byte characters, cut whole at 998
  for (int i = 0; i < 499; ++i) e_acute_cut += "\xc3\xa9";
  const std::vector<Row> expected = {
      // The full time orders, not the whole seconds; equal times keep the items' order.
      {"http://late-fraction.example/", "Nine tenths", "1", "08-03-2023  20:26:40"},
      {"http://early-fraction.example/", "One tenth", "1", "08-03-2023  20:26:40"},
      {"http://same-time.example/", "Same time, higher id", "1", "08-03-2023  20:26:40"},
      // Two titled visits at one time: the higher visit id.
      {"http://tie.example/", "Higher visit id", "2", "07-08-2021  03:33:20"},
      // Quotes, commas and UTF-8 pass unchanged.
      {"http://text.example/\xc3\xa9",
       "He said \"hi\", then left \xe2\x80\x94 caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac "
       "\xf0\x9f\x98\x80",
       "12", "13-04-2021  09:46:40"},
      {"LONG", e_acute_cut, "1", "18-12-2020  16:00:00"},
      // Neither a NULL nor an empty title is a title.
      {"http://untitled.example/", "", "4", "24-08-2020  22:13:20"},
      // The latest visit is a redirect without a title: the latest titled visit names it.
      {"http://redirected.example/?a=1&amp;b=&lt;2&gt;", "Before the redirect", "3",
       "06-01-2020  10:41:40"},
      {"http://changing.example/", "New &amp; &lt;improved&gt;", "2", "01-01-2001  00:00:20"},
      // Cut toward zero: -1.5 s is -1 s.
      {"http://before-2001.example/", "Negative", "1", "31-12-2000  23:59:59"},
      // Never visited: last, in the items' order, without title or date.
      {"http://never.example/", "", "0", ""},
      {"http://also-never.example/", "", "0", ""},
  };
  ASSERT_EQ(rows.size(), expected.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    if (expected[i].url == "LONG") {
      // Escaped, then cut before 999 bytes without splitting a reference.
      const std::string escaped = Escaped(kLongUrl);
      EXPECT_LE(rows[i].url.size(), 999u);
      EXPECT_GT(rows[i].url.size(), 990u);
      EXPECT_EQ(rows[i].url, escaped.substr(0, rows[i].url.size()));
      EXPECT_EQ(escaped[rows[i].url.size()], '&') << "cut inside a reference";
      EXPECT_EQ(rows[i].title, expected[i].title);
      EXPECT_EQ(rows[i].date, expected[i].date);
      continue;
    }
    EXPECT_EQ(rows[i], expected[i]) << "row " << i;
  }
}

// A database in the browser's exact schema whose values are of kinds the browser never writes.
// Text is text and a count is an integer: a value of any other kind leaves its cell empty, so
// nothing but the history's text (no markup stored as a count, no blob's raw bytes) reaches a
// cell and the reports; text reaches the cells as the converter writes text.
TEST(HistoryDb, ACellTakesOnlyItsKindOfValue) {
  ScratchFolder scratch;
  const fs::path db = scratch.path / "History.db";
  Make("rules", db);
  Execute(db, R"(
    DELETE FROM history_visits; DELETE FROM history_items;
    INSERT INTO history_items (id, url, visit_count, daily_visit_counts,
        should_recompute_derived_visit_counts, visit_count_score) VALUES
      (1, 'http://markup.example/', '<script>alert(1)</script><img src=x onerror=alert(2)>',
       x'00', 0, 0),
      (2, 'http://blob-count.example/', x'3c623e0001ff', x'00', 0, 0),
      (3, 'http://real-count.example/', 2.5, x'00', 0, 0),
      (4, x'687474703a2f2f626c6f622d75726c2e6578616d706c652f', 3, x'00', 0, 0),
      (5, 'http://nul.example/' || char(0) || 'hidden', 7, x'00', 0, 0),
      (6, CAST(x'687474703a2fff' AS TEXT), 1, x'00', 0, 0),
      (7, 'http://text-time.example/', 12, x'00', 0, 0);
    INSERT INTO history_visits (id, history_item, visit_time, title) VALUES
      (1, 1, 6.0, '<b>bold</b> & co'),
      (2, 2, 5.0, x'3c623e'),
      (3, 3, 4.0, 'Real count'),
      (4, 4, 3.0, 'Blob URL'),
      (5, 5, 2.0, 'A' || char(0) || 'B'),
      (6, 6, 1.0, CAST(x'ff61fe' AS TEXT)),
      (7, 7, '600000000.9 s', 'Time as text'),
      (8, 7, x'ff', 'A blob time');
  )");
  const std::vector<Row> expected = {
      // Times order as SQLite orders values: numbers, then text, then blobs. A blob is no time;
      // a time stored as text is read as a plist's date text.
      {"http://text-time.example/", "A blob time", "12", ""},
      {"http://markup.example/", "&lt;b&gt;bold&lt;/b&gt; &amp; co", "", "01-01-2001  00:00:06"},
      {"http://blob-count.example/", "", "", "01-01-2001  00:00:05"},
      {"http://real-count.example/", "Real count", "", "01-01-2001  00:00:04"},
      // A blob is no URL: the row has none, and the table drops it.
      {"", "Blob URL", "3", "01-01-2001  00:00:03"},
      // A NUL ends the text, as it ends a cell for every reader of the table.
      {"http://nul.example/", "A", "7", "01-01-2001  00:00:02"},
      // Bytes that are not UTF-8 become U+FFFD, as the converter makes them.
      {"http:/\xef\xbf\xbd",
       "\xef\xbf\xbd"
       "a"
       "\xef\xbf\xbd",
       "1", "01-01-2001  00:00:01"},
  };
  EXPECT_EQ(Read(db), expected);
}

// A file may say anything of its own tables, and may be built to make its reader work without
// end. Each table is read front to back whatever the file says of it: statistics that would
// have the engine join the tables by scanning one for every row of the other change nothing.
TEST(HistoryDb, TheWorkDoesNotDependOnWhatTheFileSaysOfItself) {
  ScratchFolder scratch;
  const fs::path plain = scratch.path / "plain.db";
  const fs::path forged = scratch.path / "forged.db";
  const std::string make = "python3 \"" + std::string(std::getenv("WG_SOURCE_DIR")) +
                           "/tests/history/make_history_db.py\" large \"" + plain.string() +
                           "\" --items 3000 --visits 6000";
  ASSERT_EQ(std::system(make.c_str()), 0);
  fs::copy_file(plain, forged);
  Execute(forged, R"(
    ANALYZE; DELETE FROM sqlite_stat1;
    INSERT INTO sqlite_stat1 VALUES ('history_visits', NULL, '10'), ('history_items', NULL, '1'),
      ('history_items', 'sqlite_autoindex_history_items_1', '1 1');
  )");
  HistoryDbReading without, with;
  Collect rows_without, rows_with;
  ASSERT_EQ(ReadHistoryDb(plain.string(), rows_without, &without), HistoryDbStatus::Read);
  ASSERT_EQ(ReadHistoryDb(forged.string(), rows_with, &with), HistoryDbStatus::Read);
  EXPECT_EQ(rows_with.rows, rows_without.rows);
  EXPECT_EQ(with.steps, without.steps);
  // A scan takes a handful of steps a row: nothing is read again and again.
  EXPECT_LT(without.steps, 20u * (3000 + 6000));
}

TEST(HistoryDb, ColumnsComputedOnReadingAreRefused) {
  ScratchFolder scratch;
  const fs::path db = scratch.path / "History.db";
  Make("rules", db);
  // A title made as the file's author likes, as large as they like, for every row read.
  Execute(db, R"(
    ALTER TABLE history_visits RENAME TO visits;
    CREATE TABLE history_visits (id INTEGER PRIMARY KEY, history_item INTEGER, visit_time REAL,
      title TEXT GENERATED ALWAYS AS (printf('%.*c', 2000000, 'x')) VIRTUAL);
    INSERT INTO history_visits (id, history_item, visit_time)
      SELECT id, history_item, visit_time FROM visits;
  )");
  EXPECT_TRUE(Read(db, HistoryDbStatus::NotHistory).empty());
}

TEST(HistoryDb, AValueLongerThanAnyHistoryHoldsIsRefused) {
  ScratchFolder scratch;
  const fs::path db = scratch.path / "History.db";
  Make("rules", db);
  Execute(db, "UPDATE history_visits SET title = CAST(zeroblob(17000000) AS TEXT) WHERE id = 1;");
  EXPECT_TRUE(Read(db, HistoryDbStatus::TooLarge).empty());
}

TEST(HistoryDb, AReadingCanBeStopped) {
  ScratchFolder scratch;
  const fs::path db = scratch.path / "History.db";
  Make("rules", db);
  std::atomic<bool> cancel{true};
  HistoryDbReading reading;
  reading.cancel = &cancel;
  Collect sink;
  EXPECT_EQ(ReadHistoryDb(db.string(), sink, &reading), HistoryDbStatus::Cancelled);
  EXPECT_TRUE(sink.rows.empty());
}

// Every visit, newest first (of visits at one time, the later one first), with what the Visits
// view tells of it; a visit without a title of its own shows its site's.
TEST(HistoryDb, EveryVisitWithWhatItWas) {
  ScratchFolder scratch;
  const fs::path db = scratch.path / "History.db";
  Make("visits", db);
  CollectVisits sink;
  ASSERT_EQ(ReadHistoryDb(db.string(), sink), HistoryDbStatus::Read);
  const std::string end = "http://end.example/?a=1&amp;b=&lt;2&gt;";
  auto visit = [](std::vector<std::string> cells, VisitTime time) {
    return CollectedVisit{cells, cells[0], time};
  };
  const std::vector<CollectedVisit> expected = {
      visit({"08-03-2023  20:26:41", end, "The end &amp; &lt;more&gt;", "", "", "",
             "http://middle.example/", "", "This device", "2"},
            1678307201000000),
      visit({"08-03-2023  20:26:40", "http://middle.example/", "", "", "", "",
             "http://start.example/", end, "This device", "1"},
            1678307200500000),
      visit({"08-03-2023  20:26:40", "http://start.example/", "", "", "", "", "",
             "http://middle.example/", "This device", "1"},
            1678307200250000),
      visit({"07-08-2021  03:33:20", "http://form.example/post", "Posted", "", "Yes", "", "", "",
             "7", "1"},
            1628307200000000),
      visit({"07-08-2021  03:33:20", "http://broken.example/", "Not found", "Yes", "", "", "", "",
             "This device", "1"},
            1628307200000000),
      visit({"13-04-2021  09:46:40", "http://typed.example/", "", "", "", "Yes", "", "", "Synced",
             "1"},
            1618307200123456),
      visit({"06-01-2020  10:40:00", end, "An older visit", "", "", "", "", "", "Synced", "2"},
            1578307200000000),
  };
  EXPECT_EQ(sink.visits, expected);
  // The sites' rows are those of a sink without visits, each with its last visit's moment.
  Collect sites;
  ASSERT_EQ(ReadHistoryDb(db.string(), sites), HistoryDbStatus::Read);
  EXPECT_EQ(sink.rows, sites.rows);
  ASSERT_EQ(sink.site_times.size(), 6u);
  EXPECT_EQ(sink.site_times[0],
            std::make_pair(std::string("08-03-2023  20:26:41"), VisitTime{1678307201000000}));
}

TEST(HistoryDb, AnImageInMemoryReadsAsTheFileDoes) {
  ScratchFolder scratch;
  const fs::path db = scratch.path / "History.db";
  Make("rules", db);
  const std::string image = ReadBytes(db);
  Collect sink;
  EXPECT_EQ(ReadHistoryDbImage(image.data(), image.size(), sink), HistoryDbStatus::Read);
  EXPECT_EQ(sink.rows, Read(db));
  EXPECT_EQ(ReadBytes(db), image) << "the image was written to";
}

TEST(HistoryDb, FilesThatAreNoHistoryGiveNoRows) {
  ScratchFolder scratch;
  const fs::path rules = scratch.path / "rules.db";
  Make("rules", rules);
  const auto from_rules = [&rules](const fs::path& p) { fs::copy_file(rules, p); };
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> make;
    HistoryDbStatus status;
  };
  const std::vector<Case> cases = {
      {"a damaged schema", [](const fs::path& p) { Make("damaged", p); }, HistoryDbStatus::Damaged},
      {"the header alone",
       [](const fs::path& p) { std::ofstream(p, std::ios::binary) << kSqliteHeader; },
       HistoryDbStatus::Damaged},
      {"cut off after its first page",
       [&](const fs::path& p) {
         from_rules(p);
         fs::resize_file(p, 4096);
       },
       HistoryDbStatus::Damaged},
      {"the visits' page overwritten",
       [&](const fs::path& p) {
         from_rules(p);
         const int page = RootPage(p, "history_visits");
         std::fstream f(p, std::ios::in | std::ios::out | std::ios::binary);
         f.seekp(static_cast<std::streamoff>(page - 1) * kPageSize);
         f << std::string(kPageSize, '\xee');
       },
       HistoryDbStatus::Damaged},
      {"another program's database", [](const fs::path& p) { Make("foreign", p); },
       HistoryDbStatus::NotHistory},
      {"the items without the visits",
       [&](const fs::path& p) {
         from_rules(p);
         Execute(p, "DROP TABLE history_visits;");
       },
       HistoryDbStatus::NotHistory},
      {"a column missing",
       [&](const fs::path& p) {
         from_rules(p);
         Execute(p, "ALTER TABLE history_visits DROP COLUMN title;");
       },
       HistoryDbStatus::NotHistory},
      // A view could run whatever its author wrote; it is not taken for the table.
      {"the items as a view",
       [&](const fs::path& p) {
         from_rules(p);
         Execute(p,
                 "ALTER TABLE history_items RENAME TO items;"
                 "CREATE VIEW history_items AS SELECT * FROM items;");
       },
       HistoryDbStatus::NotHistory},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path path = scratch.path / (std::string(c.name) + ".db");
    c.make(path);
    EXPECT_TRUE(Read(path, c.status).empty());
  }
  // Tables without rows are a history without sites.
  const fs::path empty = scratch.path / "empty.db";
  from_rules(empty);
  Execute(empty, "DELETE FROM history_visits; DELETE FROM history_items;");
  EXPECT_TRUE(Read(empty).empty());
}

TEST(HistoryDb, TheHeaderTellsADatabase) {
  ScratchFolder scratch;
  const std::string header(kSqliteHeader);
  const struct {
    const char* name;
    std::string bytes;
    bool database;
  } cases[] = {
      {"header and more", header + "rest of the file", true},
      {"header alone", header, true},
      {"header without its NUL", "SQLite format 3 and more", false},
      {"one byte short", header.substr(0, 15), false},
      {"a binary plist", "bplist00\xd1\x01\x02", false},
      {"empty", "", false},
  };
  for (const auto& c : cases) {
    const fs::path path = scratch.path / c.name;
    std::ofstream(path, std::ios::binary) << c.bytes;
    EXPECT_EQ(IsSqliteFile(path.string()), c.database) << c.name;
  }
  EXPECT_FALSE(IsSqliteFile((scratch.path / "missing").string()));
  EXPECT_FALSE(IsSqliteFile(scratch.path.string())) << "a folder";
}

// Inputs kept from fuzzing the reader (fuzz_db.sh): each is read, or refused without rows.
TEST(HistoryDb, KeptFuzzInputsAreReadOrRefusedCleanly) {
  const fs::path folder = fs::path(std::getenv("WG_SOURCE_DIR")) / "tests/history/db_regressions";
  if (!fs::exists(folder)) GTEST_SKIP() << "no inputs kept";
  for (const auto& entry : fs::directory_iterator(folder)) {
    SCOPED_TRACE(entry.path().filename().string());
    const std::string image = ReadBytes(entry.path());
    Collect sink;
    if (ReadHistoryDbImage(image.data(), image.size(), sink) != HistoryDbStatus::Read) {
      EXPECT_TRUE(sink.rows.empty());
    }
    for (const Row& row : sink.rows) EXPECT_LE(row.url.size(), kMaxCellValue);
  }
}

}  // namespace
