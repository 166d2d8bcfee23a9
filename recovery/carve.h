// Recovery of the records a SQLite database's files still hold but its tables no longer show:
// rows deleted or overwritten by an update, found in the write-ahead log's older page images,
// in pages on the free list, in the freeblocks and unallocated space of live pages, in the
// database file's own pages that the log has replaced, and in a rollback journal.
//
// The files are read as bytes, never through SQLite, and never written. "Live" is the state
// SQLite would show: the database file with the log's committed frames applied. A record that
// equals a live row (a copy the b-tree left behind when it moved cells, an older page image of
// an unchanged row) is never reported; a record whose rowid a live row has, with other values,
// is reported as superseded, every other record as deleted.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "recovery/byte_source.h"
#include "recovery/logs.h"
#include "recovery/schema.h"

enum class RecordStatus : uint8_t {
  Deleted,     // no live row has its rowid (or, where its rowid was lost, its values)
  Superseded,  // an older version of a live row: the rowid is live, the values differ
};

// The file a record was found in.
enum class RecordFile : uint8_t { Database, Wal, Journal };

// Where in its page image a record lay.
enum class RecordArea : uint8_t {
  Cell,         // a cell of the page as that image has it
  Freeblock,    // a freeblock: a deleted cell whose first four bytes the free space overwrote
  Unallocated,  // between the cell pointers and the cells, where freed cells also end up
};

// What the page of a record found in the database file is in the live state.
enum class PageKind : uint8_t {
  Live,      // a page of a live table
  Free,      // on the free list
  Unused,    // used by nothing (or past the database's end)
  Replaced,  // replaced by the log: the file's own image is an older state of the page
};

struct RecordPlace {
  RecordFile file = RecordFile::Database;
  RecordArea area = RecordArea::Cell;
  PageKind kind = PageKind::Live;  // of a page of the database file
  uint32_t page = 0;               // the page's number in the database
  uint32_t offset = 0;             // the record's cell within the page
  uint32_t frame = 0;  // the log's frame (from 1), or the journal's page record (from 1); 0 none
  FrameState frame_state = FrameState::Committed;  // of a log frame
  uint32_t commit = 0;  // the commit (from 1) a committed log frame belongs to
};

struct RecoveredRecord {
  std::optional<std::string> table;  // empty when the table cannot be told
  std::optional<int64_t> rowid;      // empty when the rowid was lost
  // One a column of the table (of the record, when the table is not told); text in UTF-8 with
  // U+FFFD for undecodable bytes; Unknown where the bytes could not be read. The INTEGER
  // PRIMARY KEY column holds the rowid.
  std::vector<Value> values;
  RecordStatus status = RecordStatus::Deleted;
  RecordPlace place;    // of the newest copy
  uint32_t copies = 1;  // copies of the record found in all
};

struct CarveOptions {
  // When not empty, only records of these tables are recovered (and records whose table
  // cannot be told are left out).
  std::vector<std::string> tables;
};

struct CarveResult {
  bool readable = false;
  std::string error;                        // why the database could not be read
  std::vector<TableSchema> tables;          // the live schema's tables
  std::vector<TableSchema> dropped_tables;  // tables known only from deleted schema records
  std::vector<RecoveredRecord> records;
  // What was read.
  uint32_t page_size = 0;
  uint32_t pages = 0;  // in the database's live state
  uint32_t wal_frames = 0;
  uint32_t wal_commits = 0;
  uint32_t journal_pages = 0;
};

// Reads the database with its log and journal (either may be absent).
CarveResult CarveDatabase(const ByteSource& db, const ByteSource* wal, const ByteSource* journal,
                          const CarveOptions& options = {});

// The place in words, such as "write-ahead log frame 12 (page 5, commit 3), freeblock at
// offset 3012".
std::string DescribePlace(const RecordPlace& place);

// The record as one line of JSON (without the line feed):
// {"table": ..., "rowid": ..., "values": [...], "status": ..., "source": ..., "page": ...,
//  "offset": ..., "frame": ...}
std::string RecordJson(const RecoveredRecord& record);

// The word the JSON gives for where a record came from: "wal", "journal", "freelist",
// "freeblock", "unallocated", or "database" for a cell of the database file's own image of a
// page that the log has replaced.
const char* SourceName(const RecordPlace& place);
