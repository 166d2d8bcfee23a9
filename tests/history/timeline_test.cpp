// The timeline readers: the converter's XML read whole, and databases made to mislead or
// exhaust the reader. The exporter's end-to-end test compares whole timelines with Python's
// own readings; these cover what a well-made file never shows.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "history/timeline.h"
#include "tests/history/history_db_fixtures.h"

namespace {

using namespace history_db_fixtures;

// An entry as text, to compare and to print.
std::string Describe(const TimelineEntry& e) {
  // A missing value prints as a bare dash and a present one in quotes, so an empty title ('') and
  // no title at all (-) compare as different.
  const auto text = [](const TimelineText& t) {
    return t.present ? "'" + std::string(t.text) + "'" : "-";
  };
  // The part common to all kinds: the time in microseconds after 1970, then URL, title and visit
  // count. The expected strings in the cases below are spelled in this format, so a change here
  // means changing them too.
  std::string out = std::to_string(e.time) + " " + text(e.url) + " " + text(e.title) + " " +
                    (e.visit_count.present ? std::to_string(e.visit_count.value) : "-");
  // Only a visit from a database has ids and redirect partners to print; for the other kinds these
  // fields are left out rather than printed as dashes.
  if (e.kind == TimelineKind::kDatabaseVisit) {
    out += " #" + std::to_string(e.visit_id) + " of " + std::to_string(e.item_id) + " " +
           text(e.redirect_source_url) + ">" + text(e.redirect_destination_url);
  }
  // The flags are printed only when they say something: a successful GET adds nothing, a failed
  // POST adds " failed post", in that order.
  if (e.kind != TimelineKind::kDatabaseSite) {
    out += e.load_successful ? "" : " failed";
    out += e.http_non_get ? " post" : "";
  }
  // The list is held by pointer and may be null; its URLs print in the order given, one " >"
  // before each.
  if (e.redirect_urls)
    for (const std::string& url : *e.redirect_urls) out += " >" + url;
  return out;
}

// A sink that turns each entry into text while Add runs, so what the tests compare later holds no
// views into the reader's memory.
class Collect : public TimelineSink {
 public:
  // Noted so that a test can tell a reading that failed before any entry from one that failed
  // midway.
  bool Begin(TimelineKind) override {
    begun = true;
    return true;
  }
  // The entry is stored before the limit is looked at, so the one that reaches the limit is kept.
  // With stop_after at 2, the first call returns true, the second returns false, and two entries
  // remain.
  bool Add(const TimelineEntry& entry) override {
    entries.push_back(Describe(entry));
    return entries.size() < stop_after;
  }
  bool begun = false;
  // At this default the limit is out of reach and the reading runs to its end.
  size_t stop_after = SIZE_MAX;
  std::vector<std::string> entries;
};

// Writes the XML to a file and reads it back over the default range. The status is checked in here
// with EXPECT, so a wrong one is reported but the caller still gets whatever entries came.
std::vector<std::string> ReadXml(const fs::path& folder, const std::string& xml,
                                 uint64_t& without_time,
                                 PlistTimelineStatus expected = PlistTimelineStatus::Read) {
  const fs::path path = folder / "history.xml";
  // The stream is a temporary, closed at the end of this statement, so the text is on disk before
  // the reader opens it. Binary mode keeps the carriage returns some cases depend on, and each
  // call overwrites the file of the one before.
  std::ofstream(path, std::ios::binary) << xml;
  Collect sink;
  TimelineReading reading;
  EXPECT_EQ(ReadPlistTimeline(path.string(), TimelineRange(), sink, reading), expected);
  without_time = reading.without_time;
  return sink.entries;
}

// Wraps entries in the property list around them, as elements of the WebHistoryDates array. They
// go in unescaped: a case writes its own references and may put comments or odd elements there.
std::string Plist(const std::string& entries) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
         "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
         "<plist version=\"1.0\">\n<dict>\n\t<key>WebHistoryDates</key>\n\t<array>\n" +
         entries +
         "\t</array>\n\t<key>WebHistoryFileVersion</key>\n\t<integer>1</integer>\n"
         "</dict>\n</plist>\n";
}

