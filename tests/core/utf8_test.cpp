#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/utf8.h"

namespace {

std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

// The decoder is given exactly the bytes of each case, in memory that ends with them, so a read
// past `n` would show under the address sanitizer.
TEST(DecodeUtf8, CharactersAtEveryBoundaryAndEveryKindOfRefusal) {
  struct Case {
    std::string bytes;
    uint32_t character;
    size_t length;  // 0: refused
  };
  const Case cases[] = {
      {std::string(1, '\0'), 0, 1},
      {"A", 'A', 1},
      {"\x7F", 0x7F, 1},
      {"\xC2\x80", 0x80, 2},
      {"\xDF\xBF", 0x7FF, 2},
      {"\xE0\xA0\x80", 0x800, 3},
      {"\xED\x9F\xBF", 0xD7FF, 3},
      {"\xEE\x80\x80", 0xE000, 3},
      {"\xEF\xBF\xBF", 0xFFFF, 3},
      {"\xF0\x90\x80\x80", 0x10000, 4},
      {"\xF4\x8F\xBF\xBF", 0x10FFFF, 4},
      {"\xC2\x80Z", 0x80, 2},  // what follows is not read into the character
      // A continuation byte never starts a character.
      {"\x80", 0, 0},
      {"\xBF\xBF", 0, 0},
      // Overlong forms.
      {"\xC0\x80", 0, 0},
      {"\xC1\xBF", 0, 0},
      {"\xE0\x9F\xBF", 0, 0},
      {"\xF0\x8F\xBF\xBF", 0, 0},
      // Surrogates, and values past U+10FFFF.
      {"\xED\xA0\x80", 0, 0},
      {"\xED\xBF\xBF", 0, 0},
      {"\xF4\x90\x80\x80", 0, 0},
      {"\xF5\x80\x80\x80", 0, 0},
      {"\xF8\x88\x80\x80\x80", 0, 0},
      {"\xFE", 0, 0},
      {"\xFF", 0, 0},
      // Cut short, or a continuation missing.
      {"\xC2", 0, 0},
      {"\xE0\xA0", 0, 0},
      {"\xF0\x90\x80", 0, 0},
      {"\xC2\x41", 0, 0},
      {"\xE0\xA0\xC0", 0, 0},
      {"\xF0\x90\x80\x7F", 0, 0},
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> bytes = Bytes(c.bytes);
    size_t length = 99;
    const uint32_t character = DecodeUtf8(bytes.data(), bytes.size(), length);
    EXPECT_EQ(length, c.length) << testing::PrintToString(c.bytes);
    if (c.length) {
      EXPECT_EQ(character, c.character) << testing::PrintToString(c.bytes);
    } else {
      EXPECT_FALSE(IsValidUtf8(c.bytes)) << testing::PrintToString(c.bytes);
    }
  }
}

TEST(PutUtf8, EveryScalarValueComesBackThroughTheDecoder) {
  for (uint32_t cp = 0; cp <= kMaxCodePoint; ++cp) {
    if (IsSurrogate(cp)) continue;
    char out[4];
    const size_t written = static_cast<size_t>(PutUtf8(out, cp) - out);
    const size_t want = cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
    ASSERT_EQ(written, want) << std::hex << cp;
    size_t length = 0;
    ASSERT_EQ(DecodeUtf8(reinterpret_cast<const uint8_t*>(out), written, length), cp)
        << std::hex << cp;
    ASSERT_EQ(length, written) << std::hex << cp;
  }
  std::string appended;
  for (const uint32_t cp : {0x24u, 0xA2u, 0x20ACu, 0x10348u}) AppendUtf8(appended, cp);
  EXPECT_EQ(appended, "$\xC2\xA2\xE2\x82\xAC\xF0\x90\x8D\x88");
}

// The check passes runs of ASCII eight bytes at a time: a character that is not ASCII, good or
// bad, must be seen at every place in and after such a run.
TEST(IsValidUtf8, SeesEachCharacterWhereverItStandsInARun) {
  struct Insert {
    std::string bytes;
    bool valid;
  };
  const Insert inserts[] = {
      {"\xC3\xA9", true},      {"\xE2\x82\xAC", true},  {"\xF0\x9F\x98\x80", true},
      {"\xFF", false},         {"\x80", false},         {"\xC3", false},
      {"\xED\xA0\x80", false}, {"\xE0\x80\x80", false},
  };
  for (const Insert& insert : inserts) {
    for (size_t before = 0; before <= 24; ++before) {
      for (size_t after : {0, 1, 7, 8, 9, 17}) {
        const std::string text = std::string(before, 'a') + insert.bytes + std::string(after, 'z');
        EXPECT_EQ(IsValidUtf8(text), insert.valid)
            << testing::PrintToString(insert.bytes) << " after " << before << ", then " << after;
      }
    }
  }
  EXPECT_TRUE(IsValidUtf8(std::string_view()));
  EXPECT_TRUE(IsValidUtf8(std::string(40, 'x')));
}

TEST(Utf8ToUtf16, PairsForCharactersPastTheBasicPlaneAndNothingForBadBytes) {
  std::u16string out;
  ASSERT_TRUE(Utf8ToUtf16("A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF", out));
  EXPECT_EQ(out, (std::u16string{u'A', 0xE9, 0x20AC, 0xD83D, 0xDE00, 0xDBFF, 0xDFFF}));
  ASSERT_TRUE(Utf8ToUtf16("", out));
  EXPECT_TRUE(out.empty());
  out = u"kept?";
  EXPECT_FALSE(Utf8ToUtf16("ok\xC0\x80", out));
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(CombineSurrogates(0xD83D, 0xDE00), 0x1F600u);
}

}  // namespace
