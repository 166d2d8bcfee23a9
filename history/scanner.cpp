#include "history/scanner.h"

#include <cstdint>
#include <cstring>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "core/utf8.h"
#include "core/xml_refs.h"
#include "history/visit_date.h"


namespace {

// fgets with a 5000-byte buffer reads at most this many bytes of a line at a time.
constexpr size_t kPieceLimit = 4999;

inline unsigned char Lower(unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; }

// A lower-case word compared eight bytes at a time: a byte of text matches when it equals the
// word's byte after its letters have been lowered, which OR-ing 0x20 into the letter positions
// alone does exactly.
struct Word {
  static constexpr size_t kMax = 24;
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

// The first `c` in p[0..n), or nullptr: memchr sixteen bytes at a time where the processor
// has SSE2 (every x86-64 one), eight at a time elsewhere. The C library's memchr is fast on
// glibc but a byte loop in some Windows runtimes, and the scanner calls it for every line and
// every tag; lines are short, so the last bytes are read with one more load, not one by one.
__attribute__((always_inline)) inline const char* FindByte(const char* p, size_t n, char c) {
#ifdef __SSE2__
  if (n >= 16) {
    const __m128i pattern = _mm_set1_epi8(c);
    auto hits = [&](size_t at) {
      const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
      return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, pattern)));
    };
    size_t i = 0;
    for (; i + 16 <= n; i += 16)
      if (const unsigned mask = hits(i)) return p + i + __builtin_ctz(mask);
    if (i == n) return nullptr;
    // The last sixteen bytes, of which the first were searched already.
    const unsigned mask = hits(n - 16) >> (i + 16 - n);
    return mask ? p + i + __builtin_ctz(mask) : nullptr;
  }
#endif
  constexpr uint64_t kOnes = 0x0101010101010101ull, kHighs = 0x8080808080808080ull;
  const uint64_t pattern = kOnes * static_cast<unsigned char>(c);
  // A flag in the high bit of each byte equal to c. The lowest flagged byte is always a true
  // one; borrows only disturb the bytes above it.
  auto flags = [&](size_t at) {
    uint64_t chunk;
    std::memcpy(&chunk, p + at, 8);
    const uint64_t x = chunk ^ pattern;  // a zero byte where c stands
    return (x - kOnes) & ~x & kHighs;
  };
  size_t i = 0;
  for (; i + 8 <= n; i += 8)
    if (const uint64_t found = flags(i)) return p + i + (__builtin_ctzll(found) >> 3);
  if (i == n) return nullptr;
  if (n >= 8) {
    // The last eight bytes; the first of them held no c, so no borrow starts there.
    const uint64_t found = flags(n - 8) >> (8 * (i + 8 - n));
    return found ? p + i + (__builtin_ctzll(found) >> 3) : nullptr;
  }
  for (; i < n; ++i)
    if (p[i] == c) return p + i;
  return nullptr;
}

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "Word stores bytes low-first");

// True when `text` holds `word` at `pos`, letters compared without case.
inline bool WordAt(std::string_view text, size_t pos, const Word& word) {
  const size_t avail = text.size() - pos;
  if (avail < word.size) return false;
  const char* p = text.data() + pos;
  for (size_t k = 0; k < word.size; k += 8) {
    // Loads of a constant eight bytes compile to one instruction; a call to the C library's
    // memcpy for each marker would cost more than the comparison (notably under Wine).
    uint64_t chunk = 0;
    const size_t n = word.size - k;
    if (avail - k >= 8) {
      std::memcpy(&chunk, p + k, 8);  // the bytes land low-first, as Word stores them
      if (n < 8) chunk &= (uint64_t{1} << (8 * n)) - 1;
    } else {
      for (size_t b = 0; b < n; ++b) chunk |= uint64_t{static_cast<unsigned char>(p[k + b])} << (8 * b);
    }
    if ((chunk | word.letters[k / 8]) != word.bytes[k / 8]) return false;
  }
  return true;
}

constexpr Word kDictEnd("dict>"), kStringEnd("string>"), kIntegerEnd("integer>"),
    kKeyEnd("key>"), kDateKey("lastvisiteddate</key>"), kTitleKey("title</key>"),
    kVisitsKey("visitcount</key>");

// What markers one line holds. Every marker starts with '<', so one walk over the line's '<'
// finds them all; this is the scanner's hot path.
struct LineMarkers {
  static constexpr size_t npos = std::string_view::npos;
  bool open_dict = false, close_dict = false;
  bool key = false, date_key = false, title_key = false, visits_key = false;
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
          }
          break;
        case 'k':
          if (WordAt(line, i, kKeyEnd)) {
            key = true;
            const size_t name = i + 4;
            if (WordAt(line, name, kDateKey)) date_key = true;
            else if (WordAt(line, name, kTitleKey)) title_key = true;
            else if (WordAt(line, name, kVisitsKey)) visits_key = true;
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
      }
    }
  }
};

class EntryScanner {
 public:
  explicit EntryScanner(HistoryRowSink& sink) : m_sink(sink) {}

  void ScanPiece(std::string_view piece) {
    // Every piece ends in its line feed, except the pieces of an over-long line and a last
    // line without one; only a line feed is dropped, so no text is lost.
    if (!piece.empty() && piece.back() == '\n') piece.remove_suffix(1);

    const LineMarkers m(piece);
    if (m.close_dict) {
      if (!m_url.empty()) m_sink.AddHistoryRow(m_url, m_title, m_visits, m_date);
      ClearFields();
      return;
    }
    if (m.open_dict) {
      ClearFields();
      m_state = State::FirstKey;
    }
    Step(piece, m);
  }