// 600000000.5 seconds after 2001 in microseconds after 1970.
constexpr const char* kMoment = "1578307200500000";

// Each case pairs raw entries with the lines Describe should give and with the number of entries
// left out for want of a readable time.
TEST(PlistTimeline, EntriesAreReadWhole) {
  ScratchFolder scratch;
  const std::string long_title(70000, 'x');
  struct Case {
    const char* name;
    std::string entries;
    std::vector<std::string> expected;
    uint64_t without_time;
  };
  // References are decoded once only: "&amp;amp;" becomes "&amp;", not "&". A visitCount given as
  // a string counts as absent. In the fourth case only the last two dictionaries count as without
  // a time; the first two are no entries at all. In the last case entries come oldest first: the
  // inner one, at 1 second after 2001, is 978307201000000 and precedes the two that tie.
  const std::vector<Case> cases = {
      {"every key, references decoded",
       "<dict>\n<key></key>\n<string>http://a.example/?x=1&amp;y=&lt;2&gt;</string>\n"
       "<key>lastVisitWasFailure</key>\n<true/>\n<key>lastVisitWasHTTPNonGet</key>\n<true/>\n"
       "<key>lastVisitedDate</key>\n<string>600000000.5</string>\n<key>redirectURLs</key>\n"
       "<array>\n<string>http://b.example/</string>\n<string>http://c.example/</string>\n"
       "</array>\n<key>title</key>\n<string>T &amp;amp; &#233;</string>\n"
       "<key>visitCount</key>\n<integer>12</integer>\n</dict>\n",
       {std::string(kMoment) + " 'http://a.example/?x=1&y=<2>' 'T &amp; \xC3\xA9' 12 failed post"
                               " >http://b.example/ >http://c.example/"},
       0},
      {"a value over lines, carriage returns and all, and one longer than any piece",
       "<dict>\r\n<key></key>\r\n<string>http://a.example/</string>\r\n"
       "<key>lastVisitedDate</key>\r\n<string>600000000.5</string>\r\n<key>title</key>\r\n"
       "<string>one\r\ntwo\nthree</string>\r\n<key>visitCount</key>\r\n<integer>1</integer>\r\n"
       "</dict>\r\n<dict>\n<key></key>\n<string>http://b.example/</string>\n"
       "<key>lastVisitedDate</key>\n<string>600000000.5</string>\n<key>title</key>\n<string>" +
           long_title + "</string>\n</dict>\n",
       {std::string(kMoment) + " 'http://a.example/' 'one\r\ntwo\nthree' 1",
        std::string(kMoment) + " 'http://b.example/' '" + long_title + "' -"},
       0},
      {"keys in any letter case, the first of each standing; an empty title; flags false",
       "<dict>\n<key></key>\n<string>http://a.example/</string>\n<key>LASTVISITEDDATE</key>\n"
       "<string>600000000.5</string>\n<key>lastVisitedDate</key>\n<string>1</string>\n"
       "<key>Title</key>\n<string/>\n<key>title</key>\n<string>second</string>\n"
       "<key>lastVisitWasFailure</key>\n<false/>\n<key>visitCount</key>\n<string>7</string>\n"
       "</dict>\n",
       {std::string(kMoment) + " 'http://a.example/' '' -"},
       0},
      {"not entries: an empty URL, a first value that is no string; entries without a time",
       "<dict>\n<key></key>\n<string></string>\n<key>lastVisitedDate</key>\n"
       "<string>600000000.5</string>\n</dict>\n<dict>\n<key>D</key>\n<array>\n"
       "<integer>1</integer>\n</array>\n<key>lastVisitedDate</key>\n<string>600000000.5</string>\n"
       "</dict>\n<dict>\n<key></key>\n<string>http://nodate.example/</string>\n</dict>\n"
       "<dict>\n<key></key>\n<string>http://baddate.example/</string>\n"
       "<key>lastVisitedDate</key>\n<string>yesterday</string>\n</dict>\n",
       {},
       2},
      {"ties in the file's order; a dictionary inside an entry is one of its own",
       "<dict>\n<key></key>\n<string>http://second.example/</string>\n<key>lastVisitedDate</key>\n"
       "<string>600000000.5</string>\n</dict>\n<dict>\n<key></key>\n"
       "<string>http://first.example/</string>\n<key>extra</key>\n<dict>\n<key></key>\n"
       "<string>http://inner.example/</string>\n<key>lastVisitedDate</key>\n<string>1</string>\n"
       "</dict>\n<key>lastVisitedDate</key>\n<string>600000000.5</string>\n</dict>\n"
       "<!-- a comment <dict> -->\n",
       {"978307201000000 'http://inner.example/' - -",
        std::string(kMoment) + " 'http://second.example/' - -",
        std::string(kMoment) + " 'http://first.example/' - -"},
       0},
  };
  for (const Case& c : cases) {
    uint64_t without_time = 0;
    // This call also fills without_time, so the check of the count has to come after it.
    EXPECT_EQ(ReadXml(scratch.path, Plist(c.entries), without_time), c.expected) << c.name;
    EXPECT_EQ(without_time, c.without_time) << c.name;
  }
}

