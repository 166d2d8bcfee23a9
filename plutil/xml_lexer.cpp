/*
 * Moves a single position, m_p, through the input and hands out tags and text, mostly as views
 * into the input itself. ReadProlog comes first; after it the caller tests what stands at the
 * position and calls ReadTag, ReadContent or ReadEndTag to pass over it. Text that must be changed
 * by decoding is built in the arena instead. A failure goes through the shared output object, with
 * a line number counted from the position, so methods put the position back at the faulty
 * construct before they fail.
 */
#include "plutil/xml_lexer.h"

#include <algorithm>

#include "core/utf8.h"
#include "core/xml_refs.h"

namespace {

bool IsUtf8(const char* s, size_t n) { return IsValidUtf8(reinterpret_cast<const uint8_t*>(s), n); }

// A reference must end within this many bytes of its '&'. Longer than the screen's window,
// so that references written with leading zeros still convert.
constexpr size_t kReferenceLimit = 16;

}  // namespace

// Only the view shrinks, the bytes stay as they are; text of nothing but white space ends with
// size 0.
XmlText TrimXml(XmlText t) {
  while (t.size && IsXmlSpace(*t.data)) ++t.data, --t.size;
  while (t.size && IsXmlSpace(t.data[t.size - 1])) --t.size;
  return t;
}

// Equal lengths are required first, so `literal[i]` stays in bounds. Only A to Z are folded,
// independent of the locale.
bool XmlEqualsNoCase(const char* s, size_t n, const char* literal) {
  if (std::strlen(literal) != n) return false;
  for (size_t i = 0; i < n; ++i) {
    char c = s[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != literal[i]) return false;
  }
  return true;
}

// The character after the name must exist and end it: for "key", "<key>" matches, while "<keys>"
// and a "<key" cut off by the end of input do not.
bool XmlLexer::AtStartTag(const char* name) const {
  const size_t n = std::strlen(name);
  return m_end - m_p > static_cast<ptrdiff_t>(n + 1) && m_p[0] == '<' &&
         std::memcmp(m_p + 1, name, n) == 0 && !IsXmlNameChar(m_p[n + 1]);
}

bool XmlLexer::Fail(const char* what) {
  size_t line = 1;
  for (const char* c = m_begin; c < m_p && c < m_end; ++c) line += *c == '\n';
  const std::string reason = "malformed XML at line " + std::to_string(line) + ": " + what;
  return m_out.Fail(reason.c_str());
}

// Moves the position just past `literal`. If it is not found the position stays put, so the error
// names the line where the unclosed construct began, not the last line.
bool XmlLexer::SkipPast(const char* literal, const char* what) {
  const size_t n = std::strlen(literal);
  for (const char* q = m_p; static_cast<size_t>(m_end - q) >= n; ++q) {
    q = static_cast<const char*>(std::memchr(q, literal[0], static_cast<size_t>(m_end - q)));
    if (!q || static_cast<size_t>(m_end - q) < n) break;
    if (std::memcmp(q, literal, n) == 0) {
      m_p = q + n;
      return true;
    }
  }
  return Fail(what);
}

bool XmlLexer::SkipMisc() {
  for (;;) {
    SkipSpace();
    if (StartsWith("<!--")) {
      // The opener is passed before the search, so the dashes of "<!-->" cannot also serve as its
      // end.
      m_p += 4;
      if (!SkipPast("-->", "comment not closed")) return false;
    } else if (StartsWith("<?")) {
      m_p += 2;
      if (!SkipPast("?>", "processing instruction not closed")) return false;
    } else {
      return true;
    }
  }
}

bool XmlLexer::ParseDeclaration() {
  const char* start = m_p;
  if (!SkipPast("?>", "XML declaration not closed")) return false;
  const char* close = m_p - 2;
  // Only UTF-8 (and its subset ASCII) is read; other encodings are refused, not guessed.
  const char* enc = std::search(start, close, "encoding", "encoding" + 8);
  // Without an encoding the text is read as UTF-8, the default of XML.
  if (enc == close) return true;
  const char* q = enc + 8;
  while (q < close && (IsXmlSpace(*q) || *q == '=')) ++q;
  if (q >= close || (*q != '"' && *q != '\'')) return FailAt(enc, "malformed XML declaration");
  const char quote = *q++;
  const char* value = q;
  while (q < close && *q != quote) ++q;
  const size_t n = static_cast<size_t>(q - value);
  if (!XmlEqualsNoCase(value, n, "utf-8") && !XmlEqualsNoCase(value, n, "utf8") &&
      !XmlEqualsNoCase(value, n, "us-ascii") && !XmlEqualsNoCase(value, n, "ascii")) {
    return m_out.Fail("only UTF-8 XML property lists are supported");
  }
  return true;
}