 private:
  // Where the scan stands in an entry. After the URL, the date, the title and the visit count
  // are taken in whatever order their keys come: real files leave out a key (a redirect has no
  // title), and a fixed order would lose the cells behind the missing one.
  enum class State {
    Idle,         // between entries, or every cell of this one taken
    FirstKey,     // a dictionary has opened: its first key's value is the URL
    Url,          // the URL's string
    Keys,         // the key of a cell not taken yet
    DateValue,    // the string of the date key just passed
    TitleValue,   // the string of the title key just passed
    VisitsValue,  // the integer of the visit-count key just passed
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
      case State::Idle:
        break;
      case State::FirstKey:
        if (m.key) m_state = State::Url;
        break;
      case State::Url:
        if (m.open_string != npos) {
          m_url = StringValue(piece, m);
          m_taken = 0;
          m_state = State::Keys;
        }
        break;
      case State::Keys:
        if (m.date_key && !(m_taken & kDate)) PassKey(kDate, State::DateValue);
        else if (m.title_key && !(m_taken & kTitle)) PassKey(kTitle, State::TitleValue);
        else if (m.visits_key && !(m_taken & kVisits)) PassKey(kVisits, State::VisitsValue);
        break;
      case State::DateValue:
        if (m.open_string != npos) {
          const std::string_view value = StringValue(piece, m);
          m_date.clear();
          if (!value.empty()) m_dates.FormatInto(value, m_date);
          ValueTaken();
        }
        break;
      case State::TitleValue:
        if (m.open_string != npos) {
          m_title = StringValue(piece, m);
          ValueTaken();
        }
        break;
      case State::VisitsValue:
        if (m.open_integer != npos) {
          m_visits = TakeValue(piece, m.open_integer, 9, m.close_integer);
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
  }

  HistoryRowSink& m_sink;
  State m_state = State::Idle;
  unsigned m_taken = 0;
  std::string m_url, m_title, m_visits, m_date;
  VisitDateFormatter m_dates;
};

// Splits text (line feeds only) into the pieces fgets would give.
// Gives the number of bytes consumed; a trailing partial line is left unless `final`.
size_t ScanPieces(std::string_view text, bool final, EntryScanner& scanner) {
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t avail = text.size() - pos;
    const size_t window = avail < kPieceLimit ? avail : kPieceLimit;
    const char* lf = FindByte(text.data() + pos, window, '\n');
    size_t len;
    if (lf) {
      len = static_cast<size_t>(lf - (text.data() + pos)) + 1;
    } else if (window == kPieceLimit) {
      len = kPieceLimit;
    } else if (final) {
      len = avail;
    } else {
      break;  // wait for the rest of the line
    }
    scanner.ScanPiece(text.substr(pos, len));
    pos += len;
  }
  return pos;
}

// Drops each carriage return that stands before a line feed, as reading in text mode does.
size_t FoldLineEnds(char* data, size_t size) {
  const char* cr = FindByte(data, size, '\r');
  if (!cr) return size;
  size_t out = static_cast<size_t>(cr - data);
  for (size_t i = out; i < size; ++i) {
    if (data[i] == '\r' && i + 1 < size && data[i + 1] == '\n') continue;
    data[out++] = data[i];
  }
  return out;
}

}  // namespace

std::string_view TakeCellValue(std::string_view raw) {
  // Readers of the table treat cells as C strings: a NUL would end the cell for them alone.
  if (const char* nul = FindByte(raw.data(), raw.size(), '\0'))
    raw = raw.substr(0, static_cast<size_t>(nul - raw.data()));
  return CutCellValue(raw);
}

std::string_view CutCellValue(std::string_view value, size_t limit) {
  if (value.size() <= limit) return value;
  size_t cut = limit;
  // Back up to the start of the character that the cut would split.
  while (cut > 0 && IsUtf8Continuation(static_cast<unsigned char>(value[cut]))) --cut;
  // Nor end inside a reference that the screen would decode.
  const size_t look_back = cut < kXmlReferenceWindow ? cut : kXmlReferenceWindow;
  for (size_t i = cut; i > cut - look_back; --i) {
    const char c = value[i - 1];
    if (c == ';') break;
    if (c == '&') {
      cut = i - 1;
      break;
    }
  }
  return value.substr(0, cut);
}

void ScanHistoryXmlText(std::string_view text, HistoryRowSink& sink) {
  EntryScanner scanner(sink);
  std::string folded(text);
  folded.resize(FoldLineEnds(folded.data(), folded.size()));
  ScanPieces(folded, true, scanner);
}

void ScanHistoryXml(std::FILE* stream, HistoryRowSink& sink) {
  EntryScanner scanner(sink);
  constexpr size_t kChunk = 1 << 20;
  std::vector<char> buffer(kChunk + kPieceLimit + 1);
  size_t kept = 0;  // bytes of an unfinished line carried over from the last read
  for (;;) {
    const size_t got = std::fread(buffer.data() + kept, 1, kChunk, stream);
    size_t size = kept + got;
    const bool final = got == 0;
    // A carriage return at the end of a read may belong with a line feed not yet read.
    size_t held_cr = 0;
    if (!final && size > 0 && buffer[size - 1] == '\r') held_cr = 1;
    size_t folded = FoldLineEnds(buffer.data(), size - held_cr);
    const size_t used = ScanPieces(std::string_view(buffer.data(), folded), final, scanner);
    if (final) break;
    // Keep the unfinished line (shorter than one piece) and the held carriage return.
    const size_t rest = folded - used;
    std::memmove(buffer.data(), buffer.data() + used, rest);
    if (held_cr) buffer[rest] = '\r';
    kept = rest + held_cr;
  }
}
