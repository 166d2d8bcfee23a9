// The XML text of a conversion, shared by the binary and the XML reader: one large buffer that
// goes to the sink whenever it fills, and the element forms in the platform converter's layout.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "plutil/convert.h"

// How the bytes of a text are to be written.
enum class PlistText {
  kUtf8,     // UTF-8, escaped on the way out
  kAscii,    // bytes that must all be below 0x80, escaped on the way out
  kUtf16Be,  // UTF-16 code units, big-endian (the count is in units)
  kEscaped,  // UTF-8 that already has exactly the escapes we would write
};

class PlistXmlOut {
 public:
  PlistXmlOut(PlistXmlSink& sink, uint64_t limit);
  PlistXmlOut(const PlistXmlOut&) = delete;
  PlistXmlOut& operator=(const PlistXmlOut&) = delete;

  // Room for `n` more bytes, or nullptr when the sink failed or the text would pass its limit
  // (the reason is then in error()). Write up to `n` bytes there, then Commit the end.
  char* Reserve(size_t n) {
    return n <= static_cast<size_t>(m_end - m_pos) ? m_pos : ReserveSlow(n);
  }
  void Commit(char* end) { m_pos = end; }

  // Hands the rest of the buffer to the sink.
  bool Finish();

  // Stops the conversion with a reason of the caller's; always gives false.
  bool Fail(const char* reason);
  const std::string& error() const { return m_error; }

  bool Header();
  bool Footer();
  // `indent` tabs, the text, a line feed.
  bool Line(int indent, const char* text, size_t size);
  bool Line(int indent, const char* text) { return Line(indent, text, std::strlen(text)); }
  // <open>text</close> on one line; `count` is in bytes, or in code units for UTF-16.
  bool Text(int indent, const char* open, size_t open_size, const char* close, size_t close_size,
            const uint8_t* text, size_t count, PlistText kind);
  bool String(int indent, const uint8_t* text, size_t count, PlistText kind) {
    return Text(indent, "<string>", 8, "</string>", 9, text, count, kind);
  }
  bool Key(int indent, const uint8_t* text, size_t count, PlistText kind) {
    return Text(indent, "<key>", 5, "</key>", 6, text, count, kind);
  }
  bool Integer(int indent, uint64_t magnitude, bool negative);
  bool Real(int indent, double value);
  // A date given as seconds since 2001-01-01 00:00:00 UTC.
  bool Date(int indent, double seconds);
  bool Data(int indent, const uint8_t* bytes, size_t size);
  bool Uid(int indent, uint64_t value);

 private:
  char* ReserveSlow(size_t n);
  bool Flush();
  bool LongText(int indent, const char* open, size_t open_size, const char* close,
                size_t close_size, const uint8_t* text, size_t count, PlistText kind);

  PlistXmlSink& m_sink;
  uint64_t m_limit;
  uint64_t m_flushed = 0;
  std::unique_ptr<char[]> m_buffer;
  char* m_pos;
  char* m_end;
  bool m_failed = false;
  std::string m_error;
};

// Orders two UTF-8 texts as their UTF-16 forms order by code units, which is how the platform
// sorts dictionary keys: characters above U+FFFF (surrogate pairs) come before U+E000..U+FFFF.
int ComparePlistKeysUtf8(const uint8_t* a, size_t a_size, const uint8_t* b, size_t b_size);

// The base64 line width of <data> written at `indent` tabs: a tab counts as eight columns
// against a line of 76, and no line is made shorter than 40.
size_t PlistDataLineWidth(int indent);
