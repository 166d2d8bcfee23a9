#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/casefold.h"

namespace {

std::string Folded(std::string_view text) {
  std::string out = "kept:";
  AppendCaseFolded(text, out);
  return out.substr(5);
}

// Every folding of the table is checked against Python's by casefold_check.py; these are the
// cases a reader of the table would worry about, each through the UTF-8 road the search takes.
TEST(CaseFoldTest, FoldsEveryScriptAsTheUnicodeDataDoes) {
  const struct {
    const char* text;
    const char* folded;
  } cases[] = {
      {"CAFÉ", "café"},
      {"ПОИСК Ёж", "поиск ёж"},
      {"ΣΟΦΟΣ σοφος", "σοφοσ σοφοσ"},         // final sigma folds to sigma
      {"Straße STRASSE", "strasse strasse"},  // full folding: ß is ss
      {"ẞ", "ss"},                            // capital sharp s
      // Default, not Turkic: U+0130 is i + U+0307, and I is i.
      {"\u0130stanbul \u0131 I", "i\u0307stanbul \u0131 i"},
      {"\u0390", "\u03B9\u0308\u0301"},  // one character into three
      {"ﬃ ŉ", "ffi ʼn"},
      {"\u212A\u212B", "kå"},  // Kelvin and Ångström signs
      {"ꭰ Ꭰ", "Ꭰ Ꭰ"},      // Cherokee folds to its capitals
      {"𐐀𐐨", "𐐨𐐨"},            // Deseret, past the BMP
      {"𞤀", "𞤢"},        // Adlam, the last run of the table
      {"ԱՐՄ ǅ Ǆ", "արմ ǆ ǆ"},
      {"日本語 😀", "日本語 😀"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(Folded(c.text), c.folded) << c.text;
}

TEST(CaseFoldTest, BytesThatBeginNoCharacterStandForReplacementCharacters) {
  const struct {
    std::string text;
    std::string folded;
  } cases[] = {
      {"A\x80Z", "a\xEF\xBF\xBDz"},
      {"\xC3", "\xEF\xBF\xBD"},                        // cut short at the end
      {"\xC3(", "\xEF\xBF\xBD("},                      // the next byte is kept
      {"\xE0\x80\x80", std::string(3, ' ')},           // overlong: three replacements
      {"\xED\xA0\x80", std::string(3, ' ')},           // a surrogate
      {"\xF4\x90\x80\x80", std::string(4, ' ')},       // past U+10FFFF
      {std::string("\0A", 2), std::string("\0a", 2)},  // NUL is a character
  };
  for (const auto& c : cases) {
    std::string expected;
    for (char ch : c.folded) expected += ch == ' ' ? "\xEF\xBF\xBD" : std::string(1, ch);
    EXPECT_EQ(Folded(c.text), expected);
  }
}

TEST(CaseFoldTest, OneCharacterGivesItsFoldingOrItself) {
  uint32_t out[kMaxCaseFoldLength];
  ASSERT_EQ(CaseFold(0xDF, out), 2u);
  EXPECT_EQ(out[0], 's');
  EXPECT_EQ(out[1], 's');
  ASSERT_EQ(CaseFold(0x0390, out), 3u);
  EXPECT_EQ(std::vector<uint32_t>(out, out + 3), (std::vector<uint32_t>{0x03B9, 0x0308, 0x0301}));
  for (uint32_t same : {0x61u, 0x3B9u, 0xD800u, 0x10FFFFu, 0x110000u, 0xFFFFFFFFu}) {
    ASSERT_EQ(CaseFold(same, out), 1u);
    EXPECT_EQ(out[0], same);
  }
  ASSERT_EQ(CaseFold(0x0100, out), 1u);  // an alternating run: even folds, odd stays
  EXPECT_EQ(out[0], 0x0101u);
  ASSERT_EQ(CaseFold(0x0101, out), 1u);
  EXPECT_EQ(out[0], 0x0101u);
}

// The search skips folding a cell for an ASCII needle when no character of it folds into
// ASCII: the test of that must know every such character.
TEST(CaseFoldTest, KnowsEveryCharacterThatFoldsIntoAscii) {
  size_t found = 0;
  for (uint32_t cp = 0x80; cp <= kMaxCodePoint; ++cp) {
    if (IsSurrogate(cp)) continue;
    uint32_t out[kMaxCaseFoldLength];
    const size_t n = CaseFold(cp, out);
    bool ascii = false;
    for (size_t i = 0; i < n; ++i) ascii |= out[i] < 0x80;
    std::string text = "ab";
    AppendUtf8(text, cp);
    ASSERT_EQ(FoldsAnyIntoAscii(text + "cd"), ascii) << std::hex << cp;
    found += ascii;
  }
  EXPECT_EQ(found, 19u) << "sharp s, dotted I, long s, the Kelvin sign, ligatures and others";
  EXPECT_FALSE(FoldsAnyIntoAscii("\xC3"));  // a lead byte cut short
  EXPECT_FALSE(FoldsAnyIntoAscii("plain ASCII, caf\xC3\xA9"));
}

}  // namespace