TEST(PlistTimeline, AValueLongerThanAnyHistoryHoldsIsRefused) {
  ScratchFolder scratch;
  uint64_t without_time = 0;
  // The title is 17 << 20 = 17,825,792 bytes, against the 70,000 that the test above expects to be
  // read whole.
  const std::string entry =
      "<dict>\n<key></key>\n<string>http://a.example/</string>\n"
      "<key>title</key>\n<string>" +
      std::string(17 << 20, 'x') + "</string>\n</dict>\n";
  // The refusal shows in the status, which ReadXml compares; no entry may have reached the sink
  // either.
  EXPECT_TRUE(
      ReadXml(scratch.path, Plist(entry), without_time, PlistTimelineStatus::TooLarge).empty());
}

// Runs statements on a database the way another program would write it.
void Execute(const fs::path& path, const std::string& sql) {
  // ASSERT leaves only this function, not the test that called it; the test goes on with the file
  // as it stands.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.string().c_str(), &db), SQLITE_OK);
  char* error = nullptr;
  // One call runs all the statements in the string, stopping at the first that fails. The message
  // is set only on failure, hence the fallback to an empty string.
  EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK)
      << (error ? error : "");
  // SQLite allocated the message, so SQLite has to free it; a null pointer is allowed here.
  sqlite3_free(error);
  sqlite3_close(db);
}

// What one reading gave, copied out of the sink and the reading so that two readings can be held
// side by side. The steps measure the work done, independent of the machine's speed.
struct DbTimeline {
  HistoryDbStatus status;
  std::vector<std::string> entries;
  uint64_t steps;
  bool begun;
};

// Reads visits or, with the flag false, sites. The cancel flag is optional and belongs to the
// caller, who must keep it alive during the call.
DbTimeline ReadDb(const fs::path& path, bool visits = true,
                  const std::atomic<bool>* cancel = nullptr) {
  Collect sink;
  TimelineReading reading;
  reading.cancel = cancel;
  const HistoryDbStatus status =
      ReadDatabaseTimeline(path.string(), visits, TimelineRange(), sink, reading);
  return {status, sink.entries, reading.steps, sink.begun};
}

