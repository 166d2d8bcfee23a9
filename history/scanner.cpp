#include "history/scanner.h"

#include <cstring>
#include <vector>

#include "core/text.h"

namespace {

// fgets with a 5000-byte buffer reads at most this many bytes of a line at a time.
constexpr size_t kPieceLimit = 4999;

class EntryScanner {
 public:
  explicit EntryScanner(HistoryRowSink& sink) : m_sink(sink) {}

  void ScanPiece(std::string_view piece) {
    // Every piece ends in its line feed, except the pieces of an over-long line and a last
    // line without one; only a line feed is dropped, so no text is lost.
    if (!piece.empty() && piece.back() == '\n') piece.remove_suffix(1);

    if (Contains(piece, "</dict>")) {
      if (!m_url.empty()) m_sink.AddHistoryRow(m_url, m_title, m_visits, m_date);
      ClearFields();
      return;
    }
    if (Contains(piece, "<dict>")) {
      ClearFields();
      m_state = 1;
    }
    Step(piece);
  }

 private:
  static bool Contains(std::string_view piece, std::string_view marker) {
    return FindNoCase(piece, marker) != std::string_view::npos;
  }

  // The text behind the first opening marker, up to the first closing marker or the end.
  static std::string_view TakeValue(std::string_view piece, std::string_view open,
                                    std::string_view close) {
    const size_t start = FindNoCase(piece, open) + open.size();
    size_t end = FindNoCase(piece, close);
    if (end == std::string_view::npos) end = piece.size();
    if (end < start) return {};
    return CutCellValue(piece.substr(start, end - start));
  }

  void Step(std::string_view piece) {
    switch (m_state) {
      case 1:
        if (Contains(piece, "<key>")) m_state = 2;
        break;
      case 2:
        if (Contains(piece, "<string>")) {
          m_url = TakeValue(piece, "<string>", "</string>");
          m_state = 3;
        }
        break;
      case 3:
        if (Contains(piece, "<key>lastvisiteddate</key>")) m_state = 4;
        break;
      case 4:
        if (Contains(piece, "<string>")) {
          const std::string_view value = TakeValue(piece, "<string>", "</string>");
          m_date.clear();
          if (!value.empty()) m_date = FormatVisitedDate(value);
          m_state = 5;
        }
        break;
      case 5:
        if (Contains(piece, "<key>title</key>")) m_state = 6;
        break;
      case 6:
        if (Contains(piece, "<string>")) {
          m_title = TakeValue(piece, "<string>", "</string>");
          m_state = 7;
        }
        break;
      case 7:
        if (Contains(piece, "<key>visitcount</key>")) m_state = 8;
        break;
      case 8:
        if (Contains(piece, "<integer>")) {
          m_visits = TakeValue(piece, "<integer>", "</integer>");
          m_state = 0;
        }
        break;
      default:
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
  int m_state = 0;
  std::string m_url, m_title, m_visits, m_date;
};

// Splits text (line feeds only) into the pieces fgets would give.
// Gives the number of bytes consumed; a trailing partial line is left unless `final`.
size_t ScanPieces(std::string_view text, bool final, EntryScanner& scanner) {
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t avail = text.size() - pos;
    const size_t window = avail < kPieceLimit ? avail : kPieceLimit;
    const void* lf = std::memchr(text.data() + pos, '\n', window);
    size_t len;
    if (lf) {
      len = static_cast<const char*>(lf) - (text.data() + pos) + 1;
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
  size_t out = 0;
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == '\r' && i + 1 < size && data[i + 1] == '\n') continue;
    data[out++] = data[i];
  }
  return out;
}

}  // namespace

std::string_view CutCellValue(std::string_view value, size_t limit) {
  if (value.size() <= limit) return value;
  size_t cut = limit;
  // Back up to the start of the character that the cut would split.
  while (cut > 0 && (static_cast<unsigned char>(value[cut]) & 0xC0) == 0x80) --cut;
  // A reference is at most a dozen bytes ("&#x10FFFF;"); do not end inside one.
  const size_t look_back = cut < 12 ? cut : 12;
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
