/*
 * Writes JSON values straight onto the end of a caller's string. A string is handled in runs: a
 * 256-entry table marks the bytes that need attention, everything up to the next marked byte is
 * appended in one piece, and that byte is then escaped, decoded or checked as UTF-8. Numbers are
 * formatted in small stack buffers.
 */
#include "core/json.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>

#include "core/bytes.h"
#include "core/utf8.h"
#include "core/xml_refs.h"

namespace {

// Bytes a string cannot copy as they are: '"', '\', controls, and every byte of 0x80 and over
// (checked as UTF-8); '&' too when references are decoded.
constexpr std::array<bool, 256> MakeStops(bool ampersand) {
  std::array<bool, 256> stops{};
  for (int b = 0; b < 256; ++b) stops[b] = b < 0x20 || b == '"' || b == '\\' || b >= 0x80;
  stops['&'] = ampersand;
  return stops;
}
constexpr std::array<bool, 256> kStops = MakeStops(false);
constexpr std::array<bool, 256> kStopsWithReferences = MakeStops(true);

void AppendEscaped(uint32_t cp, std::string& out) {
  static const char kHex[] = "0123456789abcdef";
  switch (cp) {
    case '"': out += "\\\""; return;
    case '\\': out += "\\\\"; return;
    case '\b': out += "\\b"; return;
    case '\f': out += "\\f"; return;
    case '\n': out += "\\n"; return;
    case '\r': out += "\\r"; return;
    case '\t': out += "\\t"; return;
    default: break;
  }
  if (cp >= 0x20 && cp != 0x2028 && cp != 0x2029) {
    AppendUtf8(out, cp);
    return;
  }
  // Four hex digits are enough here: only control characters, U+2028 and U+2029 get this far, so
  // no surrogate pair is needed.
  const char escape[6] = {
      '\\',          'u', kHex[(cp >> 12) & 0xF], kHex[(cp >> 8) & 0xF], kHex[(cp >> 4) & 0xF],
      kHex[cp & 0xF]};
  out.append(escape, 6);
}

}  // namespace

void AppendJsonString(std::string_view text, std::string& out, bool decode_xml_references) {
  const auto& stops = decode_xml_references ? kStopsWithReferences : kStops;
  const auto* s = reinterpret_cast<const uint8_t*>(text.data());
  const size_t n = text.size();
  out += '"';
  size_t i = 0;
  while (i < n) {
    const size_t run = i;
    while (i < n && !stops[s[i]]) ++i;
    out.append(text.data() + run, i - run);
    if (i == n) break;
    const uint8_t b = s[i];
    if (b == '&') {
      // The search for ';' is bounded, so a text full of bare ampersands does not cause a scan to
      // its end for each one.
      const size_t window = n - i < kXmlReferenceWindow ? n - i : kXmlReferenceWindow;
      const char* semi = FindByte(text.data() + i, window, ';');
      // The length between '&' and ';': for "&amp;" the semicolon is at offset 4, body is 3, and
      // body + 2 steps over all five bytes.
      const size_t body = semi ? static_cast<size_t>(semi - (text.data() + i)) - 1 : 0;
      const uint32_t cp = semi ? XmlReferenceCharacter(text.substr(i + 1, body)) : 0;
      if (cp) {
        // A decoded character is escaped too: "&quot;" would otherwise put a bare quote in the
        // output and end the string early.
        AppendEscaped(cp, out);
        i += body + 2;
      } else {
        out += '&';
        ++i;
      }
    } else if (b < 0x80) {
      AppendEscaped(b, out);
      ++i;
    } else {
      size_t length;
      const uint32_t cp = DecodeUtf8(s + i, n - i, length);
      if (length == 0) {
        AppendEscaped(kReplacementCharacter, out);
        // Only one byte is skipped, so a valid character right after a broken sequence is still
        // read.
        ++i;
      } else if (cp == 0x2028 || cp == 0x2029) {
        AppendEscaped(cp, out);
        i += length;
      } else {
        out.append(text.data() + i, length);
        i += length;
      }
    }
  }
  out += '"';
}

void AppendJsonInt(int64_t value, std::string& out) {
  char digits[24];
  const auto result = std::to_chars(digits, digits + sizeof digits, value);
  out.append(digits, result.ptr);
}

void AppendJsonDouble(double value, std::string& out) {
  if (!std::isfinite(value)) {
    AppendJsonNull(out);
    return;
  }
  char digits[32];
  const auto result = std::to_chars(digits, digits + sizeof digits, value);
  // to_chars writes no terminating NUL, so the end comes from result.ptr.
  out.append(digits, result.ptr);
}
