// How a row's cells are kept: one after another in a record, each behind a byte that says how.
// Most of what a history's rows hold repeats or follows from something else: a site's URL and
// title come back in every one of its visits, a source's name in each of its rows, a visit's
// flags and origin are one of a few words, and the dates are the row's moment as the screen
// shows it. A record keeps such a cell as the address of the one copy, as a code, or as nothing
// at all, and only the rest as text; the cells read back exactly as they were given.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "history/row_store.h"
#include "history/visit_date.h"

// What the Visits view says of a visit; a record keeps these as a code.
inline constexpr std::string_view kYesCell = "Yes";
inline constexpr std::string_view kThisDeviceCell = "This device";
inline constexpr std::string_view kSyncedCell = "Synced";

// A cell as read: where its text lies, or the text made for it (a date made from the row's
// moment), which it carries along. A view of it is valid while the cell lives, or while the
// table is unchanged for a cell whose text lies there.
class HistoryCell {
 public:
  HistoryCell() = default;
  HistoryCell(std::string_view text) : m_text(text) {}  // NOLINT(google-explicit-constructor)
  HistoryCell(const HistoryCell& other) { *this = other; }
  HistoryCell& operator=(const HistoryCell& other) {
    if (this == &other) return *this;
    if (other.Made()) {
      std::copy(other.m_made, other.m_made + sizeof m_made, m_made);
      m_text = std::string_view(m_made, other.m_text.size());
    } else {
      m_text = other.m_text;
    }
    return *this;
  }
  ~HistoryCell() = default;

  std::string_view View() const { return m_text; }
  operator std::string_view() const { return m_text; }  // NOLINT(google-explicit-constructor)
  size_t size() const { return m_text.size(); }
  bool empty() const { return m_text.empty(); }
  friend bool operator==(const HistoryCell& a, std::string_view b) { return a.m_text == b; }
  friend bool operator!=(const HistoryCell& a, std::string_view b) { return a.m_text != b; }

  // Keeps the first `size` bytes alone.
  void CutTo(size_t size) { m_text = m_text.substr(0, size); }
  // Room for a made text, which then is the cell's.
  char* MadeRoom() { return m_made; }
  void SetMade(size_t size) { m_text = std::string_view(m_made, size); }
  // The text was made for the cell: a view of it lasts only as long as the cell.
  bool Made() const { return m_text.data() == m_made; }

 private:
  // Never a null pointer, even when empty.
  std::string_view m_text = "";  // NOLINT(readability-redundant-string-init)
  char m_made[VisitDateFormatter::kVisitDateLength] = {};
};

// Texts that many rows share, each kept once in a store that the tables holding those rows keep
// alive. Filled by one thread (the one that fills the rows' batches); a text stays where it was
// put, so it may be read on any thread once the rows that name it have been handed over.
class SharedTexts {
 public:
  SharedTexts();
  // Where the one copy of `text` lies (see RecordWriter), made on first sight.
  const char* Share(std::string_view text);
  const std::shared_ptr<TextStore>& Store() const { return m_store; }

 private:
  // A text's place and its hash, which a probe compares before it reads the text: the texts lie
  // all over memory, and most probes for a new text would otherwise wait on each text they pass.
  struct Slot {
    const char* at = nullptr;  // null: free
    size_t hash = 0;
  };
  void Grow();
  std::shared_ptr<TextStore> m_store;
  std::vector<Slot> m_slots;  // open addressing
  size_t m_count = 0;
  const char* m_last = nullptr;  // rows often share a text with the row just before
};

// Writes records. Dates are checked against the row's moment and kept as nothing where they
// follow from it; texts longer than their address are shared when `shared` is given.
struct RecordWriter {
  bool dates_from_moment = false;  // false: dates kept as text
  SharedTexts* shared = nullptr;   // none: every text kept in the record
  // The bytes a record of these cells may take at most.
  static size_t MostBytes(const std::string_view* cells, int count);
  // Writes the record of `count` cells at `out`, gives its end. `local` and `utc` are the
  // positions of the date cells (-1: none), which `time` may stand for.
  char* Write(const std::string_view* cells, int count, int local, int utc, VisitTime time,
              char* out) const;
};

// Where the text of the cell at `index` lies when it is shared, without reading it; else null.
const char* SharedCellAt(const char* record, int index);

// The cell at `index` of a record whose UTC date is at `utc`; a date kept as nothing is made
// from `time`, in local time with `dates` unless it is the UTC one.
HistoryCell ReadRecordCell(const char* record, int index, int utc, VisitTime time,
                           VisitDateFormatter& dates);
