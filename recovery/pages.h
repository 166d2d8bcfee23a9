// The database's pages as each of its states holds them: the live state (the file with the
// log's committed frames), the file alone, the log as of any of its frames, and the journal's
// images. Pages are copied out one at a time; nothing holds a file whole.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "recovery/byte_source.h"
#include "recovery/logs.h"
#include "recovery/sqlite_format.h"

struct PageState {
  enum Kind : uint8_t {
    Live,     // the file with the log's committed frames
    File,     // the database file alone
    Log,      // the file with the log's frames of one use, up to `frame`
    Journal,  // the file with the journal's images put back
  };
  Kind kind = Live;
  uint32_t frame = 0;
  uint32_t generation = 0;
};

// What a page is in the live state.
enum class PageRole : uint8_t {
  Unused,
  TableInterior,
  TableLeaf,
  Index,
  Overflow,
  FreeTrunk,
  FreeLeaf,
  PointerMap,
  LockByte,
};

class PageStore {
 public:
  // False, with the reason, when `db` is not a SQLite database.
  bool Open(const ByteSource& db, const ByteSource* wal, const ByteSource* journal,
            std::string& error);

  const DbHeader& header() const { return m_header; }
  uint32_t page_size() const { return m_header.page_size; }
  uint32_t usable() const { return m_header.usable; }
  uint32_t file_pages() const { return m_file_pages; }
  uint32_t live_pages() const { return m_live_pages; }
  // The highest page number any image holds.
  uint32_t max_page() const { return m_max_page; }
  const WalIndex& wal() const { return m_wal; }
  const JournalIndex& journal() const { return m_journal; }

  // Images into `out` (page_size bytes); false when the image is not there.
  bool FilePage(uint32_t page, uint8_t* out) const;
  bool FramePage(uint32_t frame, uint8_t* out) const;
  bool JournalRecord(uint32_t record, uint8_t* out) const;

  // The page as a state holds it.
  bool Read(const PageState& state, uint32_t page, uint8_t* out) const;
  // The committed frame that gives a page its live image, or 0 when the file does.
  uint32_t LiveFrame(uint32_t page) const;

 private:
  uint32_t NewestFrame(uint32_t page, uint32_t limit, uint32_t generation) const;

  const ByteSource* m_db = nullptr;
  const ByteSource* m_wal_bytes = nullptr;
  const ByteSource* m_journal_bytes = nullptr;
  DbHeader m_header;
  uint32_t m_file_pages = 0, m_live_pages = 0, m_max_page = 0;
  WalIndex m_wal;
  JournalIndex m_journal;
  std::unordered_map<uint32_t, std::vector<uint32_t>> m_frames_of_page;  // ascending
  std::unordered_map<uint32_t, uint32_t> m_journal_of_page;              // its first record
};
