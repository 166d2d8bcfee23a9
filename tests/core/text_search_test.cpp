#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "core/casefold.h"
#include "core/text_search.h"
#include "core/xml_refs.h"

namespace {

struct Case {
  std::string needle;
  std::string cell;
  bool matches;
};

void ExpectMatches(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SearchMatcher matcher(c.needle);
    EXPECT_EQ(matcher.Matches(c.cell), c.matches) << '"' << c.needle << "\" in \"" << c.cell << '"';
  }
}

TEST(SearchMatcherTest, IsCaseBlindInEveryScript) {
  ExpectMatches({
      {"CAFÉ", "Le café du coin", true},
      {"café", "LE CAFÉ DU COIN", true},
      {"cafe", "Le café", false},  // accents are not folded away
      {"ПОИСК", "Яндекс — поиск", true},
      {"ΣΟΦΟΣ", "ο σοφος", true},  // final sigma
      {"strasse", "Hauptstraße 5", true},
      {"STRAẞE", "hauptstrasse", true},
      // The default folding: U+0130 is i + U+0307, so "istanbul" is not in it, "stanbul" is.
      {"\u0130stanbul", "\u0130STANBUL", true},
      {"istanbul", "\u0130stanbul", false},
      {"stanbul", "\u0130stanbul", true},
      {"ꭰ", "Ꭰ", true},  // Cherokee
      {"𐐨", "x𐐀x", true},  // past the BMP
      {"日本", "東京・日本語", true},
      {"日本語", "日本", false},
      {"K", "\u212A", true},  // the Kelvin sign folds to k: an ASCII needle, a non-ASCII cell
      {"ﬃ", "Office", true},
      {"office", "O\uFB03ce", true},
  });
}

TEST(SearchMatcherTest, TakesTheNeedleAsTypedButForWhiteSpaceAtItsEnds) {
  ExpectMatches({
      {"  café\t", "Le CAFÉ", true},
      {"\u3000検索\u00A0", "検索エンジン", true},  // ideographic and no-break spaces
      {"a b", "ab", false},
      {"a b", "A B", true},
      {" ", "anything", true},  // nothing left to look for
      {"", "", true},
      {"&amp;", "Tom &amp;amp; Jerry", true},  // the needle's "&amp;" is five characters
      {"&amp;", "Tom &amp; Jerry", false},
  });
  EXPECT_TRUE(SearchMatcher(" \t\u2003 ").empty());
  EXPECT_EQ(SearchMatcher(" \u00A0Straße ").folded_needle(), "strasse");
}

TEST(SearchMatcherTest, MatchesReferencesAsTheScreenShowsThem) {
  ExpectMatches({
      {"&", "Tom &amp; Jerry", true},
      {"amp", "Tom &amp; Jerry", false},
      {"tom & jerry", "Tom &amp; Jerry", true},
      {"<b>", "&lt;B&gt;", true},
      {"\"it's\"", "&quot;It&apos;s&quot;", true},
      {"café", "CAF&#201;", true},
      {"café", "caf&#xE9;", true},
      {"😀", "smile &#x1F600;", true},
      {"#233", "caf&#233;", false},
      // References the screen does not decode stay as written.
      {"&#0;", "a&#0;b", true},
      {"&#xd800;", "&#xD800;", true},
      {"&amp x", "&amp x", true},
      {"&#X41;", "&#X41;", true},
      {"a", "&#x0000000041;", false},  // its ';' lies beyond the look-ahead window
      {"41;", "&#x0000000041;", true},
      {"é", "&#x00000E9;", true},
  });
}

TEST(SearchMatcherTest, ReadsACellThatIsNotUtf8AsWrittenWithReplacementCharacters) {
  const std::string latin1 = "Caf\xE9 &amp; co";  // an é of Latin-1
  ExpectMatches({
      {"caf", latin1, true},
      {"café", latin1, false},
      {"&amp;", latin1, true},  // the screen shows such a cell as written
      {"& co", latin1, false},
      {"f\uFFFD &", latin1, true},
      {"ab",
       "a\xFF"
       "b",
       false},
      {"ab",
       "a\xC3"
       "b",
       false},
      {"\u00E9", "\xC3", false},
      {"b",
       "\xE0\x80"
       "B",
       true},
  });
}

