// XML's character and entity references: which ones a property list may hold and the
// character each stands for. The converter refuses any other; the screen shows any other as
// it is written. And the three that the converter writes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// How far from a '&' the screen looks for the ';' that ends a reference ("&#x10FFFF;" is ten
// bytes); a far ';' belongs to something else. A cell is never cut inside such a reference.
inline constexpr size_t kXmlReferenceWindow = 12;

// The character of a reference `body` (the text between '&' and ';'): one of the five
// predefined entities, "#" and decimal digits, or "#x" and hex digits naming a character
// other than U+0000. 0 when the body is none of these.
uint32_t XmlReferenceCharacter(std::string_view body);

// The converter's XML escapes text by '&', '<' and '>' alone; the History.db reader makes its
// cells the same way, so that a site gives the same cells from either kind of file.
constexpr bool IsXmlEscaped(unsigned char c) { return c == '&' || c == '<' || c == '>'; }
// The reference written for `c`, one of those three.
constexpr std::string_view XmlEscapeOf(unsigned char c) {
  return c == '&'   ? std::string_view("&amp;", 5)
         : c == '<' ? std::string_view("&lt;", 4)
                    : std::string_view("&gt;", 4);
}
// The most bytes one character becomes: '&' as "&amp;".
inline constexpr size_t kMaxXmlEscape = 5;

// Replaces each reference XmlReferenceCharacter knows by the UTF-8 of its character. A
// reference that names none, or is not closed by ';' within the window, stays as written.
std::string DecodeXmlReferences(std::string_view text);
