/*
 * Compares the output of the JSON writers byte for byte with literal text. Both string tables go
 * through one helper, which hands on the flag that turns XML reference decoding on, while the
 * number test calls the writers directly. The writers append to a string the caller owns, so
 * several values can be gathered in one buffer and compared at once.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "core/json.h"

namespace {

// The text starts as a bracket that is cut off again, so a writer that replaced the contents
// instead of appending would lose its opening quote here and fail the comparison.
std::string String(std::string_view text, bool decode = false) {
  std::string out = "[";
  AppendJsonString(text, out, decode);
  return out.substr(1);
}

// Python's json reads every string, number and code point written here back as itself
// (json_check.py); these are the escapes and repairs, byte for byte.
TEST(JsonTest, WritesStringsWithTheEscapesJsonNeeds) {
  // The input is a std::string because one case begins with a zero byte and needs its explicit
  // length of 4.
  const struct {
    std::string text;
    std::string json;
  } cases[] = {
      {"", R"("")"},
      {"plain text", R"("plain text")"},
      {R"(say "hi" \ bye)", R"("say \"hi\" \\ bye")"},
      {"a\nb\rc\td\be\ff", R"("a\nb\rc\td\be\ff")"},
      {std::string("\0\x01\x1F\x7F", 4), "\"\\u0000\\u0001\\u001f\x7F\""},
      {"/ slash stays", R"("/ slash stays")"},
      {"café 日本 😀", "\"café 日本 😀\""},
      {"\xE2\x80\xA8 \xE2\x80\xA9", R"("\u2028 \u2029")"},
      {"&amp; &lt;b&gt;", R"("&amp; &lt;b&gt;")"},  // kept unless asked to decode
      // Bytes that begin no character: one U+FFFD each, the rest kept.
      {"a\xFF"
       "b",
       "\"a\xEF\xBF\xBD"
       "b\""},
      {"\xC3", "\"\xEF\xBF\xBD\""},
      {"\xC3(", "\"\xEF\xBF\xBD(\""},
      {"\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
      {"\xE2\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},
  };
  for (const auto& c : cases) EXPECT_EQ(String(c.text), c.json) << c.text;
}

TEST(JsonTest, DecodesXmlReferencesWhenAsked) {
  // A reference that cannot be decoded stays as written: zero, a surrogate, a missing semicolon,
  // or ten digits even though their value is plain 0x41.
  const struct {
    const char* text;
    const char* json;
  } cases[] = {
      {"Tom &amp; Jerry", R"("Tom & Jerry")"},
      {"&lt;b&gt; &quot;q&quot; &apos;", R"("<b> \"q\" '")"},
      {"caf&#233; &#x1F600;", "\"café 😀\""},
      {"&#10;&#x9;&#x2028;", R"("\n\t\u2028")"},  // decoded, then escaped
      {"&#0; &amp &#xD800; &#x0000000041;", R"("&#0; &amp &#xD800; &#x0000000041;")"},
      {"AT&T", R"("AT&T")"},
  };
  for (const auto& c : cases) EXPECT_EQ(String(c.text, true), c.json) << c.text;
}

TEST(JsonTest, WritesNumbersThatReadBackTheSame) {
  // JSON has no form for NaN or the infinities, so null stands in for them; negative zero keeps
  // its sign.
  const struct {
    double value;
    const char* json;
  } doubles[] = {
      {0.0, "0"},
      {-0.0, "-0"},
      {752345678.9, "752345678.9"},
      {0.1, "0.1"},
      {1e21, "1e+21"},
      {5e-324, "5e-324"},
      {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
      {std::nan(""), "null"},
      {HUGE_VAL, "null"},
      {-HUGE_VAL, "null"},
  };
  for (const auto& c : doubles) {
    std::string out;
    AppendJsonDouble(c.value, out);
    EXPECT_EQ(out, c.json);
  }
  std::string out;
  AppendJsonInt(std::numeric_limits<int64_t>::min(), out);
  out += ',';
  AppendJsonInt(1730652878123456, out);
  out += ',';
  AppendJsonBool(true, out);
  out += ',';
  AppendJsonBool(false, out);
  out += ',';
  AppendJsonNull(out);
  EXPECT_EQ(out, "-9223372036854775808,1730652878123456,true,false,null");
}

}  // namespace
