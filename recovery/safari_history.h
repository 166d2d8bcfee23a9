// The browser's history as a History.db's own bytes still hold it after a clear: the sites and
// visits recovered from the database, its write-ahead log and its journal, joined with the live
// rows to name a visit's site; the browser's record of what was cleared (history_tombstones,
// live and recovered); and the sync generations of its metadata. Every recovered row says where
// it was found; a value that could not be read is left empty, never filled in.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "history/history_db.h"
#include "history/history_db_facts.h"
#include "history/history_table.h"
#include "history/loader.h"
#include "recovery/carve.h"

// Times are the browser's: seconds since 2001-01-01 00:00:00 UTC. Text is as the file holds it
// (UTF-8, U+FFFD for bytes that are not), not yet made a cell.
struct RecoveredSite {
  std::optional<int64_t> id;
  std::optional<std::string> url;
  std::optional<std::string> title;  // of its latest visit with a title, live or recovered
  std::optional<int64_t> visit_count;
  std::optional<double> last_visit;  // its latest visit found, live or recovered
  RecordStatus status = RecordStatus::Deleted;
  std::string place;  // in words, "older version, ..." for a superseded row
};

struct RecoveredVisit {
  std::optional<int64_t> id, item;
  std::optional<double> time;
  std::optional<std::string> url;         // of its site: the live one, else a recovered one
  bool site_recovered = false;            // the URL is a recovered site's
  std::optional<std::string> title;       // its own
  std::optional<std::string> site_title;  // its site's, as the live reader gives it
  bool title_unread = false;              // its own title's bytes could not be read
  std::optional<bool> load_successful, http_non_get, synthesized;
  std::optional<std::string> redirect_source_url, redirect_destination_url;
  std::optional<int64_t> origin;
  std::optional<int64_t> site_visit_count;
  RecordStatus status = RecordStatus::Deleted;
  std::string place;
};

// A range of history that the browser cleared, as a row of history_tombstones records it.
struct ClearedRange {
  std::optional<int64_t> id;
  std::optional<double> start, end;
  enum class Site : uint8_t {
    All,        // no site: every site's history in the range
    Url,        // the site's URL
    Encrypted,  // stored as a blob, which the browser encrypts
    Unknown,    // the value could not be read
  };
  Site site = Site::All;
  std::string url;
  std::optional<int64_t> generation;
  bool recovered = false;  // a deleted or older row found in the bytes, not a live one
  std::string place;       // where a recovered one was found
};

// A row of the metadata whose key names a generation (the browser's count of sync changes).
struct SyncGeneration {
  std::string key;
  std::string value;  // as text: a number in decimal, a blob in hex
  bool recovered = false;
  std::string place;
};

struct SafariRecovery {
  bool carved = false;                 // the bytes could be read as a database
  std::string error;                   // why not
  std::vector<RecoveredSite> sites;    // newest last visit first, those without one last
  std::vector<RecoveredVisit> visits;  // newest first, those without a time last
  std::vector<ClearedRange> cleared;   // by start, live and recovered
  std::vector<SyncGeneration> generations;
};

// The bytes of the private copy at `copy` and of the -wal and -journal beside it, carved for the
// browser's tables. This must come before SQLite opens the copy, which rolls a journal back
// into it and so puts back what was to be found.
CarveResult CarveHistoryCopy(const std::string& copy);

// The carved records joined with the live state. A record that SQLite shows as a live row (the
// same id and values) is never reported; one whose id is live with other values is an older
// version.
SafariRecovery JoinSafariRecovery(const CarveResult& carved, const HistoryDbFacts& facts);
// What of the live state the join needs for these carved records: the live sites and visits
// only when a site or a visit was found in the bytes.
FactsScope FactsNeeded(const CarveResult& carved);

// Both, for a private copy: its bytes first, then its live state through SQLite.
HistoryDbStatus RecoverSafariHistory(const std::string& copy, SafariRecovery& out,
                                     HistoryDbReading* reading = nullptr);

// The recovered sites (and, for a sink that WantsVisits, the visits) with their cells made as the
// live reader makes them, each after SetRowRecoveredFrom(its place); SetRowRecoveredFrom("")
// after the last.
void FeedRecoveredRows(const SafariRecovery& recovery, HistoryRowSink& sink);

// The range in words: "History between 3 Mar 2024 20:14 and 21:02 was cleared" (the end's
// date only when it is another day), with "of SITE" after "History" when it names one; in local
// time, or in UTC with " (UTC)" at the end. A range open at either end (the browser clears all
// history from the distant past to the distant future) says "up to", "from ... on" or "All".
std::string ClearedLine(const ClearedRange& range, bool utc);

// A load's reading of a History.db that recovers as well, for LoadHistory: the live rows as
// ever, then the recovered ones, all from the one private copy. A History.plist is read as
// ever, with nothing to recover.
class RecoveringHistoryReader : public HistoryFileReader {
 public:
  // The live rows into `sink` as LoadHistory's own reading puts them, then the recovered rows.
  explicit RecoveringHistoryReader(HistoryRowSink& sink);
  // The live rows read by `inner`; the recovered ones are only kept (Recovery()). They are
  // there before `inner` reads, so that a reader which streams its rows in order can merge them.
  explicit RecoveringHistoryReader(HistoryFileReader& inner);

  HistoryDbStatus ReadDatabase(const std::string& copy, const std::atomic<bool>* cancel) override;
  bool ReadXml(const std::string& xml) override;

  // What the last database read held; empty for a property list, and after a failed read.
  const SafariRecovery& Recovery() const { return m_recovery; }

 private:
  HistoryRowSink* m_sink = nullptr;
  HistoryFileReader* m_inner = nullptr;
  SafariRecovery m_recovery;
};