// <!DOCTYPE ...>, with any internal subset in brackets. Declarations in it are skipped; an
// entity declared there is refused where it is used.
bool XmlLexer::SkipDoctype() {
  // A '>' ends the declaration only outside brackets, and quoted values are jumped over whole. In
  // <!DOCTYPE plist [<!ENTITY a "x>">]> the first '>' is inside quotes, the second is at depth 1,
  // and the third ends it.
  int brackets = 0;
  while (m_p < m_end) {
    const char c = *m_p++;
    if (c == '"' || c == '\'') {
      const char* q =
          static_cast<const char*>(std::memchr(m_p, c, static_cast<size_t>(m_end - m_p)));
      if (!q) break;
      m_p = q + 1;
    } else if (c == '[') {
      ++brackets;
    } else if (c == ']') {
      --brackets;
    } else if (c == '>' && brackets <= 0) {
      return true;
    }
  }
  return Fail("document type declaration not closed");
}

bool XmlLexer::ReadProlog() {
  if (m_end - m_p >= 3 && std::memcmp(m_p, "\xEF\xBB\xBF", 3) == 0) m_p += 3;
  SkipSpace();
  // The white space test keeps "<?xml-stylesheet" from being taken for the declaration; SkipMisc
  // passes over it as a processing instruction.
  if (StartsWith("<?xml") && m_end - m_p > 5 && IsXmlSpace(m_p[5])) {
    if (!ParseDeclaration()) return false;
  }
  if (!SkipMisc()) return false;
  if (StartsWith("<!DOCTYPE")) {
    m_p += 9;
    if (!SkipDoctype() || !SkipMisc()) return false;
  }
  return true;
}

// The caller must already have seen '<' at the position, because it is stepped over unchecked.
// `tag.name` points into the input and has no terminating zero, so it is valid only with
// `name_size`.
bool XmlLexer::ReadTag(Tag& tag) {
  const char* start = m_p;
  ++m_p;
  tag.name = m_p;
  while (m_p < m_end && IsXmlNameChar(*m_p)) ++m_p;
  tag.name_size = static_cast<size_t>(m_p - tag.name);
  if (tag.name_size == 0) return FailAt(start, "malformed tag");
  for (;;) {
    SkipSpace();
    if (m_p >= m_end) return FailAt(start, "tag not closed");
    if (*m_p == '>') {
      ++m_p;
      tag.empty = false;
      return true;
    }
    if (*m_p == '/') {
      if (m_end - m_p < 2 || m_p[1] != '>') return FailAt(start, "malformed tag");
      m_p += 2;
      tag.empty = true;
      return true;
    }
    const char* attr = m_p;
    while (m_p < m_end && IsXmlNameChar(*m_p)) ++m_p;
    if (m_p == attr) return FailAt(start, "malformed tag");
    SkipSpace();
    if (m_p >= m_end || *m_p != '=') return FailAt(start, "malformed attribute");
    ++m_p;
    SkipSpace();
    if (m_p >= m_end || (*m_p != '"' && *m_p != '\'')) return FailAt(start, "malformed attribute");
    // Searches for the same quote character that opened the value, so a '>' or the other kind of
    // quote inside it does not end the tag.
    const char* q =
        static_cast<const char*>(std::memchr(m_p + 1, *m_p, static_cast<size_t>(m_end - m_p - 1)));
    if (!q) return FailAt(start, "malformed attribute");
    m_p = q + 1;
  }
}

bool XmlLexer::ReadEndTag(const char* name) {
  const char* start = m_p;
  const size_t n = std::strlen(name);
  // The length tests come before the comparisons so that nothing past the end is read. The last
  // one refuses a longer name, such as "</keys>" where "key" is expected.
  if (m_end - m_p < 2 || m_p[0] != '<' || m_p[1] != '/' ||
      static_cast<size_t>(m_end - m_p - 2) < n || std::memcmp(m_p + 2, name, n) != 0 ||
      (static_cast<size_t>(m_end - m_p - 2) > n && IsXmlNameChar(m_p[2 + n]))) {
    const std::string what = std::string("expected </") + name + ">";
    return FailAt(start, what.c_str());
  }
  m_p += 2;
  m_p += n;
  SkipSpace();
  if (m_p >= m_end || *m_p != '>') return FailAt(start, "malformed end tag");
  ++m_p;
  return true;
}