TEST(DatabaseTimeline, TheWorkDoesNotDependOnWhatTheFileSaysOfItself) {
  ScratchFolder scratch;
  const fs::path plain = scratch.path / "plain.db";
  const fs::path forged = scratch.path / "forged.db";
  // WG_SOURCE_DIR must be set in the environment, as a string cannot be built from a null pointer.
  // The paths are quoted because they may contain spaces.
  const std::string make = "python3 \"" + std::string(std::getenv("WG_SOURCE_DIR")) +
                           "/tests/history/make_history_db.py\" large \"" + plain.string() +
                           "\" --items 3000 --visits 6000";
  ASSERT_EQ(std::system(make.c_str()), 0);
  // A byte copy, so the two files differ only by the statements run next, and any difference in
  // steps comes from them.
  fs::copy_file(plain, forged);
  // SQLite plans its queries by the sqlite_stat1 table. ANALYZE creates it, then its rows are
  // replaced by false ones claiming 10 visits and 1 site, where the file holds 6000 and 3000.
  Execute(forged, R"(
    ANALYZE; DELETE FROM sqlite_stat1;
    INSERT INTO sqlite_stat1 VALUES ('history_visits', NULL, '10'), ('history_items', NULL, '1'),
      ('history_items', 'sqlite_autoindex_history_items_1', '1 1');
  )");
  // Equal steps show that the false statistics did not change the plan. The limit is 60 * 9000 =
  // 540,000 steps; going through all sites for each visit would touch 6000 * 3000 = 18,000,000
  // rows.
  for (const bool visits : {true, false}) {
    const DbTimeline without = ReadDb(plain, visits), with = ReadDb(forged, visits);
    ASSERT_EQ(without.status, HistoryDbStatus::Read);
    EXPECT_EQ(with.entries, without.entries);
    EXPECT_EQ(with.steps, without.steps);
    EXPECT_EQ(without.entries.size(), visits ? 6000u : 3000u);
    // Scans and lookups by rowid take a few dozen steps a visit: nothing is read again and again.
    EXPECT_LT(without.steps, 60u * (3000 + 6000));
  }
}

// A file of another program's making may have ids that are not the rows' own: the same visits,
// sites and redirects are found through them.
TEST(DatabaseTimeline, IdsThatAreNotRowidsFindTheSameRows) {
  ScratchFolder scratch;
  // In SQLite an id column stands for the rowid only when declared INTEGER PRIMARY KEY. The odd
  // file drops that: the site with id 1 sits at rowid 999, the visit with id 1 at 8589934591, so a
  // lookup by rowid would miss them.
  const fs::path plain = scratch.path / "plain.db", odd = scratch.path / "odd.db";
  Make("timeline", plain);
  Make("timeline", odd);
  // Rows stored in the reverse order, under rowids of their own (the visits' past 2^32); one more
  // site without an id.
  Execute(odd, R"(
    ALTER TABLE history_items RENAME TO items; ALTER TABLE history_visits RENAME TO visits;
    CREATE TABLE history_items (id INTEGER, url TEXT, visit_count INTEGER);
    INSERT INTO history_items (rowid, id, url, visit_count)
      SELECT 1000 - id, id, url, visit_count FROM items ORDER BY id DESC;
    INSERT INTO history_items (id, url, visit_count) VALUES (NULL, 'http://no-id.example/', 1);
    CREATE TABLE history_visits (id NUMERIC, history_item INTEGER, visit_time REAL, title TEXT,
      load_successful INTEGER, http_non_get INTEGER, synthesized INTEGER, redirect_source
      INTEGER, redirect_destination INTEGER, origin INTEGER);
    INSERT INTO history_visits (rowid, id, history_item, visit_time, title, load_successful,
      http_non_get, synthesized, redirect_source, redirect_destination, origin)
      SELECT (1 << 33) - id, id, history_item, visit_time, title, load_successful, http_non_get,
        synthesized, redirect_source, redirect_destination, origin FROM visits ORDER BY id DESC;
    DROP TABLE items; DROP TABLE visits;
  )");
  // Both views are compared, as the visits have to find their sites through the ids while the
  // sites are listed by themselves.
  for (const bool visits : {true, false}) {
    DbTimeline a = ReadDb(plain, visits), b = ReadDb(odd, visits);
    ASSERT_EQ(a.status, HistoryDbStatus::Read);
    ASSERT_EQ(b.status, HistoryDbStatus::Read);
    // Ties go by the file's order here, which is the other way round.
    std::sort(a.entries.begin(), a.entries.end());
    std::sort(b.entries.begin(), b.entries.end());
    // Equality also means that the site added without an id gives no entry.
    EXPECT_EQ(b.entries, a.entries);
  }
}

