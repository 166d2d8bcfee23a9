/*
 * Indexes the database file, its log and its journal by page number, so that a page can be copied
 * out as any of several states held it. Open has to succeed before the reads, since it sets the
 * page size and the pointers they use; the byte sources are kept by pointer and must outlive the
 * store. Read turns a state into one log frame, one journal record or the file's own page.
 */
#include "recovery/pages.h"

#include <algorithm>

bool PageStore::Open(const ByteSource& db, const ByteSource* wal, const ByteSource* journal,
                     std::string& error) {
  m_db = &db;
  uint8_t first[100];
  if (db.Size() < sizeof first || !db.Read(0, first, sizeof first) ||
      !ParseDbHeader(first, m_header)) {
    error = "not a SQLite database";
    return false;
  }
  const uint32_t page_size = m_header.page_size;
  const uint64_t whole_pages = db.Size() / page_size;
  // A part page at the end is not counted: 10,000 bytes in pages of 4,096 give 2.
  m_file_pages = whole_pages > UINT32_MAX - 1 ? UINT32_MAX - 1 : static_cast<uint32_t>(whole_pages);

  if (wal) {
    m_wal_bytes = wal;
    m_wal = ReadWal(*wal, page_size);
  }
  // Any image names at most one page, so no page number past these counts can be reached
  // from a page that exists; a crafted number beyond them is no page at all.
  uint64_t cap = uint64_t{m_file_pages} + m_wal.frames.size();
  if (journal) {
    m_journal_bytes = journal;
    // A record is longer than the page image in it, so this quotient is never below the number of
    // records.
    const uint64_t journal_cap = cap + journal->Size() / page_size;
    m_journal = ReadJournal(*journal, page_size,
                            static_cast<uint32_t>(std::min<uint64_t>(journal_cap, UINT32_MAX - 1)));
    cap += m_journal.pages.size();
  }
  cap = std::min<uint64_t>(cap, UINT32_MAX - 1);
  m_max_page = m_file_pages;
  for (uint32_t n = 0; n < m_wal.frames.size(); ++n) {
    const uint32_t page = m_wal.frames[n].page;
    if (page == 0 || page > cap) continue;
    // Frame numbers go in rising, which the binary search in NewestFrame relies on.
    m_frames_of_page[page].push_back(n + 1);
    m_max_page = std::max(m_max_page, page);
  }
  for (uint32_t n = 0; n < m_journal.pages.size(); ++n) {
    const uint32_t page = m_journal.pages[n].page;
    if (page > cap) continue;
    // The first record of a page wins: if records 1 and 4 both hold page 7, the entry stays 1.
    m_journal_of_page.emplace(page, n + 1);
    m_max_page = std::max(m_max_page, page);
  }

  // The live header is page 1's live image: the log may hold a newer one.
  if (const uint32_t frame = LiveFrame(1)) {
    std::vector<uint8_t> page(page_size);
    DbHeader logged;
    // A logged header with another page size is refused, because the frames and counts above were
    // worked out with this one.
    if (FramePage(frame, page.data()) && ParseDbHeader(page.data(), logged) &&
        logged.page_size == page_size)
      m_header = logged;
  }
  uint64_t live = m_wal.last_commit     ? m_wal.db_size
                  : m_header.page_count ? m_header.page_count
                                        : m_file_pages;
  // A header that claims 500 pages when no image goes past page 120 gives 120.
  m_live_pages = static_cast<uint32_t>(std::min<uint64_t>(live, m_max_page));
  return true;
}

bool PageStore::FilePage(uint32_t page, uint8_t* out) const {
  if (page == 0 || page > m_file_pages) return false;
  return m_db->Read(uint64_t{page - 1} * page_size(), out, page_size());
}

bool PageStore::FramePage(uint32_t frame, uint8_t* out) const {
  if (frame == 0 || frame > m_wal.frames.size()) return false;
  return m_wal_bytes->Read(m_wal.frames[frame - 1].data, out, page_size());
}

bool PageStore::JournalRecord(uint32_t record, uint8_t* out) const {
  if (record == 0 || record > m_journal.pages.size()) return false;
  return m_journal_bytes->Read(m_journal.pages[record - 1].data, out, page_size());
}

uint32_t PageStore::NewestFrame(uint32_t page, uint32_t limit, uint32_t generation) const {
  const auto found = m_frames_of_page.find(page);
  if (found == m_frames_of_page.end()) return 0;
  const std::vector<uint32_t>& frames = found->second;
  // With frames 2, 5 and 9 and a limit of 6, the search lands on 9 and the first step back gives
  // 5. Frames of another use are stepped over.
  for (auto it = std::upper_bound(frames.begin(), frames.end(), limit); it != frames.begin();) {
    const uint32_t frame = *--it;
    const WalFrame& f = m_wal.frames[frame - 1];
    const bool current = f.state == FrameState::Committed || f.state == FrameState::Uncommitted;
    if (generation == 0 ? current : (f.state == FrameState::Earlier && f.generation == generation))
      return frame;
  }
  return 0;
}

uint32_t PageStore::LiveFrame(uint32_t page) const {
  return m_wal.last_commit ? NewestFrame(page, m_wal.last_commit, 0) : 0;
}

bool PageStore::Read(const PageState& state, uint32_t page, uint8_t* out) const {
  uint32_t frame = 0;
  switch (state.kind) {
    case PageState::Live: frame = LiveFrame(page); break;
    case PageState::Log: frame = NewestFrame(page, state.frame, state.generation); break;
    case PageState::Journal: {
      const auto found = m_journal_of_page.find(page);
      if (found != m_journal_of_page.end()) return JournalRecord(found->second, out);
      break;
    }
    case PageState::File: break;
  }
  // Frame 0 means the log has no image for this state, so the file's own page stands.
  return frame ? FramePage(frame, out) : FilePage(page, out);
}
