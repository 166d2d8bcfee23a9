// Unicode case folding, for case-blind matching in every script: the full folding of the
// Unicode data (a character may fold to up to three, "ß" to "ss"), with the default mapping of
// the dotted and dotless I rather than the Turkic one. The table (casefold_table.inc) is
// generated from Python's own folding by casefold_gen.py beside it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/utf8.h"

// The Unicode version the table was made from.
const char* CaseFoldUnicodeVersion();

inline constexpr size_t kMaxCaseFoldLength = 3;

// The folding of one character into `out`; gives how many characters it is (1, with out[0] ==
// cp, for a character that folds to itself or is no character at all).
size_t CaseFold(uint32_t cp, uint32_t out[kMaxCaseFoldLength]);

inline char FoldAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// Writes the folding of a scalar value as UTF-8 at p (room for kMaxCaseFoldUtf8 bytes); gives
// the end. Inline for the characters below U+0800 (Latin, Greek, Cyrillic, Armenian, Hebrew,
// Arabic), which a search folds by the million.
inline constexpr size_t kMaxCaseFoldUtf8 = 4 * kMaxCaseFoldLength;
namespace casefold_detail {
inline constexpr uint32_t kDirectEnd = 0x800;
inline constexpr uint16_t kLonger = 0xFFFF;  // folds into more than one character
extern const std::array<uint16_t, kDirectEnd> kDirect;
char* PutLonger(char* p, uint32_t cp);
}  // namespace casefold_detail
inline char* PutCaseFolded(char* p, uint32_t cp) {
  using namespace casefold_detail;
  if (cp < kDirectEnd && kDirect[cp] != kLonger) return PutUtf8(p, kDirect[cp]);
  return PutLonger(p, cp);
}

// Appends the folding of UTF-8 text, itself UTF-8. A byte that does not begin a valid character
// stands for U+FFFD (one for each such byte), so the output is always valid UTF-8 and a broken
// sequence never joins its neighbours into a match. ASCII is folded without the table.
void AppendCaseFolded(std::string_view utf8, std::string& out);

// Whether a character of the UTF-8 text other than ASCII folds into text that holds ASCII
// ("ß" into "ss", the Kelvin sign into "k", "ﬁ" into "fi"). Text for which this is false holds,
// once folded, exactly the ASCII it held before, A-Z made a-z; a few lead bytes are looked at.
bool FoldsAnyIntoAscii(std::string_view utf8);