// The eight-byte scan against every position of the needle in cells of every length around
// its block size, and near misses, case-blind and exact (a non-ASCII cell).
TEST(SearchMatcherTest, FindsTheNeedleAtEveryPosition) {
  for (const bool ascii : {true, false}) {
    for (size_t length = 0; length <= 40; ++length) {
      for (size_t at = 0; at + 3 <= length; ++at) {
        std::string cell(length, 'x');
        cell.replace(at, 3, "AbC");
        const std::string tail = ascii ? "" : "é";
        for (const std::string& c : {cell + tail, cell.substr(0, at + 3) + tail, cell.substr(at)})
          EXPECT_TRUE(SearchMatcher("abc").Matches(c)) << c;
        EXPECT_FALSE(SearchMatcher("abd").Matches(cell + tail)) << cell;
        EXPECT_FALSE(SearchMatcher("abc").Matches(cell.substr(0, at + 2) + tail)) << cell;
        EXPECT_FALSE(SearchMatcher("abc").Matches(tail + cell.substr(at + 1))) << cell;
      }
      const std::string hay(length, 'q');
      EXPECT_EQ(SearchMatcher("q").Matches(hay), length > 0);
      EXPECT_EQ(ContainsBytes(hay, std::string(length, 'q'), false), true);
      EXPECT_FALSE(ContainsBytes(hay, std::string(length + 1, 'q'), true));
    }
  }
  // With 0x20 set, '@' reads as '`' and '[' as '{': only the full comparison tells them apart.
  ExpectMatches({{"`a", "xxxxxxxx@Axxxxxxx", false},
                 {"{", "[[[[[[[[[[[[", false},
                 {"[", "{{{{{{{{{{{{", false},
                 {"@a", "xxxxxxxx@Axxxxxxx", true}});
}

// An ASCII needle is first looked for among the cell's bytes, which also tell whether the cell
// holds a reference or a character that folds into ASCII: a long needle reads the cell in two
// stretches with a gap between, which must not hide either.
TEST(SearchMatcherTest, SeesReferencesAndFoldingsIntoAsciiAnywhereInTheCell) {
  const struct {
    std::string raw, shown;
  } specials[] = {{"&amp;", "&"}, {"\xC3\x9F", "ss"}, {"\xE2\x84\xAA", "k"}, {"&#x53;", "s"}};
  for (const auto& special : specials) {
    for (size_t length = 1; length <= 48; ++length) {
      for (size_t at = 0; at <= length; ++at) {
        const std::string cell = std::string(at, 'x') + special.raw + std::string(length - at, 'X');
        const std::string shown =
            std::string(at, 'x') + special.shown + std::string(length - at, 'x');
        const size_t end = at + special.shown.size();
        // Two thirds of the cell with the special in its middle: the gap's case.
        const size_t m = 2 * shown.size() / 3;
        const size_t middle = std::min(std::max(at + 1, m / 2) - m / 2, shown.size() - m);
        for (const std::string& needle :
             {shown.substr(0, end), shown.substr(at), shown, shown.substr(middle, m)}) {
          SearchMatcher matcher(needle);
          ASSERT_TRUE(matcher.Matches(cell)) << '"' << needle << "\" in \"" << cell << '"';
        }
        SearchMatcher longer(shown + "x");
        ASSERT_FALSE(longer.Matches(cell)) << cell;
      }
    }
  }
}

// The matcher decodes and folds a cell in one pass of its own; on cells of valid UTF-8 it must
// agree with the plain road: decode the references, fold, look for the folded needle.
TEST(SearchMatcherTest, AgreesWithDecodingAndFoldingTheWholeCell) {
  const std::vector<std::string> pieces = {
      "a",     "B",       "x",      "é",      "É",         "ß",      "SS",    "s",
      "&amp;", "&lt;",    "&#233;", "&#xC9;", "&#x1F600;", "&#0;",   "&",     ";",
      "σ",     "Σ",       "ς",      "İ",      "i",         "\u0307", "😀",     "ﬃ",
      "ffi",   "&#x3A3;", "#x3A3",  " ",      "\u212A",    "k",      "&#75;", "&#x;"};
  std::mt19937 random(21);
  auto text = [&](size_t most) {
    std::string s;
    for (size_t n = random() % (most + 1); n > 0; --n) s += pieces[random() % pieces.size()];
    return s;
  };
  auto folded = [](std::string_view s) {
    std::string out;
    AppendCaseFolded(s, out);
    return out;
  };
  size_t matched = 0;
  for (int round = 0; round < 20000; ++round) {
    const std::string cell = text(12);
    const std::string needle = text(3);
    const std::string trimmed = folded(SearchMatcher(needle).folded_needle());
    const bool expected = folded(DecodeXmlReferences(cell)).find(trimmed) != std::string::npos;
    SearchMatcher matcher(needle);
    ASSERT_EQ(matcher.Matches(cell), expected) << '"' << needle << "\" in \"" << cell << '"';
    matched += expected;
  }
  EXPECT_GT(matched, 2000u) << "the cases should match often enough to test something";
}

}  // namespace
