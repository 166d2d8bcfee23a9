#include "history/cell_value.h"

#include <cstdint>

#include "core/bytes.h"
#include "core/utf8.h"
#include "core/xml_refs.h"

namespace {

// The bytes of the UTF-8 character that `lead` starts, or 0 when it starts none.
size_t Utf8SequenceLength(unsigned char lead) {
  if (lead >= 0xC0 && lead < 0xE0) return 2;
  if (lead >= 0xE0 && lead < 0xF0) return 3;
  if (lead >= 0xF0 && lead < 0xF8) return 4;
  return 0;
}

}  // namespace

std::string_view TakeCellValue(std::string_view raw) {
  // Readers of the table treat cells as C strings: a NUL would end the cell for them alone.
  if (const char* nul = FindByte(raw.data(), raw.size(), '\0'))
    raw = raw.substr(0, static_cast<size_t>(nul - raw.data()));
  return CutCellValue(raw);
}

std::string_view CutCellValue(std::string_view value, size_t limit) {
  if (value.size() <= limit) return value;
  size_t cut = limit;
  // Back up to the start of a character that the cut would split, and only then: the nearest
  // byte before the cut that is no continuation byte, within a character's reach, must start a
  // character that reaches past the cut.
  if (IsUtf8Continuation(static_cast<unsigned char>(value[cut]))) {
    size_t lead = cut;
    while (lead > 0 && cut - lead < 4 &&
           IsUtf8Continuation(static_cast<unsigned char>(value[lead - 1])))
      --lead;
    if (lead > 0) {
      --lead;
      if (cut - lead < 4 &&
          lead + Utf8SequenceLength(static_cast<unsigned char>(value[lead])) > cut)
        cut = lead;
    }
  }
  // Nor end inside a reference that the screen would decode.
  const size_t look_back = cut < kXmlReferenceWindow ? cut : kXmlReferenceWindow;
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

std::string XmlCellValue(std::string_view text) {
  if (text.size() > kMaxCellValue + 1) text = text.substr(0, kMaxCellValue + 1);
  std::string escaped;
  escaped.reserve(text.size() + 16);
  const auto* s = reinterpret_cast<const uint8_t*>(text.data());
  const size_t n = text.size();
  for (size_t i = 0; i < n;) {
    const uint8_t c = s[i];
    if (c < 0x80) {
      if (IsXmlEscaped(c)) escaped += XmlEscapeOf(c);
      else escaped += static_cast<char>(c);
      ++i;
      continue;
    }
    size_t length = 0;
    DecodeUtf8(s + i, n - i, length);
    if (length == 0) {
      // The text was read only so far: a character cut there is no fault of the file's.
      if (n == kMaxCellValue + 1 && n - i < 4 && Utf8SequenceLength(c) > n - i) break;
      AppendUtf8(escaped, kReplacementCharacter);
      ++i;
      continue;
    }
    escaped.append(text.data() + i, length);
    i += length;
  }
  escaped.resize(TakeCellValue(escaped).size());
  return escaped;
}