// Each case starts from a well-formed database and changes one thing in it. Faults in the tables'
// shape must be found before Begin; an overlong value is met only when its row is read, so there
// Begin has already been called.
TEST(DatabaseTimeline, FilesMadeToExhaustTheReaderAreRefused) {
  ScratchFolder scratch;
  struct Case {
    const char* name;
    std::string sql;
    HistoryDbStatus status;
    bool begun;  // the failure comes while the entries are handed on
  };
  // The computed title would cost 2,000,000 characters at each row read though the file stays
  // small. A real column named rowid hides the built-in one, and here it holds 1 in every row; a
  // table made WITHOUT ROWID has none to look up by.
  const std::vector<Case> cases = {
      {"a column computed on reading", R"(
         ALTER TABLE history_visits RENAME TO visits;
         CREATE TABLE history_visits (id INTEGER PRIMARY KEY, history_item INTEGER,
           visit_time REAL, title TEXT GENERATED ALWAYS AS (printf('%.*c', 2000000, 'x')) VIRTUAL);
         INSERT INTO history_visits (id, history_item, visit_time)
           SELECT id, history_item, visit_time FROM visits;)",
       HistoryDbStatus::NotHistory, false},
      {"a title longer than any history holds",
       "UPDATE history_visits SET title = CAST(zeroblob(17000000) AS TEXT) WHERE id = 3;",
       HistoryDbStatus::TooLarge, true},
      {"a column that stands for the rowid", R"(
         ALTER TABLE history_items RENAME TO items;
         CREATE TABLE history_items (id INTEGER PRIMARY KEY, url TEXT, visit_count INTEGER,
           rowid INTEGER);
         INSERT INTO history_items SELECT id, url, visit_count, 1 FROM items;)",
       HistoryDbStatus::NotHistory, false},
      {"tables without rowids", R"(
         ALTER TABLE history_items RENAME TO items;
         CREATE TABLE history_items (id INTEGER PRIMARY KEY, url TEXT, visit_count INTEGER)
           WITHOUT ROWID;
         INSERT INTO history_items SELECT id, url, visit_count FROM items;)",
       HistoryDbStatus::NotHistory, false},
  };
  for (const Case& c : cases) {
    // A file for each case, so that one case's changes do not reach the next.
    const fs::path db = scratch.path / (std::string(c.name) + ".db");
    Make("visits", db);
    Execute(db, c.sql);
    const DbTimeline read = ReadDb(db);
    EXPECT_EQ(read.status, c.status) << c.name;
    EXPECT_EQ(read.begun, c.begun) << c.name;
  }
}

TEST(DatabaseTimeline, AReadingCanBeStoppedByTheCallerOrTheSink) {
  ScratchFolder scratch;
  const fs::path db = scratch.path / "History.db";
  Make("visits", db);
  // Set before the reading starts, so the result does not hang on timing: the reader has to notice
  // it before it calls Begin.
  std::atomic<bool> cancel{true};
  const DbTimeline cancelled = ReadDb(db, true, &cancel);
  EXPECT_EQ(cancelled.status, HistoryDbStatus::Cancelled);
  EXPECT_FALSE(cancelled.begun);

  Collect sink;
  sink.stop_after = 2;
  TimelineReading reading;
  // A sink that returns false gives the same status as the caller's flag; the stopped field is set
  // as well.
  EXPECT_EQ(ReadDatabaseTimeline(db.string(), true, TimelineRange(), sink, reading),
            HistoryDbStatus::Cancelled);
  EXPECT_TRUE(reading.stopped);
  // Exactly two: nothing more is handed on once Add has returned false.
  EXPECT_EQ(sink.entries.size(), 2u);
}

}  // namespace
