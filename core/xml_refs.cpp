/*
 * References are turned into characters here, with 0 meaning that the text is no known reference.
 * Decoding is a single pass over the input, so what it produces is never decoded again: "&amp;lt;"
 * becomes "&lt;".
 */
#include "core/xml_refs.h"

#include <charconv>

#include "core/utf8.h"

uint32_t XmlReferenceCharacter(std::string_view body) {
  if (body == "amp") return '&';
  if (body == "lt") return '<';
  if (body == "gt") return '>';
  if (body == "quot") return '"';
  if (body == "apos") return '\'';
  if (body.size() < 2 || body[0] != '#') return 0;
  const bool hex = body[1] == 'x';
  const std::string_view digits = body.substr(hex ? 2 : 1);
  if (digits.empty()) return 0;
  uint32_t cp = 0;
  const char* end = digits.data() + digits.size();
  // Overflow shows in the error code and trailing characters in the end pointer, so "#12a" is
  // refused.
  const auto r = std::from_chars(digits.data(), end, cp, hex ? 16 : 10);
  if (r.ec != std::errc() || r.ptr != end) return 0;
  return cp != 0 && IsScalarValue(cp) ? cp : 0;
}

std::string DecodeXmlReferences(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const size_t amp = text.find('&', i);
    if (amp == std::string_view::npos) break;
    out.append(text.substr(i, amp - i));
    const size_t semi = text.substr(amp, kXmlReferenceWindow).find(';');
    const uint32_t cp =
        semi == std::string_view::npos ? 0 : XmlReferenceCharacter(text.substr(amp + 1, semi - 1));
    if (cp) {
      AppendUtf8(out, cp);
      i = amp + semi + 1;
    } else {
      out += '&';
      // Passing the '&' alone lets a reference right behind it still be found: "&&lt;" gives "&<".
      i = amp + 1;
    }
  }
  out.append(text.substr(i));
  return out;
}
