// The two files SQLite keeps beside a database: the write-ahead log (whole page images, each a
// frame, grouped into committed transactions) and the rollback journal (the images of pages as
// they were before a transaction changed them). Both are read for their page images: the log's
// committed frames are part of the database's current state, and every other image is an older
// state of a page.
#pragma once

#include <cstdint>
#include <vector>

#include "recovery/byte_source.h"

enum class FrameState : uint8_t {
  Committed,    // part of a transaction the log committed
  Uncommitted,  // valid, after the log's last commit: a transaction that never finished
  Earlier,      // left from an earlier use of the log (other salts)
  Invalid,      // the log's own salts, past the end of its valid frames (a torn write)
};

struct WalFrame {
  uint32_t page = 0;
  uint32_t db_size = 0;  // the database's size in pages after a commit frame, else 0
  FrameState state = FrameState::Invalid;
  uint32_t commit = 0;      // the ordinal (from 1) of the commit a committed frame belongs to
  uint32_t generation = 0;  // 0 for the log's current use, then one for each earlier use
  uint64_t data = 0;        // where the page image starts in the log
};

struct WalIndex {
  bool header_valid = false;
  uint32_t page_size = 0;
  uint32_t last_commit = 0;  // the frame number (from 1) of the last commit; 0 for none
  uint32_t commits = 0;
  uint32_t db_size = 0;          // after the last commit
  std::vector<WalFrame> frames;  // frame n is frames[n - 1]
};

// Reads the log's header and every frame's header, and follows the checksums to tell which
// frames are committed. A log whose header is damaged still gives its frames (as earlier ones)
// when its page size is the database's.
WalIndex ReadWal(const ByteSource& wal, uint32_t page_size);

struct JournalPage {
  uint32_t page = 0;
  uint64_t data = 0;  // where the page image starts in the journal
  bool checksum_ok = false;
};

struct JournalIndex {
  bool header_valid = false;
  std::vector<JournalPage> pages;  // record n is pages[n - 1]
};

// Reads the page records of every segment of a rollback journal. A journal whose header was
// zeroed (as one kept for reuse is after its commit) still gives the records that agree on a
// nonce.
JournalIndex ReadJournal(const ByteSource& journal, uint32_t page_size, uint32_t max_page);
