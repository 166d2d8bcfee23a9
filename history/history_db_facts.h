// What a recovery from a History.db's bytes needs of the database as SQLite shows it: the live
// sites and visits by their ids (to tell a deleted row from a live one, and to name the site of
// a recovered visit), the browser's record of what was cleared (history_tombstones) and its
// metadata (the sync generations). Read with the guards of every reading here.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "history/history_db.h"

// A value as the file holds it.
struct DbValue {
  enum class Kind : uint8_t { Null, Integer, Real, Text, Blob };
  Kind kind = Kind::Null;
  int64_t integer = 0;
  double real = 0;
  std::string bytes;  // text (UTF-8) or blob
};

struct LiveHistoryItem {
  int64_t id = 0;
  DbValue url;
  DbValue visit_count;
};

struct LiveHistoryVisit {
  int64_t id = 0;
  int64_t item = 0;
  DbValue time;
  DbValue title;
};

struct LiveTombstone {
  DbValue id, start_time, end_time, url, generation;
};

struct LiveMetadata {
  DbValue key, value;
};

struct HistoryDbFacts {
  // Rows whose id (and a visit's site) is an integer, the only ones a row can name; sorted by id.
  std::vector<LiveHistoryItem> items;
  std::vector<LiveHistoryVisit> visits;
  // Empty where the file's version has no such table.
  std::vector<LiveTombstone> tombstones;
  std::vector<LiveMetadata> metadata;

  const LiveHistoryItem* Item(int64_t id) const;
  const LiveHistoryVisit* Visit(int64_t id) const;
};

// How much of the live state to read. The sites and visits are every row of the history once
// more (more memory than the rows the window keeps); they serve only to judge sites and visits
// found in the bytes, and bytes that hold none need only the small tables. The sites' and
// visits' tables are still checked to be there.
enum class FactsScope { Everything, WithoutSitesAndVisits };

// Reads them from the private copy at `path`, as ReadHistoryDb takes it.
HistoryDbStatus ReadHistoryDbFacts(const std::string& path, HistoryDbFacts& facts,
                                   HistoryDbReading* reading = nullptr,
                                   FactsScope scope = FactsScope::Everything);
