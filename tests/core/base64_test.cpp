/*
 * Holds the Base64 encoder and decoder against known texts, against each other for every byte
 * value, and against input the decoder must tolerate or refuse. Encode sizes its buffer with
 * Base64Length and lets PutBase64 fill it, so each encoding also checks that the two agree on the
 * length.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/base64.h"

namespace {

std::string Encode(const std::string& bytes) {
  // '?' is outside the Base64 alphabet, so a character left unwritten would show in the result.
  std::string text(Base64Length(bytes.size()), '?');
  char* end = PutBase64(text.data(), reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  EXPECT_EQ(end, text.data() + text.size()) << "the length Base64Length gave";
  return text;
}

TEST(Base64, EncodesTheStandardVectorsAndBothHighLetters) {
  // FB FF splits into 62, 63 and 60, which are '+', '/' and '8', with one '=' for the missing
  // byte.
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {"\xFB\xFF", "+/8="},
      {std::string(3, '\0'), "AAAA"},
  };
  for (const auto& [bytes, text] : cases) {
    EXPECT_EQ(Encode(bytes), text) << testing::PrintToString(bytes);
    std::string decoded;
    EXPECT_TRUE(DecodeBase64(text, decoded)) << text;
    EXPECT_EQ(decoded, bytes) << text;
  }
}

TEST(Base64, EveryByteValueAtEveryPlaceOfAGroupComesBack) {
  // Lengths 1 to 5 cover tails of one and two bytes as well as a full group, alone and after
  // another group.
  for (size_t length = 1; length <= 5; ++length) {
    for (int value = 0; value < 256; ++value) {
      for (size_t place = 0; place < length; ++place) {
        std::string bytes(length, 'Q');
        bytes[place] = static_cast<char>(value);
        std::string decoded;
        ASSERT_TRUE(DecodeBase64(Encode(bytes), decoded));
        ASSERT_EQ(decoded, bytes) << "value " << value << " at " << place << " of " << length;
      }
    }
  }
}

TEST(Base64, DecodesWhatPropertyListsHoldAndRefusesTheRest) {
  struct Case {
    // A std::string rather than a char pointer, so that the case with a NUL inside is passed
    // whole.
    std::string text;
    bool ok;
    std::string bytes;  // when ok
  };
  const Case cases[] = {
      {"Zm9v\nYmFy", true, "foobar"},
      {"\t\tZm9v\r\n\t\tYmFy\n", true, "foobar"},
      {" Z m 9 v ", true, "foo"},
      {"Zg==\n", true, "f"},
      {"Zg", true, "f"},  // padding may be left out
      {"=", true, ""},
      {"", true, ""},
      {"Zg=a", false, ""},  // a letter after the padding
      {"Zm9v!", false, ""},
      {"Zm-v", false, ""},  // the URL alphabet is not the standard one
      {"Zm_v", false, ""},
      {"Zm\x80v", false, ""},
      {std::string("Zm\0v", 4), false, ""},
  };
  for (const Case& c : cases) {
    std::string bytes;
    EXPECT_EQ(DecodeBase64(c.text, bytes), c.ok) << testing::PrintToString(c.text);
    if (c.ok) {
      EXPECT_EQ(bytes, c.bytes) << testing::PrintToString(c.text);
    }
  }
  // Decoding appends to what the string holds, which is why the loop above takes a fresh one for
  // each case.
  std::string appended = "x";
  ASSERT_TRUE(DecodeBase64("Zg==", appended));
  EXPECT_EQ(appended, "xf");
}

}  // namespace
