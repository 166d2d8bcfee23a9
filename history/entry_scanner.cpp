#include "history/entry_scanner.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "core/bytes.h"
#include "core/iso_time.h"
#include "core/text.h"
#include "core/utf8.h"
#include "core/xml_refs.h"
#include "history/cell_value.h"
#include "history/visit_cells.h"
#include "history/visit_date.h"

namespace {

inline unsigned char Lower(unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; }

// A lower-case word compared eight bytes at a time: a byte of text matches when it equals the
// word's byte after its letters have been lowered, which OR-ing 0x20 into the letter positions
// alone does exactly.
struct Word {
  static constexpr size_t kMax = 32;
  uint64_t bytes[kMax / 8] = {};
  uint64_t letters[kMax / 8] = {};
  size_t size = 0;

  template <size_t N>
  constexpr Word(const char (&text)[N]) : size(N - 1) {
    static_assert(N - 1 <= kMax, "marker too long");
    for (size_t k = 0; k < N - 1; ++k) {
      const uint64_t c = static_cast<unsigned char>(text[k]);
      bytes[k / 8] |= c << (8 * (k % 8));
      if (c >= 'a' && c <= 'z') letters[k / 8] |= uint64_t{0x20} << (8 * (k % 8));
    }
  }
};

// True when `text` holds `word` at `pos`, letters compared without case.
inline bool WordAt(std::string_view text, size_t pos, const Word& word) {
  const size_t avail = text.size() - pos;
  if (avail < word.size) return false;
  const char* p = text.data() + pos;
  for (size_t k = 0; k < word.size; k += 8) {
    // Loads of a constant eight bytes compile to one instruction; a call to the C library's
    // memcpy for each marker would cost more than the comparison (notably under Wine, whose C
    // library's memcpy is slower; a call per marker costs more than the load on Windows too).
    uint64_t chunk = 0;
    const size_t n = word.size - k;
    if (avail - k >= 8) {
      std::memcpy(&chunk, p + k, 8);  // the bytes land low-first, as Word stores them
      if (n < 8) chunk &= (uint64_t{1} << (8 * n)) - 1;
    } else {
      for (size_t b = 0; b < n; ++b)
        chunk |= uint64_t{static_cast<unsigned char>(p[k + b])} << (8 * b);
    }
    if ((chunk | word.letters[k / 8]) != word.bytes[k / 8]) return false;
  }
  return true;
}

constexpr Word kDictEnd("dict>"), kStringEnd("string>"), kIntegerEnd("integer>"), kKeyEnd("key>"),
    kDateKey("lastvisiteddate</key>"), kTitleKey("title</key>"), kVisitsKey("visitcount</key>");
// What an entry says of its last visit, for the Visits view alone.
constexpr Word kFailureKey("lastvisitwasfailure</key>"), kNonGetKey("lastvisitwashttpnonget</key>"),
    kRedirectsKey("redirecturls</key>"), kTrue("true/>"), kArrayEnd("array>");

// What markers one line holds. Every marker starts with '<', so one walk over the line's '<'
// finds them all; this is the scanner's hot path.
struct LineMarkers {
  static constexpr size_t npos = std::string_view::npos;
  bool open_dict = false, close_dict = false;
  bool key = false, date_key = false, title_key = false, visits_key = false;
  bool failure_key = false, non_get_key = false, redirects_key = false;
  bool true_value = false, close_array = false;
  size_t open_string = npos, close_string = npos, open_integer = npos, close_integer = npos;

  explicit LineMarkers(std::string_view line) {
    const char* data = line.data();
    const size_t size = line.size();
    for (size_t i = 0; i < size;) {
      const char* hit = FindByte(data + i, size - i, '<');
      if (!hit) break;
      const size_t at = static_cast<size_t>(hit - data);
      i = at + 1;
      if (i >= size) break;
      // Dispatch on the tag's first letter, so each '<' is compared with one word at most.
      switch (Lower(line[i])) {
        case '/':
          if (i + 1 >= size) break;
          switch (Lower(line[i + 1])) {
            case 'd':
              if (WordAt(line, i + 1, kDictEnd)) close_dict = true;
              break;
            case 's':
              if (close_string == npos && WordAt(line, i + 1, kStringEnd)) close_string = at;
              break;
            case 'i':
              if (close_integer == npos && WordAt(line, i + 1, kIntegerEnd)) close_integer = at;
              break;
            case 'a':
              if (WordAt(line, i + 1, kArrayEnd)) close_array = true;
              break;
          }
          break;
        case 'k':
          if (WordAt(line, i, kKeyEnd)) {
            key = true;
            const size_t name = i + 4;
            if (WordAt(line, name, kDateKey)) date_key = true;
            else if (WordAt(line, name, kTitleKey)) title_key = true;
            else if (WordAt(line, name, kVisitsKey)) visits_key = true;
            else if (WordAt(line, name, kFailureKey)) failure_key = true;
            else if (WordAt(line, name, kNonGetKey)) non_get_key = true;
            else if (WordAt(line, name, kRedirectsKey)) redirects_key = true;
          }
          break;
        case 's':
          if (open_string == npos && WordAt(line, i, kStringEnd)) open_string = at;
          break;
        case 'i':
          if (open_integer == npos && WordAt(line, i, kIntegerEnd)) open_integer = at;
          break;
        case 'd':
          if (WordAt(line, i, kDictEnd)) open_dict = true;
          break;
        case 't':
          if (WordAt(line, i, kTrue)) true_value = true;
          break;
      }
    }
  }
};

}  // namespace