// One reference at the position ('&'), decoded into `out`.
bool XmlLexer::DecodeReference(std::string& out) {
  const char* start = m_p;
  const char* semi = static_cast<const char*>(
      std::memchr(m_p, ';', std::min<size_t>(static_cast<size_t>(m_end - m_p), kReferenceLimit)));
  // The window counts both '&' and ';', which leaves at most 14 characters between them.
  if (!semi) return Fail("malformed entity reference");
  const std::string_view body(m_p + 1, static_cast<size_t>(semi - m_p - 1));
  m_p = semi + 1;
  const uint32_t cp = XmlReferenceCharacter(body);
  // Zero marks a reference that is not accepted, so a NUL character never gets into the text this
  // way.
  if (cp == 0) {
    return FailAt(start, body.size() >= 2 && body[0] == '#' ? "bad character reference"
                                                            : "unknown entity reference");
  }
  AppendUtf8(out, cp);
  return true;
}

bool XmlLexer::ReadContent(const char* name, bool keep_escaped, XmlText& text, bool& in_arena,
                           bool& escaped) {
  const char* start = m_p;
  const char* lt =
      static_cast<const char*>(std::memchr(m_p, '<', static_cast<size_t>(m_end - m_p)));
  if (!lt) return Fail("element not closed");
  const size_t n = static_cast<size_t>(lt - start);
  // `plain` means no '&' and no '>'; `canonical` allows references, but only &amp;, &lt; and &gt;.
  // A raw '>' clears both, because our own output would spell it &gt;.
  bool plain = true, canonical = true;
  for (const char* c = start; c < lt; ++c) {
    if (*c == '&') {
      plain = false;
      const size_t rest = static_cast<size_t>(lt - c);
      if (!((rest >= 5 && std::memcmp(c, "&amp;", 5) == 0) ||
            (rest >= 4 && std::memcmp(c, "&lt;", 4) == 0) ||
            (rest >= 4 && std::memcmp(c, "&gt;", 4) == 0))) {
        canonical = false;
      }
    } else if (*c == '>') {
      plain = canonical = false;
    }
  }
  // The quick path needs the first '<' to open the end tag, so CDATA and comments take the loop
  // below. With `keep_escaped`, "a &amp; b" is returned as its 9 input bytes; without it, the loop
  // decodes it to the 5 bytes "a & b".
  if (lt + 1 < m_end && lt[1] == '/' && (plain || (canonical && keep_escaped))) {
    if (!IsUtf8(start, n)) return Fail("text is not valid UTF-8");
    m_p = lt;
    if (!ReadEndTag(name)) return false;
    text = {start, n};
    in_arena = false;
    escaped = true;
    return true;
  }
  // Kept as an offset because appending can move the arena's storage. The position is still at
  // `start`, so the loop reads the content from its beginning.
  const size_t arena_start = m_arena.size();
  for (;;) {
    const char* q = m_p;
    while (q < m_end && *q != '<' && *q != '&') ++q;
    // Checking piece by piece is enough: '<' and '&' are ASCII bytes and cannot fall inside a
    // longer UTF-8 sequence.
    if (!IsUtf8(m_p, static_cast<size_t>(q - m_p))) return Fail("text is not valid UTF-8");
    m_arena.append(m_p, q);
    m_p = q;
    if (m_p >= m_end) return Fail("element not closed");
    if (*m_p == '&') {
      if (!DecodeReference(m_arena)) return false;
    } else if (StartsWith("<![CDATA[")) {
      m_p += 9;
      const char* cdata = m_p;
      if (!SkipPast("]]>", "CDATA section not closed")) return false;
      const char* cdata_end = m_p - 3;
      if (!IsUtf8(cdata, static_cast<size_t>(cdata_end - cdata)))
        return Fail("text is not valid UTF-8");
      // CDATA is copied without decoding, so a "&amp;" in it stays five characters.
      m_arena.append(cdata, cdata_end);
    } else if (StartsWith("<!--")) {
      m_p += 4;
      if (!SkipPast("-->", "comment not closed")) return false;
    } else if (StartsWith("</")) {
      if (!ReadEndTag(name)) return false;
      break;
    } else {
      const std::string what = std::string("unexpected element inside <") + name + ">";
      return Fail(what.c_str());
    }
  }
  // The pointer is taken after the last append and holds only until the arena changes again, which
  // `in_arena` lets the caller know.
  text = {m_arena.data() + arena_start, m_arena.size() - arena_start};
  in_arena = true;
  escaped = false;
  return true;
}
