// XML property lists. The text is read once into a flat list of small nodes (texts stay where
// they are in the input unless entities have to be decoded), then written in the platform's
// layout with every dictionary's keys sorted. Only what a property list holds is accepted:
// the five predefined entities and character references, no entity declarations, UTF-8 only.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/text.h"
#include "plutil/readers.h"

namespace {

enum NodeType : uint8_t { kArray, kDict, kString, kKey, kInteger, kReal, kDate, kData, kTrue, kFalse };

enum NodeFlag : uint8_t {
  kInArena = 1,      // the text lies in the arena of decoded texts, not in the input
  kEscapedText = 2,  // the text is written as it stands (it holds exactly our escapes)
  kNegative = 4,     // an integer below zero; `value` is its magnitude
};

struct Node {
  uint8_t type;
  uint8_t flags;
  uint32_t size;   // text bytes, or a container's children
  uint64_t value;  // text offset, integer magnitude, bits of a double, or for a container
                   // the index just past its last descendant
};

struct Text {
  const char* data;
  size_t size;
};

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool IsNameChar(char c) {
  return !IsSpace(c) && c != '/' && c != '>' && c != '<' && c != '=' && c != '\0';
}

// Valid UTF-8, with a quick pass over plain ASCII.
bool IsUtf8(const uint8_t* s, size_t n) {
  size_t i = 0;
  while (i < n) {
    while (i + 8 <= n) {
      uint64_t block;
      std::memcpy(&block, s + i, 8);
      if (block & 0x8080808080808080ull) break;
      i += 8;
    }
    if (i >= n) break;
    const uint8_t c = s[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    size_t len;
    uint32_t cp;
    if (c >= 0xC2 && c <= 0xDF) {
      len = 2;
      cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      len = 3;
      cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4;
      cp = c & 0x07;
    } else {
      return false;
    }
    if (n - i < len) return false;
    for (size_t k = 1; k < len; ++k) {
      if ((s[i + k] & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (s[i + k] & 0x3F);
    }
    if ((len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
        (len == 4 && (cp < 0x10000 || cp > 0x10FFFF))) {
      return false;
    }
    i += len;
  }
  return true;
}

bool Equals(const char* s, size_t n, const char* literal) {
  return std::strlen(literal) == n && std::memcmp(s, literal, n) == 0;
}

bool EqualsNoCase(const char* s, size_t n, const char* literal) {
  if (std::strlen(literal) != n) return false;
  for (size_t i = 0; i < n; ++i) {
    char c = s[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != literal[i]) return false;
  }
  return true;
}

Text Trim(Text t) {
  while (t.size && IsSpace(*t.data)) ++t.data, --t.size;
  while (t.size && IsSpace(t.data[t.size - 1])) --t.size;
  return t;
}

int64_t DaysFromCivil(int64_t y, int m, int d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

class XmlReader {
 public:
  XmlReader(const uint8_t* data, size_t size, PlistXmlOut& out, int max_depth)
      : m_begin(reinterpret_cast<const char*>(data)),
        m_p(m_begin),
        m_end(m_begin + size),
        m_out(out),
        m_max_depth(max_depth) {}

  bool Convert() {
    if (static_cast<uint64_t>(m_end - m_begin) > UINT32_MAX) return m_out.Fail("file too large");
    m_nodes.reserve(static_cast<size_t>(m_end - m_begin) / 16 + 16);
    if (!ParseDocument()) return false;
    m_pairs.resize(static_cast<size_t>(m_max_depth) + 1);
    return m_out.Header() && WriteNode(0, 0, 0) && m_out.Footer();
  }

 private:
  // ---- errors ----

  bool Fail(const char* what) {
    size_t line = 1;
    for (const char* c = m_begin; c < m_p && c < m_end; ++c) line += *c == '\n';
    const std::string reason = "malformed XML at line " + std::to_string(line) + ": " + what;
    return m_out.Fail(reason.c_str());
  }
  bool FailAt(const char* at, const char* what) {
    m_p = at;
    return Fail(what);
  }
  bool FailValue(const char* what) { return m_out.Fail(what); }

  // ---- the document around the root ----

  bool StartsWith(const char* literal) const {
    const size_t n = std::strlen(literal);
    return static_cast<size_t>(m_end - m_p) >= n && std::memcmp(m_p, literal, n) == 0;
  }

  void SkipSpace() {
    while (m_p < m_end && IsSpace(*m_p)) ++m_p;
  }

  bool SkipPast(const char* literal, const char* what) {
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

  // White space, comments and processing instructions, which may stand between elements.
  bool SkipMisc() {
    for (;;) {
      SkipSpace();
      if (StartsWith("<!--")) {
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

  bool ParseDeclaration() {
    const char* start = m_p;
    if (!SkipPast("?>", "XML declaration not closed")) return false;
    const char* close = m_p - 2;
    // Only UTF-8 (and its subset ASCII) is read; other encodings are refused, not guessed.
    const char* enc = std::search(start, close, "encoding", "encoding" + 8);
    if (enc == close) return true;
    const char* q = enc + 8;
    while (q < close && (IsSpace(*q) || *q == '=')) ++q;
    if (q >= close || (*q != '"' && *q != '\'')) return FailAt(enc, "malformed XML declaration");
    const char quote = *q++;
    const char* value = q;
    while (q < close && *q != quote) ++q;
    const size_t n = static_cast<size_t>(q - value);
    if (!EqualsNoCase(value, n, "utf-8") && !EqualsNoCase(value, n, "utf8") &&
        !EqualsNoCase(value, n, "us-ascii") && !EqualsNoCase(value, n, "ascii")) {
      return m_out.Fail("only UTF-8 XML property lists are supported");
    }
    return true;
  }

  // <!DOCTYPE ...>, with any internal subset in brackets. Declarations in it are skipped;
  // an entity declared there is refused where it is used.
  bool SkipDoctype() {
    int brackets = 0;
    while (m_p < m_end) {
      const char c = *m_p++;
      if (c == '"' || c == '\'') {
        const char* q = static_cast<const char*>(std::memchr(m_p, c, static_cast<size_t>(m_end - m_p)));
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

  bool ParseDocument() {
    if (m_end - m_p >= 3 && std::memcmp(m_p, "\xEF\xBB\xBF", 3) == 0) m_p += 3;
    SkipSpace();
    if (StartsWith("<?xml") && m_end - m_p > 5 && IsSpace(m_p[5])) {
      if (!ParseDeclaration()) return false;
    }
    if (!SkipMisc()) return false;
    if (StartsWith("<!DOCTYPE")) {
      m_p += 9;
      if (!SkipDoctype() || !SkipMisc()) return false;
    }
    if (m_p >= m_end) return Fail("no property list element");
    bool wrapped = false;
    if (StartsWith("<plist") && m_end - m_p > 6 && !IsNameChar(m_p[6])) {
      Tag tag;
      if (!ReadTag(tag)) return false;
      if (tag.empty) return Fail("<plist> holds no object");
      wrapped = true;
      if (!SkipMisc()) return false;
      if (StartsWith("</plist")) return Fail("<plist> holds no object");
    }
    if (!ParseValue()) return false;
    if (!SkipMisc()) return false;
    if (wrapped) {
      if (StartsWith("</plist")) {
        if (!ReadEndTag("plist")) return false;
      } else {
        return Fail(m_p < m_end ? "<plist> holds more than one object" : "<plist> not closed");
      }
      if (!SkipMisc()) return false;
    }
    if (m_p < m_end) return Fail("text after the property list");
    return true;
  }

  // ---- tags ----

  struct Tag {
    const char* name;
    size_t name_size;
    bool empty;  // written <name/>
  };

  // A start tag at m_p ('<' included); attributes are read and passed over.
  bool ReadTag(Tag& tag) {
    const char* start = m_p;
    ++m_p;
    tag.name = m_p;
    while (m_p < m_end && IsNameChar(*m_p)) ++m_p;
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
      while (m_p < m_end && IsNameChar(*m_p)) ++m_p;
      if (m_p == attr) return FailAt(start, "malformed tag");
      SkipSpace();
      if (m_p >= m_end || *m_p != '=') return FailAt(start, "malformed attribute");
      ++m_p;
      SkipSpace();
      if (m_p >= m_end || (*m_p != '"' && *m_p != '\'')) return FailAt(start, "malformed attribute");
      const char* q = static_cast<const char*>(std::memchr(m_p + 1, *m_p, static_cast<size_t>(m_end - m_p - 1)));
      if (!q) return FailAt(start, "malformed attribute");
      m_p = q + 1;
    }
  }

  // "</name>" at m_p, white space allowed before '>'.
  bool ReadEndTag(const char* name) {
    const char* start = m_p;
    const size_t n = std::strlen(name);
    if (m_end - m_p < 2 || m_p[0] != '<' || m_p[1] != '/' ||
        static_cast<size_t>(m_end - m_p - 2) < n || std::memcmp(m_p + 2, name, n) != 0 ||
        (static_cast<size_t>(m_end - m_p - 2) > n && IsNameChar(m_p[2 + n]))) {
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

  // ---- text content ----

  // Decodes one entity or character reference at m_p ('&') into `out`.
  bool DecodeReference(std::string& out) {
    const char* start = m_p;
    const char* semi = static_cast<const char*>(std::memchr(m_p, ';', std::min<size_t>(static_cast<size_t>(m_end - m_p), 16)));
    if (!semi) return Fail("malformed entity reference");
    const char* name = m_p + 1;
    const size_t n = static_cast<size_t>(semi - name);
    m_p = semi + 1;
    if (Equals(name, n, "amp")) out += '&';
    else if (Equals(name, n, "lt")) out += '<';
    else if (Equals(name, n, "gt")) out += '>';
    else if (Equals(name, n, "quot")) out += '"';
    else if (Equals(name, n, "apos")) out += '\'';
    else if (n >= 2 && name[0] == '#') {
      const bool hex = name[1] == 'x';
      const char* digits = name + (hex ? 2 : 1);
      uint32_t cp = 0;
      const auto r = std::from_chars(digits, semi, cp, hex ? 16 : 10);
      if (r.ec != std::errc() || r.ptr != semi || digits == semi || cp == 0 || cp > 0x10FFFF ||
          (cp >= 0xD800 && cp <= 0xDFFF)) {
        return FailAt(start, "bad character reference");
      }
      AppendUtf8(out, cp);
    } else {
      return FailAt(start, "unknown entity reference");
    }
    return true;
  }

  // The content of the element `name` up to its end tag, with entities and CDATA sections
  // resolved. Line ends stay as they are: a string's carriage return is written raw, and
  // converting our own output again must give the same text. Content without any of these (the usual case)
  // stays in the input, and so does content whose only entities are the three we write
  // ourselves when `keep_escaped` allows it: `escaped` then says it is written as it stands.
  // Everything else is decoded into the arena.
  bool ReadContent(const char* name, bool keep_escaped, Text& text, bool& in_arena, bool& escaped) {
    const char* start = m_p;
    const char* lt = static_cast<const char*>(std::memchr(m_p, '<', static_cast<size_t>(m_end - m_p)));
    if (!lt) return Fail("element not closed");
    const size_t n = static_cast<size_t>(lt - start);
    bool plain = true, canonical = true;
    for (const char* c = start; c < lt; ++c) {
      if (*c == '&') {
        plain = false;
        const size_t rest = static_cast<size_t>(lt - c);
        if (!((rest >= 5 && std::memcmp(c, "&amp;", 5) == 0) || (rest >= 4 && std::memcmp(c, "&lt;", 4) == 0) ||
              (rest >= 4 && std::memcmp(c, "&gt;", 4) == 0))) {
          canonical = false;
        }
      } else if (*c == '>') {
        plain = canonical = false;
      }
    }
    if (lt + 1 < m_end && lt[1] == '/' && (plain || (canonical && keep_escaped))) {
      if (!IsUtf8(reinterpret_cast<const uint8_t*>(start), n)) return Fail("text is not valid UTF-8");
      m_p = lt;
      if (!ReadEndTag(name)) return false;
      text = {start, n};
      in_arena = false;
      escaped = true;
      return true;
    }
    const size_t arena_start = m_arena.size();
    for (;;) {
      const char* q = m_p;
      while (q < m_end && *q != '<' && *q != '&') ++q;
      if (!IsUtf8(reinterpret_cast<const uint8_t*>(m_p), static_cast<size_t>(q - m_p))) {
        return Fail("text is not valid UTF-8");
      }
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
        if (!IsUtf8(reinterpret_cast<const uint8_t*>(cdata), static_cast<size_t>(cdata_end - cdata))) {
          return Fail("text is not valid UTF-8");
        }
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
    text = {m_arena.data() + arena_start, m_arena.size() - arena_start};
    in_arena = true;
    escaped = false;
    return true;
  }

  // ---- values ----

  bool ParseInteger(Text t, Node& node) {
    t = Trim(t);
    const char* s = t.data;
    const char* e = t.data + t.size;
    bool negative = false;
    if (s < e && (*s == '-' || *s == '+')) negative = *s++ == '-';
    int base = 10;
    if (e - s > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
      base = 16;
      s += 2;
    }
    uint64_t magnitude = 0;
    const auto r = std::from_chars(s, e, magnitude, base);
    if (s == e || r.ptr != e) return Fail("malformed integer");
    if (r.ec != std::errc() || (negative && magnitude > (uint64_t(1) << 63))) {
      return Fail("integer out of range");
    }
    node.value = magnitude;
    if (negative && magnitude) node.flags |= kNegative;
    return true;
  }

  bool ParseReal(Text t, Node& node) {
    t = Trim(t);
    const char* s = t.data;
    const char* e = t.data + t.size;
    bool negative = false;
    if (s < e && (*s == '-' || *s == '+')) negative = *s++ == '-';
    const size_t n = static_cast<size_t>(e - s);
    double d;
    if (EqualsNoCase(s, n, "nan")) {
      d = std::nan("");
    } else if (EqualsNoCase(s, n, "inf") || EqualsNoCase(s, n, "infinity")) {
      d = HUGE_VAL;
    } else {
      if (s == e || *s == '-' || *s == '+') return Fail("malformed real number");
      const auto r = std::from_chars(s, e, d, std::chars_format::general);
      if (r.ptr != e) return Fail("malformed real number");
      if (r.ec == std::errc::result_out_of_range) {
        // Too large becomes infinity, too small zero, as strtod gives them.
        const std::string copy(s, e);
        d = std::strtod(copy.c_str(), nullptr);
      } else if (r.ec != std::errc()) {
        return Fail("malformed real number");
      }
    }
    if (negative) d = -d;
    std::memcpy(&node.value, &d, 8);
    return true;
  }

  // YYYY[-MM[-DD[THH[:MM[:SS]]]]]Z, in UTC. The year may be longer or negative, as the
  // dates we write far from now are.
  bool ParseDate(Text t, Node& node) {
    t = Trim(t);
    const char* s = t.data;
    const char* e = t.data + t.size;
    const bool bc = s < e && *s == '-';
    if (bc) ++s;
    int64_t year = 0;
    const char* digits = s;
    while (s < e && *s >= '0' && *s <= '9' && s - digits < 12) year = year * 10 + (*s++ - '0');
    if (s - digits < 4) return Fail("malformed date");
    if (bc) year = -year;
    int parts[5] = {1, 1, 0, 0, 0};
    const char seps[5] = {'-', '-', 'T', ':', ':'};
    for (int i = 0; i < 5 && s < e && *s != 'Z'; ++i) {
      if (*s++ != seps[i] || e - s < 2 || s[0] < '0' || s[0] > '9' || s[1] < '0' || s[1] > '9') {
        return Fail("malformed date");
      }
      parts[i] = (s[0] - '0') * 10 + (s[1] - '0');
      s += 2;
    }
    if (s + 1 != e || *s != 'Z') return Fail("malformed date");
    static const int kDays[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const int month = parts[0], day = parts[1];
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    if (month < 1 || month > 12 || day < 1 || day > kDays[month - 1] ||
        (month == 2 && day == 29 && !leap) || parts[2] > 23 || parts[3] > 59 || parts[4] > 59) {
      return Fail("date out of range");
    }
    const int64_t days = DaysFromCivil(year, month, day) - DaysFromCivil(2001, 1, 1);
    const double seconds = static_cast<double>(days) * 86400 + parts[2] * 3600 + parts[3] * 60 + parts[4];
    std::memcpy(&node.value, &seconds, 8);
    return true;
  }

  // Base64 with white space anywhere.
  bool ParseData(Text t, std::string& bytes) {
    static const struct Table {
      int8_t v[256];
      Table() {
        std::memset(v, -1, sizeof v);
        const char* a = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        for (int i = 0; i < 64; ++i) v[static_cast<uint8_t>(a[i])] = static_cast<int8_t>(i);
      }
    } table;
    bytes.reserve(t.size / 4 * 3 + 3);
    uint32_t acc = 0;
    int bits = 0;
    bool padding = false;
    for (size_t i = 0; i < t.size; ++i) {
      const uint8_t c = static_cast<uint8_t>(t.data[i]);
      if (IsSpace(static_cast<char>(c))) continue;
      if (c == '=') {
        padding = true;
        continue;
      }
      const int v = table.v[c];
      if (v < 0 || padding) return Fail("malformed base64 data");
      acc = ((acc << 6) | static_cast<uint32_t>(v)) & 0xFFFFFF;
      bits += 6;
      if (bits >= 8) {
        bits -= 8;
        bytes += static_cast<char>((acc >> bits) & 0xFF);
      }
    }
    return true;
  }

  bool ParseLeaf(const Tag& tag, Node& node) {
    const char* name = tag.name;
    const size_t n = tag.name_size;
    auto type_is = [&](const char* literal) { return Equals(name, n, literal); };
    if (type_is("true") || type_is("false")) {
      node.type = type_is("true") ? kTrue : kFalse;
      if (tag.empty) return true;
      SkipSpace();
      return ReadEndTag(node.type == kTrue ? "true" : "false");
    }
    const char* literal;
    if (type_is("string")) node.type = kString, literal = "string";
    else if (type_is("key")) node.type = kKey, literal = "key";
    else if (type_is("integer")) node.type = kInteger, literal = "integer";
    else if (type_is("real")) node.type = kReal, literal = "real";
    else if (type_is("date")) node.type = kDate, literal = "date";
    else if (type_is("data")) node.type = kData, literal = "data";
    else {
      const std::string what = "unknown element <" + std::string(name, n) + ">";
      return Fail(what.c_str());
    }
    Text text{m_p, 0};
    bool in_arena = false, escaped = true;
    // Keys are compared and numbers parsed, so only strings may keep their escapes.
    if (!tag.empty && !ReadContent(literal, node.type == kString, text, in_arena, escaped)) return false;
    const size_t arena_mark = m_arena.size() - (in_arena ? text.size : 0);
    if (node.type == kString || node.type == kKey) {
      node.value = static_cast<uint64_t>(in_arena ? text.data - m_arena.data() : text.data - m_begin);
      node.size = static_cast<uint32_t>(text.size);
      node.flags = static_cast<uint8_t>((in_arena ? kInArena : 0) | (escaped ? kEscapedText : 0));
      return true;
    }
    if (node.type == kData) {
      std::string bytes;
      if (!ParseData(text, bytes)) return false;
      m_arena.resize(arena_mark);
      node.value = m_arena.size();
      node.size = static_cast<uint32_t>(bytes.size());
      node.flags = kInArena;
      m_arena += bytes;
      return true;
    }
    if (tag.empty) return Fail("empty number or date");
    bool ok;
    if (node.type == kInteger) ok = ParseInteger(text, node);
    else if (node.type == kReal) ok = ParseReal(text, node);
    else ok = ParseDate(text, node);
    m_arena.resize(arena_mark);
    return ok;
  }

  // One value (the root), with everything inside it.
  bool ParseValue() {
    struct Open {
      uint32_t node;
      bool dict;
      bool want_key;
    };
    std::vector<Open> stack;
    for (;;) {
      if (!SkipMisc()) return false;
      if (m_p >= m_end) return Fail("unexpected end of file");
      if (*m_p != '<') return Fail("unexpected text");
      if (m_end - m_p >= 2 && m_p[1] == '/') {
        if (stack.empty()) return Fail("unexpected end tag");
        Open& open = stack.back();
        if (!ReadEndTag(open.dict ? "dict" : "array")) return false;
        if (open.dict && !open.want_key) return Fail("key without a value");
        m_nodes[open.node].value = m_nodes.size();
        stack.pop_back();
        if (stack.empty()) return true;
        stack.back().want_key = true;
        continue;
      }
      const char* tag_start = m_p;
      Tag tag;
      if (!ReadTag(tag)) return false;
      const bool is_key = Equals(tag.name, tag.name_size, "key");
      if (!stack.empty()) {
        Open& open = stack.back();
        if (open.dict && open.want_key != is_key) {
          return FailAt(tag_start, open.want_key ? "expected <key> in <dict>" : "key without a value");
        }
        if (!open.dict && is_key) return FailAt(tag_start, "<key> outside a dictionary");
        ++m_nodes[open.node].size;
        if (m_nodes[open.node].size == UINT32_MAX) return FailValue("container too large");
      } else if (is_key) {
        return FailAt(tag_start, "<key> outside a dictionary");
      }
      if (m_nodes.size() >= UINT32_MAX - 1) return FailValue("too many objects");
      const uint32_t index = static_cast<uint32_t>(m_nodes.size());
      m_nodes.push_back(Node{kString, 0, 0, 0});
      const bool dict = Equals(tag.name, tag.name_size, "dict");
      if (dict || Equals(tag.name, tag.name_size, "array")) {
        if (stack.size() >= static_cast<size_t>(m_max_depth)) {
          const std::string what = "containers nested deeper than " + std::to_string(m_max_depth) + " levels";
          return FailValue(what.c_str());
        }
        m_nodes[index].type = dict ? kDict : kArray;
        if (tag.empty) {
          m_nodes[index].value = index + 1;
        } else {
          stack.push_back({index, dict, true});
          continue;
        }
      } else {
        Node node = m_nodes[index];
        if (!ParseLeaf(tag, node)) return false;
        m_nodes[index] = node;
      }
      if (stack.empty()) return true;
      if (stack.back().dict) stack.back().want_key = !is_key;
    }
  }

  // ---- writing ----

  const uint8_t* TextOf(const Node& n) const {
    const char* base = (n.flags & kInArena) ? m_arena.data() : m_begin;
    return reinterpret_cast<const uint8_t*>(base + n.value);
  }

  uint32_t Next(uint32_t i) const {
    const Node& n = m_nodes[i];
    return n.type == kArray || n.type == kDict ? static_cast<uint32_t>(n.value) : i + 1;
  }

  struct Pair {
    uint32_t key;
    uint32_t value;
  };

  bool WriteNode(uint32_t i, int indent, size_t level) {
    const Node& n = m_nodes[i];
    switch (n.type) {
      case kArray: {
        if (n.size == 0) return m_out.Line(indent, "<array/>", 8);
        if (!m_out.Line(indent, "<array>", 7)) return false;
        uint32_t child = i + 1;
        for (uint32_t k = 0; k < n.size; ++k, child = Next(child)) {
          if (!WriteNode(child, indent + 1, level + 1)) return false;
        }
        return m_out.Line(indent, "</array>", 8);
      }
      case kDict:
        return WriteDict(i, indent, level);
      case kString:
        return m_out.String(indent, TextOf(n), n.size, (n.flags & kEscapedText) ? PlistText::kEscaped : PlistText::kUtf8);
      case kInteger:
        return m_out.Integer(indent, n.value, (n.flags & kNegative) != 0);
      case kReal:
      case kDate: {
        double d;
        std::memcpy(&d, &n.value, 8);
        return n.type == kReal ? m_out.Real(indent, d) : m_out.Date(indent, d);
      }
      case kData:
        return m_out.Data(indent, TextOf(n), n.size);
      case kTrue:
        return m_out.Line(indent, "<true/>", 7);
      case kFalse:
        return m_out.Line(indent, "<false/>", 8);
      default:
        return m_out.Fail("internal error: stray key");
    }
  }

  bool WriteDict(uint32_t i, int indent, size_t level) {
    const Node& n = m_nodes[i];
    if (n.size == 0) return m_out.Line(indent, "<dict/>", 7);
    std::vector<Pair>& pairs = m_pairs[level];
    pairs.clear();
    uint32_t child = i + 1;
    for (uint32_t k = 0; k < n.size; k += 2) {
      const uint32_t value = child + 1;
      pairs.push_back({child, value});
      child = Next(value);
    }
    auto compare = [this](const Pair& a, const Pair& b) {
      const Node& ka = m_nodes[a.key];
      const Node& kb = m_nodes[b.key];
      return ComparePlistKeysUtf8(TextOf(ka), ka.size, TextOf(kb), kb.size);
    };
    // Sorted by key, stable, and a repeated key keeps its first value.
    SortPlistEntries(pairs, [&](const Pair& a, const Pair& b) { return compare(a, b) < 0; });
    pairs.erase(std::unique(pairs.begin(), pairs.end(),
                            [&](const Pair& a, const Pair& b) { return compare(a, b) == 0; }),
                pairs.end());
    // Nested containers write at deeper levels, so `pairs` stays put while this one is written.
    if (!m_out.Line(indent, "<dict>", 6)) return false;
    for (const Pair& pair : pairs) {
      const Node& key = m_nodes[pair.key];
      if (!m_out.Key(indent + 1, TextOf(key), key.size, PlistText::kUtf8) ||
          !WriteNode(pair.value, indent + 1, level + 1)) {
        return false;
      }
    }
    return m_out.Line(indent, "</dict>", 7);
  }

  const char* m_begin;
  const char* m_p;
  const char* m_end;
  PlistXmlOut& m_out;
  int m_max_depth;
  std::vector<Node> m_nodes;
  std::string m_arena;
  std::vector<std::vector<Pair>> m_pairs;
};

}  // namespace

bool ConvertXmlPlist(const uint8_t* data, size_t size, PlistXmlOut& out, int max_depth,
                     std::string& error) {
  XmlReader reader(data, size, out, max_depth);
  if (reader.Convert()) return true;
  error = out.error();
  return false;
}