class EntryScanner::Impl {
 public:
  Impl(HistoryRowSink& sink, bool visits) : m_sink(sink), m_bVisits(visits) {}

  void ScanPiece(std::string_view piece) {
    piece = WithoutLineFeed(piece);
    const LineMarkers m(piece);
    if (m.close_dict) {
      if (!m_url.empty()) HandOn();
      ClearFields();
      return;
    }
    if (m.open_dict) {
      ClearFields();
      m_state = State::FirstKey;
    }
    Step(piece, m);
  }

  static bool StartsAfresh(std::string_view piece) {
    const LineMarkers m(WithoutLineFeed(piece));
    return m.open_dict && !m.close_dict;
  }

 private:
  // Every piece ends in its line feed, except the pieces of an over-long line and a last line
  // without one; only a line feed is dropped, so no text is lost.
  static std::string_view WithoutLineFeed(std::string_view piece) {
    if (!piece.empty() && piece.back() == '\n') piece.remove_suffix(1);
    return piece;
  }

  // Where the scan stands in an entry. After the URL, the date, the title and the visit count
  // are taken in whatever order their keys come: real files leave out a key (a redirect has no
  // title), and a fixed order would lose the cells behind the missing one.
  enum class State {
    Idle,          // between entries, or every cell of this one taken
    FirstKey,      // a dictionary has opened: its first key's value is the URL
    Url,           // the URL's string
    Keys,          // the key of a cell not taken yet
    DateValue,     // the string of the date key just passed
    TitleValue,    // the string of the title key just passed
    VisitsValue,   // the integer of the visit-count key just passed
    FailureValue,  // the flag of the failure key just passed (the Visits view's)
    NonGetValue,   // the flag of the non-GET key just passed (the Visits view's)
    Redirects,     // the strings of the redirects' array (the Visits view's)
  };
  enum Taken : unsigned { kDate = 1, kTitle = 2, kVisits = 4, kAll = 7 };

  // The text behind the opening marker, up to the closing marker or the end of the line.
  static std::string_view TakeValue(std::string_view piece, size_t open, size_t open_length,
                                    size_t close) {
    const size_t start = open + open_length;
    const size_t end = close == LineMarkers::npos ? piece.size() : close;
    if (end < start) return {};
    return TakeCellValue(piece.substr(start, end - start));
  }
  static std::string_view StringValue(std::string_view piece, const LineMarkers& m) {
    return TakeValue(piece, m.open_string, 8, m.close_string);
  }

  // The key of a cell not taken yet starts the wait for its value.
  void PassKey(Taken cell, State value_state) {
    m_taken |= cell;
    m_state = value_state;
  }
  void ValueTaken() { m_state = m_taken == kAll ? State::Idle : State::Keys; }

