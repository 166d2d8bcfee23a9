// The timeline: the entries of a history with the values the file holds, as they are (no XML
// references, not cut to a cell's length), one after another by time, for exports that other
// tools read (JSON Lines, CSV). Memory must not grow with the history's size beyond what the
// order by time needs, so a file is read twice: the first pass notes each entry's moment and
// where it lies, the moments are sorted, and the second pass reads each entry again in that
// order and hands it on at once.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "history/history_db.h"
#include "history/history_table.h"

enum class TimelineKind {
  kDatabaseVisit,  // a History.db visit
  kDatabaseSite,   // a History.db site, at its latest visit
  kPlistEntry,     // a History.plist entry, at its last visit
};

// A value that the file may lack: absent for NULL or a missing key, and for a value of another
// kind than the field holds (a number where text belongs).
struct TimelineText {
  std::string_view text;
  bool present = false;
};
struct TimelineNumber {
  int64_t value = 0;
  bool present = false;
};

// What an entry recovered from the file's bytes, not read from its tables, adds: where it was
// found, in words, and which of its values could not be read (they are written as none).
struct TimelineRecovered {
  std::string_view place;
  bool visit_id_known = true, item_id_known = true;
  bool load_successful_known = true, http_non_get_known = true, synthesized_known = true;
};

// One entry, valid for the call it is handed in.
struct TimelineEntry {
  TimelineKind kind = TimelineKind::kDatabaseVisit;
  VisitTime time = 0;  // microseconds since 1970 UTC
  TimelineText url, title;
  TimelineNumber visit_count;
  // A database's visit.
  int64_t visit_id = 0, item_id = 0;
  bool synthesized = false;
  TimelineNumber origin;
  TimelineText redirect_source_url, redirect_destination_url;
  // A visit, and a plist entry's last visit.
  bool load_successful = true, http_non_get = false;
  // A plist entry: the URLs its last visit was redirected through, in order.
  const std::vector<std::string>* redirect_urls = nullptr;
  // A recovered entry; none for a row of the file's tables.
  const TimelineRecovered* recovered = nullptr;
};

// Where the entries go.
class TimelineSink {
 public:
  virtual ~TimelineSink() = default;
  // Whether an entry of this URL and title is wanted (a search), asked before the rest of it is
  // read.
  virtual bool Wants(const TimelineText& url, const TimelineText& title) {
    (void)url;
    (void)title;
    return true;
  }
  // The first pass found nothing wrong; entries of `kind` follow. False stops the reading.
  virtual bool Begin(TimelineKind kind) {
    (void)kind;
    return true;
  }
  // False stops the reading.
  virtual bool Add(const TimelineEntry& entry) = 0;
};

// The moments an entry is in: from <= time < end.
struct TimelineRange {
  VisitTime from = INT64_MIN;
  VisitTime end = INT64_MAX;
  bool Holds(VisitTime time) const { return time >= from && time < end; }
};

struct TimelineReading : HistoryDbReading {
  // Entries left out for want of a moment: no time, or one that is no time.
  uint64_t without_time = 0;
  // The sink stopped the reading.
  bool stopped = false;
};

// The visits (or, without `visits`, the sites) of the database at `path`, a private copy as
// ReadHistoryDb takes it, read with the same guards: the engine plans no query from what the
// file says of itself (each table is scanned front to back, or a row looked up by its rowid).
// Ties in time go by the visit's id (the site's). A visit is in the timeline when the Visits
// view shows it: its id is an integer and its site is in the file. Nothing reaches the sink
// unless the first pass read the tables whole; a failure in the second (a value too long, a
// damaged page that the first pass did not need) ends the entries there, and the caller drops
// what it made of them. Cancelled when the sink stopped the reading. Tables without rowids are
// none of the browser's: NotHistory. Of the site's latest visit, only times that are numbers
// count, as for the visits.
HistoryDbStatus ReadDatabaseTimeline(const std::string& path, bool visits,
                                     const TimelineRange& range, TimelineSink& sink,
                                     TimelineReading& reading);

enum class PlistTimelineStatus {
  Read,
  Unreadable,  // the converted file could not be read
  TooLarge,    // a value longer than any history holds
  Stopped,     // by the sink, or by the caller
};

// The entries of a History.plist from the converter's XML at `path`: an entry is a dictionary
// whose first key's value is a non-empty string, its URL, as the scanner reads it. Ties in time
// go by the file's order.
PlistTimelineStatus ReadPlistTimeline(const std::string& path, const TimelineRange& range,
                                      TimelineSink& sink, TimelineReading& reading);
