// The search box's matching: does a cell, as the screen shows it, hold the text the user typed,
// case-blind in every script (Unicode full case folding, core/casefold.h)?
#pragma once

#include <array>
#include <string>
#include <string_view>

// Built once from the user's text, then asked about many cells. The text is taken as typed but
// for white space at either end (the Unicode white-space characters), which a user does not
// mean to look for. Cells are as the table holds them: UTF-8 with XML references such as
// "&amp;" or "&#233;" left as written. They are matched as the screen shows them: references
// decoded, except in a cell that is not valid UTF-8, which the screen shows as written; there a
// byte that begins no character stands for U+FFFD, so a broken sequence matches nothing but a
// U+FFFD the user typed. The needle is not decoded: a user who types "&amp;" looks for those
// five characters.
//
// Matches keeps the folded cell in a buffer of the matcher's own, reused from cell to cell: a
// matcher serves one thread at a time (copy it for another).
class SearchMatcher {
 public:
  explicit SearchMatcher(std::string_view needle = {});

  // Nothing to look for: every cell matches.
  bool empty() const { return m_needle.empty(); }
  // The needle, trimmed and folded (UTF-8).
  const std::string& folded_needle() const { return m_needle; }

  bool Matches(std::string_view cell);

 private:
  // The cell as the screen shows it, folded, in m_buffer.
  std::string_view FoldForScreen(std::string_view cell, bool decode_references);
  // Whether a reference of the cell, decoded and folded, gives a byte that the needle holds.
  bool ReferencesShareBytesWithNeedle(std::string_view cell) const;

  std::string m_needle;
  bool m_needle_ascii = true;
  std::array<bool, 256> m_needle_bytes{};
  std::string m_buffer;
};

// Whether `needle` occurs in `hay`, byte for byte, or (ascii_case_blind, for a needle of
// lower-case ASCII) with A-Z in `hay` read as a-z. Both look eight bytes at a time for the
// needle's first and last bytes before comparing the rest.
bool ContainsBytes(std::string_view hay, std::string_view needle, bool ascii_case_blind);