  // At most one transition per line, so a value on its key's own line is never taken.
  void Step(std::string_view piece, const LineMarkers& m) {
    constexpr size_t npos = LineMarkers::npos;
    switch (m_state) {
      case State::Idle: break;
      case State::FirstKey:
        if (m.key) m_state = State::Url;
        break;
      case State::Url:
        if (m.open_string != npos) {
          m_url.Assign(StringValue(piece, m));
          m_taken = 0;
          m_state = State::Keys;
        }
        break;
      case State::Keys:
        if (m.date_key && !(m_taken & kDate)) PassKey(kDate, State::DateValue);
        else if (m.title_key && !(m_taken & kTitle)) PassKey(kTitle, State::TitleValue);
        else if (m.visits_key && !(m_taken & kVisits)) PassKey(kVisits, State::VisitsValue);
        else if (m.failure_key) m_state = State::FailureValue;
        else if (m.non_get_key) m_state = State::NonGetValue;
        else if (m.redirects_key) m_state = State::Redirects;
        break;
      // The Visits view's values are taken only where they stand, on the lines after their
      // keys: a key met instead is a key, and the cells go on as without them.
      case State::FailureValue:
      case State::NonGetValue:
        if (m.key) {
          m_state = State::Keys;
          Step(piece, m);
          break;
        }
        (m_state == State::FailureValue ? m_bFailed : m_bNonGet) = m.true_value;
        ValueTaken();
        break;
      case State::Redirects:
        if (m.key) {
          m_state = State::Keys;
          Step(piece, m);
          break;
        }
        if (m.open_string != npos) AddRedirect(StringValue(piece, m));
        if (m.close_array) ValueTaken();
        break;
      case State::DateValue:
        if (m.open_string != npos) {
          const std::string_view value = StringValue(piece, m);
          m_date.size = value.empty() ? 0 : m_dates.FormatInto(value, m_date.text);
          if (m_date.size != 0) {
            const int64_t seconds = ParseLeadingInt64(value);
            m_utc.size = FormatUtcVisitedSecondsInto(seconds, m_utc.text);
            if (!MacAbsoluteTextToMicros(value, m_time)) m_time = kNoVisitTime;
          }
          ValueTaken();
        }
        break;
      case State::TitleValue:
        if (m.open_string != npos) {
          m_title.Assign(StringValue(piece, m));
          ValueTaken();
        }
        break;
      case State::VisitsValue:
        if (m.open_integer != npos) {
          m_visits.Assign(TakeValue(piece, m.open_integer, 9, m.close_integer));
          ValueTaken();
        }
        break;
    }
  }

  void ClearFields() {
    m_url.clear();
    m_title.clear();
    m_visits.clear();
    m_date.clear();
    m_utc.clear();
    m_time = kNoVisitTime;
    m_bFailed = m_bNonGet = false;
    m_redirects.clear();
  }

  // The URLs an entry was redirected through, one after another, as one cell.
  void AddRedirect(std::string_view url) {
    if (!m_bVisits || url.empty()) return;
    const size_t gap = m_redirects.empty() ? 0 : 1;
    if (m_redirects.size + gap + url.size() > kMaxCellValue) return;
    if (gap) m_redirects.text[m_redirects.size] = ' ';
    CopyBytes(m_redirects.text + m_redirects.size + gap, url.data(), url.size());
    m_redirects.size += gap + url.size();
  }

  void HandOn() {
    m_sink.AddDatedRow(m_url.View(), m_title.View(), m_visits.View(), m_date.View(), m_utc.View(),
                       m_time);
    if (!m_bVisits) return;
    // An entry is its last visit; the browser's plist says nothing of made-up visits, nor of
    // where a visit came from, nor of the visit before it.
    const std::string_view cells[kVisitTextColumns] = {m_date.View(),
                                                       m_url.View(),
                                                       m_title.View(),
                                                       m_bFailed ? kYesCell : std::string_view(),
                                                       m_bNonGet ? kYesCell : std::string_view(),
                                                       {},
                                                       {},
                                                       m_redirects.View(),
                                                       {},
                                                       m_visits.View()};
    m_sink.AddVisitRow(cells, m_utc.View(), m_time);
  }

  HistoryRowSink& m_sink;
  bool m_bVisits;
  bool m_bFailed = false, m_bNonGet = false;
  VisitTime m_time = kNoVisitTime;
  State m_state = State::Idle;
  unsigned m_taken = 0;
  // A cell's text between its line and the entry's end, in room of its own: a value is never
  // longer than a cell is kept, and the lines it came from are gone by the time it is handed on.
  struct Cell {
    char text[kMaxCellValue];
    size_t size = 0;
    void Assign(std::string_view value) {
      CopyBytes(text, value.data(), value.size());
      size = value.size();
    }
    std::string_view View() const { return std::string_view(text, size); }
    bool empty() const { return size == 0; }
    void clear() { size = 0; }
  };
  static_assert(kMaxCellValue >= VisitDateFormatter::kVisitDateLength);
  Cell m_url, m_title, m_visits, m_date, m_utc, m_redirects;
  VisitDateFormatter m_dates;
};

EntryScanner::EntryScanner(HistoryRowSink& sink, bool visits)
    : m_impl(std::make_unique<Impl>(sink, visits)) {}
EntryScanner::~EntryScanner() = default;
void EntryScanner::ScanPiece(std::string_view piece) { m_impl->ScanPiece(piece); }
bool EntryScanner::StartsAfresh(std::string_view piece) { return Impl::StartsAfresh(piece); }
