// The tokenizer of XML property lists: the prolog, tags, and element content with its
// references and CDATA sections resolved. Only what a property list holds is accepted: the
// five predefined entities and character references, no entity declarations, UTF-8 only.
// Errors name the line they stand on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "plutil/xml_out.h"

// A text inside the input or the lexer's arena.
struct XmlText {
  const char* data;
  size_t size;
};

inline bool IsXmlSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

inline bool IsXmlNameChar(char c) {
  return !IsXmlSpace(c) && c != '/' && c != '>' && c != '<' && c != '=' && c != '\0';
}

XmlText TrimXml(XmlText t);

// `s` spells the lower-case `literal` with letters in any case.
bool XmlEqualsNoCase(const char* s, size_t n, const char* literal);

class XmlLexer {
 public:
  XmlLexer(const uint8_t* data, size_t size, PlistXmlOut& out)
      : m_begin(reinterpret_cast<const char*>(data)),
        m_p(m_begin),
        m_end(m_begin + size),
        m_out(out) {}

  ptrdiff_t size() const { return m_end - m_begin; }
  const char* begin() const { return m_begin; }
  bool AtEnd() const { return m_p >= m_end; }
  // The text at the position starts with `literal`.
  bool StartsWith(const char* literal) const {
    const size_t n = std::strlen(literal);
    return static_cast<size_t>(m_end - m_p) >= n && std::memcmp(m_p, literal, n) == 0;
  }
  // "<name" at the position, followed by a character that ends the name.
  bool AtStartTag(const char* name) const;
  // "</" at the position.
  bool AtEndTag() const { return m_end - m_p >= 2 && m_p[0] == '<' && m_p[1] == '/'; }
  const char* position() const { return m_p; }

  // Stops with a reason that names the line of the position (or of `at`); always false.
  bool Fail(const char* what);
  bool FailAt(const char* at, const char* what) {
    m_p = at;
    return Fail(what);
  }
  // Stops with a reason that names no line, for limits of the whole document; always false.
  bool FailWhole(const char* what) { return m_out.Fail(what); }

  void SkipSpace() {
    while (m_p < m_end && IsXmlSpace(*m_p)) ++m_p;
  }
  // White space, comments and processing instructions, which may stand between elements.
  bool SkipMisc();
  // A byte-order mark, the XML declaration and a document type declaration, each optional.
  bool ReadProlog();

  struct Tag {
    const char* name;
    size_t name_size;
    bool empty;  // written <name/>
  };
  // A start tag at the position ('<' included); attributes are read and passed over.
  bool ReadTag(Tag& tag);
  // "</name>" at the position, white space allowed before '>'.
  bool ReadEndTag(const char* name);

  // The content of the element `name` up to its end tag, with references and CDATA sections
  // resolved. Line ends stay as they are: a string's carriage return is written raw, and
  // converting our own output again must give the same text. Content without any of these
  // (the usual case) stays in the input, and so does content whose only references are the
  // three we write ourselves when `keep_escaped` allows it: `escaped` then says it is written
  // as it stands. Everything else is decoded into the arena.
  bool ReadContent(const char* name, bool keep_escaped, XmlText& text, bool& in_arena,
                   bool& escaped);

  // Decoded texts live here; a caller may drop what it decoded last by resizing it.
  std::string& arena() { return m_arena; }
  const std::string& arena() const { return m_arena; }

 private:
  bool SkipPast(const char* literal, const char* what);
  bool ParseDeclaration();
  bool SkipDoctype();
  bool DecodeReference(std::string& out);

  const char* m_begin;
  const char* m_p;
  const char* m_end;
  PlistXmlOut& m_out;
  std::string m_arena;
};
