// XML property lists in: whatever layout, entities and key order they come in, they go out in
// the platform's layout.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "plutil_test_util.h"

namespace {

// Feeds XML property lists to the converter as text and compares the complete result, or the
// complete reason for a refusal. Accepted inputs mostly go through ConvertOk, which also converts
// the output a second time and expects no change; Leaf builds on it to compare one element without
// the surrounding document. Refused inputs go through ConvertError. The last two tests build their
// input in loops to reach the nesting limit and the output bound.
const char kDecl[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

TEST(XmlPlist, LayoutEntitiesAndKeyOrderAreNormalised) {
  // References are decoded on reading and only what needs it is escaped again: &#38; comes out as
  // &amp;, while the quotes and &#x1F600; come out as plain characters. The CDATA section and the
  // text after it join into one string.
  const std::string input =
      std::string(kDecl) +
      "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
      "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
      "<!-- written by hand -->\n"
      "<plist version=\"1.0\"><dict>\n"
      "  <key>zeta</key> <string>&quot;q&quot; &apos;a&apos; &#38; &#x3C; &#x1F600; &gt;</string>\n"
      "  <key>alpha</key>\n    <array><integer> 42 </integer><true/><false></false>\n"
      "      <string><![CDATA[<raw> & ]]>tail</string><string/><dict/><array></array></array>\n"
      "  <key>mid</key><string>line one\nline two</string>\n"
      "</dict></plist>";
  // Keys come out sorted, whatever their order in the input. Empty arrays and dictionaries shrink
  // to one tag, but an empty string keeps both. The line break inside a string is content, so the
  // second line gets no tabs.
  EXPECT_EQ(ConvertOk(input), Doc("<dict>\n"
                                  "\t<key>alpha</key>\n"
                                  "\t<array>\n"
                                  "\t\t<integer>42</integer>\n"
                                  "\t\t<true/>\n"
                                  "\t\t<false/>\n"
                                  "\t\t<string>&lt;raw&gt; &amp; tail</string>\n"
                                  "\t\t<string></string>\n"
                                  "\t\t<dict/>\n"
                                  "\t\t<array/>\n"
                                  "\t</array>\n"
                                  "\t<key>mid</key>\n"
                                  "\t<string>line one\nline two</string>\n"
                                  "\t<key>zeta</key>\n"
                                  "\t<string>\"q\" 'a' &amp; &lt; \U0001F600 &gt;</string>\n"
                                  "</dict>\n"));
}

TEST(XmlPlist, BareRootWithoutPlistElement) {
  EXPECT_EQ(ConvertOk("<array><string>x</string></array>"),
            Doc("<array>\n\t<string>x</string>\n</array>\n"));
  // The first three bytes are the UTF-8 byte order mark; it and the spaces after it are skipped
  // before the root element.
  EXPECT_EQ(ConvertOk("\xEF\xBB\xBF  <string>bom</string>\n"), Doc("<string>bom</string>\n"));
}

TEST(XmlPlist, KeysSortByUtf16CodeUnitsAndRepeatsKeepTheFirst) {
  // In UTF-16, U+1F600 begins with the unit D83D, which is below E000, so it sorts before U+E000.
  // Comparing code points or UTF-8 bytes would give the opposite order. Of the two values for b,
  // the first, 1, stays.
  EXPECT_EQ(ConvertOk("<dict><key>\uE000</key><true/><key>\U0001F600</key><true/>"
                      "<key>b</key><integer>1</integer><key>a&amp;</key><true/>"
                      "<key>b</key><integer>2</integer><key>a</key><false/></dict>"),
            Doc("<dict>\n"
                "\t<key>a</key>\n\t<false/>\n"
                "\t<key>a&amp;</key>\n\t<true/>\n"
                "\t<key>b</key>\n\t<integer>1</integer>\n"
                "\t<key>\U0001F600</key>\n\t<true/>\n"
                "\t<key>\uE000</key>\n\t<true/>\n"
                "</dict>\n"));
}

// Converts one element as the root and cuts off the header, the footer and the line break before
// the footer, leaving for example <integer>31</integer>. A root has no indentation, so none has to
// be removed. The element must be one that converts, since the lengths assume a full document.
std::string Leaf(const std::string& element) {
  const std::string xml = ConvertOk(element);
  return xml.substr(kPlistHead.size(), xml.size() - kPlistHead.size() - kPlistFoot.size() - 1);
}

TEST(XmlPlist, NumbersDatesAndDataAreReadAndRewritten) {
  // The integers reach from -2^63 to 2^64 - 1, both ends included. Reals are written with up to 17
  // significant digits, which is why 0.1 grows a tail, and 1e999 is too large for a double and
  // becomes infinity. Date parts left out take their lowest value, so 1999Z means midnight on the
  // first of January. White space inside base64 is dropped.
  const std::pair<const char*, const char*> cases[] = {
      {"<integer>-0</integer>", "<integer>0</integer>"},
      {"<integer>+17</integer>", "<integer>17</integer>"},
      {"<integer>0x1F</integer>", "<integer>31</integer>"},
      {"<integer>18446744073709551615</integer>", "<integer>18446744073709551615</integer>"},
      {"<integer>-9223372036854775808</integer>", "<integer>-9223372036854775808</integer>"},
      {"<real>1</real>", "<real>1</real>"},
      {"<real>.5</real>", "<real>0.5</real>"},
      {"<real>0.1</real>", "<real>0.10000000000000001</real>"},
      {"<real>-0.0</real>", "<real>0.0</real>"},
      {"<real>1e999</real>", "<real>+infinity</real>"},
      {"<real>-infinity</real>", "<real>-infinity</real>"},
      {"<real>+inf</real>", "<real>+infinity</real>"},
      {"<real>NaN</real>", "<real>nan</real>"},
      {"<date>2024-02-29T13:14:15Z</date>", "<date>2024-02-29T13:14:15Z</date>"},
      {"<date>2001-01-01Z</date>", "<date>2001-01-01T00:00:00Z</date>"},
      {"<date>1999Z</date>", "<date>1999-01-01T00:00:00Z</date>"},
      {"<date>12000-06-01T00:00:00Z</date>", "<date>12000-06-01T00:00:00Z</date>"},
      {"<data>  YW\n  Jj\n</data>", "<data>\nYWJj\n</data>"},
      {"<data>YQ==</data>", "<data>\nYQ==\n</data>"},
      {"<data/>", "<data>\n</data>"},
  };
  for (const auto& c : cases) EXPECT_EQ(Leaf(c.first), c.second) << c.first;
}

TEST(XmlPlist, CarriageReturnsInTextAreKept) {
  // An XML parser would normally turn a carriage return and line feed into a single line feed;
  // here both stay. The return given as &#13; is written as a raw byte, so the second conversion
  // in ConvertOk depends on raw ones being kept too.
  EXPECT_EQ(Leaf("<string>a\r\nb&#13;</string>"), "<string>a\r\nb\r</string>");
}

// The reason is the whole error text, not a part of it, so rewording a message in the converter
// means changing its row here.
struct Malformed {
  const char* input;
  const char* reason;
};

TEST(XmlPlist, MalformedInputIsRefusedWithItsReason) {
  const Malformed cases[] = {
      {"", "file is empty"},
      {"  \n", "not a binary or XML property list"},
      {"{ a = b; }", "not a binary or XML property list"},
      {"<plist version=\"1.0\">", "malformed XML at line 1: unexpected end of file"},
      {"<plist version=\"1.0\"></plist>", "malformed XML at line 1: <plist> holds no object"},
      {"<plist/>", "malformed XML at line 1: <plist> holds no object"},
      {"<plist><true/><false/></plist>",
       "malformed XML at line 1: <plist> holds more than one object"},
      {"<plist><true/>", "malformed XML at line 1: <plist> not closed"},
      {"<true/><false/>", "malformed XML at line 1: text after the property list"},
      {"<array>\n<string>x</strin>\n</array>", "malformed XML at line 2: expected </string>"},
      {"<array><string>x</array>", "malformed XML at line 1: expected </string>"},
      {"<array>\n\n<integer>1</integer>\n</dict>", "malformed XML at line 4: expected </array>"},
      {"<array><strong/></array>", "malformed XML at line 1: unknown element <strong>"},
      {"<dict><string>v</string></dict>", "malformed XML at line 1: expected <key> in <dict>"},
      {"<dict><key>k</key></dict>", "malformed XML at line 1: key without a value"},
      {"<dict><key>k</key><key>j</key></dict>", "malformed XML at line 1: key without a value"},
      {"<array><key>k</key></array>", "malformed XML at line 1: <key> outside a dictionary"},
      {"<array> stray <true/></array>", "malformed XML at line 1: unexpected text"},
      {"<string>a<b/>c</string>", "malformed XML at line 1: unexpected element inside <string>"},
      {"<string>&nbsp;</string>", "malformed XML at line 1: unknown entity reference"},
      {"<string>&amp</string>", "malformed XML at line 1: malformed entity reference"},
      {"<string>&#0;</string>", "malformed XML at line 1: bad character reference"},
      {"<string>&#xD800;</string>", "malformed XML at line 1: bad character reference"},
      {"<string>&#x110000;</string>", "malformed XML at line 1: bad character reference"},
      {"<string>\xC3\x28</string>", "malformed XML at line 1: text is not valid UTF-8"},
      {"<string>\xED\xA0\x80</string>", "malformed XML at line 1: text is not valid UTF-8"},
      {"<string>cut", "malformed XML at line 1: element not closed"},
      {"<string><![CDATA[open</string>", "malformed XML at line 1: CDATA section not closed"},
      {"<!-- open", "malformed XML at line 1: comment not closed"},
      {"<integer>12a</integer>", "malformed XML at line 1: malformed integer"},
      {"<integer></integer>", "malformed XML at line 1: malformed integer"},
      {"<integer/>", "malformed XML at line 1: empty number or date"},
      {"<integer>18446744073709551616</integer>", "malformed XML at line 1: integer out of range"},
      {"<integer>-9223372036854775809</integer>", "malformed XML at line 1: integer out of range"},
      {"<real>1.5x</real>", "malformed XML at line 1: malformed real number"},
      {"<real>--1</real>", "malformed XML at line 1: malformed real number"},
      {"<date>2001-13-01T00:00:00Z</date>", "malformed XML at line 1: date out of range"},
      {"<date>2023-02-29T00:00:00Z</date>", "malformed XML at line 1: date out of range"},
      {"<date>2001-01-01T00:00:00</date>", "malformed XML at line 1: malformed date"},
      {"<date>01-01-01Z</date>", "malformed XML at line 1: malformed date"},
      {"<data>YW*j</data>", "malformed XML at line 1: malformed base64 data"},
      {"<data>YQ==YQ==</data>", "malformed XML at line 1: malformed base64 data"},
      {"<true>x</true>", "malformed XML at line 1: expected </true>"},
      {"<array attr></array>", "malformed XML at line 1: malformed attribute"},
      {"<array", "malformed XML at line 1: tag not closed"},
      {"<?xml version=\"1.0\" encoding=\"UTF-16\"?><true/>",
       "only UTF-8 XML property lists are supported"},
      {"<!DOCTYPE plist [<!ENTITY boom \"x\">]><string>&boom;</string>",
       "malformed XML at line 1: unknown entity reference"},
      {"<!DOCTYPE plist [ <true/>",
       "malformed XML at line 1: document type declaration not closed"},
  };
  // ConvertError checks by itself that the conversion failed and gave a reason; the input is
  // printed to tell which row went wrong.
  for (const Malformed& c : cases) EXPECT_EQ(ConvertError(c.input), c.reason) << c.input;
}

TEST(XmlPlist, NestingIsLimitedTo512Levels) {
  std::string ok;
  for (int i = 0; i < 512; ++i) ok += "<array>";
  for (int i = 0; i < 512; ++i) ok += "</array>";
  EXPECT_TRUE(ConvertText(ok).ok);
  // One more array around the accepted text makes 513 levels, so the two checks pin the limit from
  // both sides.
  EXPECT_EQ(ConvertError("<array>" + ok + "</array>"), "containers nested deeper than 512 levels");
}

TEST(XmlPlist, DeepIndentationCountsAgainstTheOutputBound) {
  // 500 levels deep, every line gets 500 tabs: a small input, a large output.
  std::string input;
  // Staying below 512 levels keeps the nesting limit from refusing the input first.
  for (int i = 0; i < 500; ++i) input += "<array>";
  for (int i = 0; i < 20000; ++i) input += "<true/>";
  for (int i = 0; i < 500; ++i) input += "</array>";
  PlistLimits limits;
  // The bound is 4194304 bytes. Each of the 20000 lines takes 500 tabs and 8 more bytes, about 10
  // million in all, so it is passed. Without the tabs they would come to only 160000 bytes, so the
  // refusal shows that indentation is counted.
  limits.max_output = 4 << 20;
  EXPECT_EQ(ConvertError(input, limits), "output would exceed 4194304 bytes");
}

}  // namespace
