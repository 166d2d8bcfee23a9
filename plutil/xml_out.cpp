/*
 * Builds the text of an XML property list in one fixed buffer and passes it to a sink in large
 * blocks. A writer asks Reserve for the worst-case size of what it adds, fills that room with the
 * Put helpers, which take the write position and return the new one, and then Commits the end.
 * When the room runs out, Flush checks the byte limit, hands the block over and starts again at
 * the front. The first error is kept and stops further flushes. The last block leaves only through
 * Finish, so its result decides whether the output is complete.
 */
#include "plutil/xml_out.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "core/base64.h"
#include "core/plist_date.h"
#include "core/utf8.h"
#include "core/xml_refs.h"

namespace {

constexpr size_t kCapacity = size_t(1) << 20;
// Texts longer than this many units are written in pieces, so one reservation never needs
// more than a fraction of the buffer.
constexpr size_t kTextPiece = 32 * 1024;
// The most bytes one unit of text can become.
constexpr size_t kMaxGrowth = kMaxXmlEscape;

const char kHeader[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
    "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
    "<plist version=\"1.0\">\n";

// Bytes that stop a plain copy: the three escaped characters, and for ASCII text every byte
// from 0x80 up, which such text must not hold.
struct StopTables {
  bool utf8[256];
  bool ascii[256];
  StopTables() {
    for (int c = 0; c < 256; ++c) {
      utf8[c] = IsXmlEscaped(static_cast<unsigned char>(c));
      ascii[c] = utf8[c] || c >= 0x80;
    }
  }
};
const StopTables kStop;

inline char* PutTabs(char* p, int n) {
  std::memset(p, '\t', static_cast<size_t>(n));
  return p + n;
}

inline char* Put(char* p, const char* s, size_t n) {
  std::memcpy(p, s, n);
  return p + n;
}

inline char* PutEntity(char* p, uint8_t c) {
  const std::string_view reference = XmlEscapeOf(c);
  return Put(p, reference.data(), reference.size());
}

// Copies UTF-8 or ASCII text, escaping & < >. Gives nullptr when ASCII text holds a byte
// from 0x80 up.
char* PutEscaped(char* p, const uint8_t* s, size_t n, const bool* stop, bool ascii) {
  const uint8_t* end = s + n;
  // Runs without a stop byte are copied as one block, and the stopping byte is handled alone:
  // `a<b` goes out as `a`, the reference for `<`, then `b`.
  while (s < end) {
    const uint8_t* run = s;
    while (s < end && !stop[*s]) ++s;
    p = Put(p, reinterpret_cast<const char*>(run), static_cast<size_t>(s - run));
    if (s == end) break;
    if (ascii && *s >= 0x80) return nullptr;
    p = PutEntity(p, *s++);
  }
  return p;
}

// Big-endian UTF-16 to UTF-8, escaping & < >. A surrogate without its partner becomes
// U+FFFD, so the text stays valid UTF-8.
char* PutUtf16(char* p, const uint8_t* s, size_t units) {
  for (size_t i = 0; i < units; ++i) {
    uint32_t u = (uint32_t(s[2 * i]) << 8) | s[2 * i + 1];
    // The range test comes first because the table has 256 entries while a unit can be as large as
    // 0xFFFF.
    if (u < 0x80 && kStop.utf8[u]) {
      p = PutEntity(p, static_cast<uint8_t>(u));
      continue;
    }
    if (IsSurrogate(u)) {
      // Zero is not a low surrogate, so a missing partner fails the test below. D83D DE00 joins
      // into U+1F600 and uses up two units, while D83D 0041 gives U+FFFD and leaves 0041 to be
      // read as `A` in the next round.
      uint32_t low = 0;
      if (IsHighSurrogate(u) && i + 1 < units) low = (uint32_t(s[2 * i + 2]) << 8) | s[2 * i + 3];
      if (IsLowSurrogate(low)) {
        p = PutUtf8(p, CombineSurrogates(u, low));
        ++i;
        continue;
      }
      u = kReplacementCharacter;
    }
    p = PutUtf8(p, u);
  }
  return p;
}

// One piece of text of any kind; nullptr for non-ASCII bytes in ASCII text.
char* PutText(char* p, const uint8_t* s, size_t count, PlistText kind) {
  switch (kind) {
    case PlistText::kUtf8: return PutEscaped(p, s, count, kStop.utf8, false);
    case PlistText::kAscii: return PutEscaped(p, s, count, kStop.ascii, true);
    case PlistText::kUtf16Be: return PutUtf16(p, s, count);
    case PlistText::kEscaped: return Put(p, reinterpret_cast<const char*>(s), count);
  }
  return p;
}

char* PutDecimal(char* p, uint64_t v) {
  // The largest 64-bit value, 18446744073709551615, has exactly 20 digits. They come out lowest
  // first and are copied back in reverse.
  char digits[20];
  size_t n = 0;
  do {
    digits[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v);
  while (n) *p++ = digits[--n];
  return p;
}

}  // namespace

PlistXmlOut::PlistXmlOut(PlistXmlSink& sink, uint64_t limit)
    : m_sink(sink), m_limit(limit), m_buffer(new char[kCapacity]) {
  m_pos = m_buffer.get();
  m_end = m_pos + kCapacity;
}

bool PlistXmlOut::Fail(const char* reason) {
  if (!m_failed) m_error = reason;
  m_failed = true;
  return false;
}

bool PlistXmlOut::Flush() {
  if (m_failed) return false;
  const size_t used = static_cast<size_t>(m_pos - m_buffer.get());
  // Testing before the write means the sink gets at most m_limit bytes. Text past the limit is
  // noticed only when a block is handed over, at the latest in Finish.
  if (m_flushed + used > m_limit) {
    return Fail(("output would exceed " + std::to_string(m_limit) + " bytes").c_str());
  }
  if (used && !m_sink.Write(m_buffer.get(), used, m_error)) {
    m_failed = true;
    if (m_error.empty()) m_error = "cannot write the output";
    return false;
  }
  m_flushed += used;
  m_pos = m_buffer.get();
  return true;
}

char* PlistXmlOut::ReserveSlow(size_t n) {
  // A request above the capacity would not fit even in an empty buffer, so it fails without a
  // flush. After a successful flush the whole capacity is free, and m_pos needs no second test.
  if (n > kCapacity || !Flush()) {
    if (n > kCapacity) Fail("output element too large");
    return nullptr;
  }
  return m_pos;
}

bool PlistXmlOut::Finish() { return Flush(); }

bool PlistXmlOut::Header() {
  char* p = Reserve(sizeof kHeader - 1);
  if (!p) return false;
  Commit(Put(p, kHeader, sizeof kHeader - 1));
  return true;
}

bool PlistXmlOut::Footer() { return Line(0, "</plist>", 8); }

bool PlistXmlOut::Line(int indent, const char* text, size_t size) {
  char* p = Reserve(static_cast<size_t>(indent) + size + 1);
  if (!p) return false;
  p = PutTabs(p, indent);
  p = Put(p, text, size);
  *p++ = '\n';
  Commit(p);
  return true;
}

bool PlistXmlOut::Text(int indent, const char* open, size_t open_size, const char* close,
                       size_t close_size, const uint8_t* text, size_t count, PlistText kind) {
  if (count > kTextPiece)
    return LongText(indent, open, open_size, close, close_size, text, count, kind);
  // Each unit is counted at its greatest growth, so the Put calls below need no bounds checks of
  // their own.
  char* p = Reserve(static_cast<size_t>(indent) + open_size + close_size + 1 + count * kMaxGrowth);
  if (!p) return false;
  p = Put(PutTabs(p, indent), open, open_size);
  p = PutText(p, text, count, kind);
  if (!p) return Fail("string is not ASCII");
  p = Put(p, close, close_size);
  *p++ = '\n';
  Commit(p);
  return true;
}

// Commits the opening, each piece and the closing separately, so the buffer may be flushed inside
// an element and the text can be longer than the buffer. A failure can therefore leave an
// unfinished element behind.
bool PlistXmlOut::LongText(int indent, const char* open, size_t open_size, const char* close,
                           size_t close_size, const uint8_t* text, size_t count, PlistText kind) {
  char* p = Reserve(static_cast<size_t>(indent) + open_size);
  if (!p) return false;
  Commit(Put(PutTabs(p, indent), open, open_size));
  const size_t unit = kind == PlistText::kUtf16Be ? 2 : 1;
  while (count) {
    size_t piece = std::min(count, kTextPiece);
    // Keep a surrogate pair together.
    if (kind == PlistText::kUtf16Be && piece < count) {
      const uint32_t last = (uint32_t(text[2 * piece - 2]) << 8) | text[2 * piece - 1];
      // The high half moves to the next piece, where its partner follows. The piece is kTextPiece
      // units long here, so it cannot drop to zero. UTF-8 may be cut anywhere, because PutEscaped
      // copies its bytes without decoding them.
      if (IsHighSurrogate(last)) --piece;
    }
    p = Reserve(piece * kMaxGrowth);
    if (!p) return false;
    p = PutText(p, text, piece, kind);
    if (!p) return Fail("string is not ASCII");
    Commit(p);
    text += piece * unit;
    count -= piece;
  }
  p = Reserve(close_size + 1);
  if (!p) return false;
  p = Put(p, close, close_size);
  *p++ = '\n';
  Commit(p);
  return true;
}

bool PlistXmlOut::Integer(int indent, uint64_t magnitude, bool negative) {
  // The opening tag takes 9 bytes, a sign and up to 20 digits take 21, and the closing tag with
  // its line feed takes 11.
  char* p = Reserve(static_cast<size_t>(indent) + 9 + 21 + 11);
  if (!p) return false;
  p = Put(PutTabs(p, indent), "<integer>", 9);
  if (negative) *p++ = '-';
  p = PutDecimal(p, magnitude);
  p = Put(p, "</integer>\n", 11);
  Commit(p);
  return true;
}

bool PlistXmlOut::Real(int indent, double value) {
  char text[40];
  size_t size;
  if (std::isnan(value)) {
    size = 3;
    std::memcpy(text, "nan", size);
  } else if (std::isinf(value)) {
    size = 9;
    std::memcpy(text, value > 0 ? "+infinity" : "-infinity", size);
  } else if (value == 0.0) {
    size = 3;
    std::memcpy(text, "0.0", size);
  } else {
    // Seventeen significant digits are enough to read the same double back: 0.1 is written as
    // 0.10000000000000001.
    const auto r = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 17);
    size = static_cast<size_t>(r.ptr - text);
  }
  return Text(indent, "<real>", 6, "</real>", 7, reinterpret_cast<const uint8_t*>(text), size,
              PlistText::kEscaped);
}

bool PlistXmlOut::Date(int indent, double seconds) {
  char text[32];
  size_t size;
  if (!FormatPlistDate(seconds, text, size)) return Fail("date out of range");
  return Text(indent, "<date>", 6, "</date>", 7, reinterpret_cast<const uint8_t*>(text), size,
              PlistText::kEscaped);
}

size_t PlistDataLineWidth(int indent) {
  // The arithmetic is signed because a deep indent takes the width below zero. Indent 1 gives 68;
  // indent 5 gives 36, which is raised to 40.
  const long width = 76 - 8L * indent;
  return width < 40 ? 40 : static_cast<size_t>(width);
}

bool PlistXmlOut::Data(int indent, const uint8_t* bytes, size_t size) {
  if (!Line(indent, "<data>", 6)) return false;
  // Four characters carry three bytes, so with whole groups only the last line can need padding.
  // At indent 0 the width of 76 gives 19 groups, or 57 bytes a line.
  const size_t line_bytes = PlistDataLineWidth(indent) / 4 * 3;
  while (size) {
    const size_t piece = std::min(size, line_bytes);
    char* p = Reserve(static_cast<size_t>(indent) + Base64Length(line_bytes) + 1);
    if (!p) return false;
    p = PutBase64(PutTabs(p, indent), bytes, piece);
    *p++ = '\n';
    Commit(p);
    bytes += piece;
    size -= piece;
  }
  return Line(indent, "</data>", 7);
}

bool PlistXmlOut::Uid(int indent, uint64_t value) {
  return Line(indent, "<dict>", 6) && Line(indent + 1, "<key>CF$UID</key>", 17) &&
         Integer(indent + 1, value, false) && Line(indent, "</dict>", 7);
}

int ComparePlistKeysUtf8(const uint8_t* a, size_t a_size, const uint8_t* b, size_t b_size) {
  const size_t n = std::min(a_size, b_size);
  const size_t i = static_cast<size_t>(std::mismatch(a, a + n, b).first - a);
  if (i == n) return a_size < b_size ? -1 : (a_size > b_size ? 1 : 0);
  // U+FFFD starts with EF and U+1F600 with F0, yet in UTF-16 the second starts with D83D, which is
  // below FFFD, so it sorts first.
  const uint8_t ca = a[i], cb = b[i];
  // Lead bytes EE and EF start U+E000..U+FFFF, F0 and up start the characters that UTF-16
  // writes as surrogate pairs (D800..DFFF), which order below them.
  if (ca >= 0xEE && cb >= 0xEE && (ca >= 0xF0) != (cb >= 0xF0)) return ca >= 0xF0 ? -1 : 1;
  return ca < cb ? -1 : 1;
}
