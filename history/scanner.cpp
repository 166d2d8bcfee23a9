#include "history/scanner.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "core/bytes.h"
#include "core/file.h"
#include "core/iso_time.h"
#include "core/text.h"
#include "core/utf8.h"
#include "core/xml_refs.h"
#include "history/visit_cells.h"
#include "history/visit_date.h"


namespace {

// fgets with a 5000-byte buffer reads at most this many bytes of a line at a time.
constexpr size_t kPieceLimit = 4999;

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

class EntryScanner {
 public:
  // With `visits`, each entry is handed on as a visit too (a sink that shows visits).
  EntryScanner(HistoryRowSink& sink, bool visits) : m_sink(sink), m_bVisits(visits) {}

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

  // True when, whatever came before, the scanner stands the same after this piece: it opens a
  // dictionary without closing one, so the entry under way is dropped and the scanner waits
  // for the new one's first key. A scan that begins at such a piece with a new scanner hands
  // on the same rows from there as the scan of the whole text does.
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
      case State::Idle:
        break;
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
    m_sink.AddDatedRow(m_url.View(), m_title.View(), m_visits.View(), m_date.View(),
                       m_utc.View(), m_time);
    if (!m_bVisits) return;
    // An entry is its last visit; the browser's plist says nothing of made-up visits, nor of
    // where a visit came from, nor of the visit before it.
    const std::string_view cells[kVisitTextColumns] = {
        m_date.View(), m_url.View(), m_title.View(),
        m_bFailed ? kYesCell : std::string_view(), m_bNonGet ? kYesCell : std::string_view(),
        {}, {}, m_redirects.View(), {}, m_visits.View()};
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

constexpr uint64_t kToTheEnd = UINT64_MAX;

// Reads up to `limit` bytes of the stream from where it stands (kToTheEnd: all that is left)
// and scans them.
void ScanStream(std::FILE* stream, uint64_t limit, EntryScanner& scanner) {
  constexpr size_t kChunk = 1 << 20;
  std::vector<char> buffer(kChunk + kPieceLimit + 1);
  size_t kept = 0;  // bytes of an unfinished line carried over from the last read
  for (;;) {
    const size_t want = static_cast<size_t>(std::min<uint64_t>(kChunk, limit));
    const size_t got = want ? std::fread(buffer.data() + kept, 1, want, stream) : 0;
    limit -= got;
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

using Stream = FileHandle;

Stream OpenStream(const std::string& path) { return OpenFile(path, "rb"); }

bool SeekStream(std::FILE* stream, uint64_t at) {
#ifdef _WIN32
  return _fseeki64(stream, static_cast<__int64>(at), SEEK_SET) == 0;
#else
  return fseeko(stream, static_cast<off_t>(at), SEEK_SET) == 0;
#endif
}

uint64_t StreamSize(std::FILE* stream) {
#ifdef _WIN32
  const __int64 size = _fseeki64(stream, 0, SEEK_END) == 0 ? _ftelli64(stream) : -1;
#else
  const off_t size = fseeko(stream, 0, SEEK_END) == 0 ? ftello(stream) : -1;
#endif
  return size > 0 && SeekStream(stream, 0) ? static_cast<uint64_t>(size) : 0;
}

// Below this a file is scanned in one part: a few megabytes take less than starting a thread
// under some systems costs.
constexpr uint64_t kPartsFrom = uint64_t(8) << 20;
constexpr size_t kMaxParts = 4;
constexpr uint64_t kNoStart = UINT64_MAX;

// The first line at or after `near` where a part of the scan may begin (see
// EntryScanner::StartsAfresh), looked for within a window; kNoStart when there is none.
uint64_t FindPartStart(std::FILE* stream, uint64_t near) {
  constexpr size_t kWindow = 64 << 10;
  // From the byte before, which tells whether `near` itself begins a line.
  const uint64_t at = near == 0 ? 0 : near - 1;
  if (!SeekStream(stream, at)) return kNoStart;
  std::vector<char> window(kWindow);
  const size_t got = std::fread(window.data(), 1, window.size(), stream);
  const char* data = window.data();
  size_t line = 0;
  if (near > 0) {
    const char* lf = FindByte(data, got, '\n');
    if (!lf) return kNoStart;
    line = static_cast<size_t>(lf - data) + 1;
  }
  std::string piece;
  while (line < got) {
    // A line that runs past the window, or the last line of all, never begins a part.
    const char* lf = FindByte(data + line, got - line, '\n');
    if (!lf) return kNoStart;
    const size_t end = static_cast<size_t>(lf - data) + 1;
    // The line's first piece as the scan of the whole file would meet it.
    piece.assign(data + line, end - line);
    piece.resize(std::min(FoldLineEnds(piece.data(), piece.size()), kPieceLimit));
    if (EntryScanner::StartsAfresh(piece)) return at + line;
    line = end;
  }
  return kNoStart;
}

// A part of the file scanned on a thread of its own, its rows gathered until the parts before
// it have been handed on.
struct Part {
  uint64_t begin = 0;
  uint64_t size = kToTheEnd;
  std::vector<HistoryRowBatch> rows;
  bool gathered = false;  // by a helper, whole; read once the helper has been joined
  std::thread worker;
  ~Part() {
    if (worker.joinable()) worker.join();
  }
};

// Scans [part.begin, part.begin + part.size) into the sink with a scanner of its own.
void ScanPart(std::FILE* stream, const Part& part, HistoryRowSink& sink, bool visits) {
  EntryScanner scanner(sink, visits);
  if (SeekStream(stream, part.begin)) ScanStream(stream, part.size, scanner);
}

// Scans the whole stream, split into parts at the first entries at or after each of `near`;
// the first part is scanned on this thread straight into the sink.
void ScanInParts(const std::string& path, std::FILE* stream, const std::vector<uint64_t>& near,
                 HistoryRowSink& sink) {
  std::vector<uint64_t> starts = {0};
  for (const uint64_t n : near) {
    const uint64_t start = FindPartStart(stream, n);
    if (start != kNoStart && start > starts.back()) starts.push_back(start);
  }
  std::vector<Part> parts(starts.size());
  for (size_t i = 0; i < parts.size(); ++i) {
    parts[i].begin = starts[i];
    if (i + 1 < parts.size()) parts[i].size = starts[i + 1] - starts[i];
  }
  // The later parts start first; one that cannot have a thread is scanned here in its turn.
  const bool visits = sink.WantsVisits();
  for (size_t i = 1; i < parts.size(); ++i) {
    Part& part = parts[i];
    try {
      part.worker = std::thread([&path, &part, visits] {
        const Stream own = OpenStream(path);
        if (!own) return;
        try {
          HistoryRowBatcher gather(
              [&part](HistoryRowBatch&& batch) { part.rows.push_back(std::move(batch)); });
          ScanPart(own.get(), part, gather, visits);
          gather.Flush();
          part.gathered = true;
        } catch (...) {
          part.rows.clear();
        }
      });
    } catch (const std::system_error&) {
    }
  }
  for (Part& part : parts) {
    if (part.worker.joinable()) part.worker.join();
    // A part without a helper, or whose helper could not finish it, is read here, where what
    // goes wrong reaches the caller.
    if (!part.gathered) {
      ScanPart(stream, part, sink, visits);
      continue;
    }
    for (HistoryRowBatch& batch : part.rows) sink.AddHistoryRows(std::move(batch));
    part.rows.clear();
  }
}

}  // namespace

void ScanHistoryXmlText(std::string_view text, HistoryRowSink& sink) {
  EntryScanner scanner(sink, sink.WantsVisits());
  std::string folded(text);
  folded.resize(FoldLineEnds(folded.data(), folded.size()));
  ScanPieces(folded, true, scanner);
}

void ScanHistoryXml(std::FILE* stream, HistoryRowSink& sink) {
  EntryScanner scanner(sink, sink.WantsVisits());
  ScanStream(stream, kToTheEnd, scanner);
}

bool ScanHistoryXmlFile(const std::string& path, HistoryRowSink& sink) {
  const Stream stream = OpenStream(path);
  if (!stream) return false;
  const uint64_t size = StreamSize(stream.get());
  const unsigned processors = std::thread::hardware_concurrency();
  const size_t parts = size < kPartsFrom ? 1 : std::clamp<size_t>(processors, 1, kMaxParts);
  std::vector<uint64_t> near;
  for (size_t i = 1; i < parts; ++i) near.push_back(size / parts * i);
  ScanInParts(path, stream.get(), near, sink);
  return true;
}

bool ScanHistoryXmlFileInParts(const std::string& path, const std::vector<uint64_t>& near,
                               HistoryRowSink& sink) {
  const Stream stream = OpenStream(path);
  if (!stream) return false;
  ScanInParts(path, stream.get(), near, sink);
  return true;
}
