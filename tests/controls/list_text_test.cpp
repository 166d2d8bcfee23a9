// What a list cell shows: references decoded, UTF-8 read as Unicode.
#include "controls/list_text.h"

#include <gtest/gtest.h>

namespace {

TEST(ListText, DecodesReferencesAndUtf8ForTheScreen) {
  struct Case {
    const char* cell;
    std::u16string shown;
  };
  const Case cases[] = {
      {"plain", u"plain"},
      {"R&amp;D &lt;b&gt; &quot;q&quot; &apos;s&apos;", u"R&D <b> \"q\" 's'"},
      {"Caf&#233; &#xE9;&#x65E5;", u"Caf\u00e9 \u00e9\u65e5"},
      {"Caf\xC3\xA9 cr\xC3\xA8me", u"Caf\u00e9 cr\u00e8me"},
      {"\xF0\x9F\x98\x80 &#128512;", u"\U0001F600 \U0001F600"},
      // Not references: kept as written.
      {"a & b; &unknown; &#; &#x; &#0; &#xD800; &#x110000; &#12a; &amp",
       u"a & b; &unknown; &#; &#x; &#0; &#xD800; &#x110000; &#12a; &amp"},
      {"&&amp;", u"&&"},
      {"&#X41;", u"&#X41;"},  // XML writes the hexadecimal marker in lower case only
      {"&amp;lt;", u"&lt;"},  // decoded once
  };
  for (const Case& c : cases) {
    std::u16string shown;
    EXPECT_TRUE(DecodeCellForScreen(c.cell, shown)) << c.cell;
    EXPECT_EQ(shown, c.shown) << c.cell;
  }
}

TEST(ListText, BytesThatAreNotUtf8AreRefused) {
  for (const char* cell : {"Caf\xE9", "\xC3", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80",
                           "\xE0\x80\x80", "ok \x80"}) {
    std::u16string shown = u"x";
    EXPECT_FALSE(DecodeCellForScreen(cell, shown)) << cell;
    EXPECT_TRUE(shown.empty());
  }
}

}  // namespace
