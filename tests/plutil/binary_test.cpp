// Binary property lists in, the platform's XML layout out.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "bplist_builder.h"
#include "plutil/xml_out.h"
#include "plutil_test_util.h"

namespace {

// Each builder call adds an object and returns its number, which containers added later take as a
// reference. Build() without an argument makes the object added last the top one, so the
// dictionary has to come last.
TEST(BinaryPlist, EveryKindOfObjectInTheExactLayout) {
  BplistBuilder b;
  // The three keys are plain string objects. They are numbered first so that the dictionary can
  // list them in another order than the one expected in the output.
  const int k_empty = b.Ascii(""), k_a = b.Ascii("a"), k_b = b.Ascii("b");
  // One array holds a sample of each kind, so the expected text fixes both spelling and nesting:
  // empty containers collapse to one tag, and a UID becomes a dictionary with the key CF$UID and
  // an integer.
  const int items =
      b.Array({b.Bool(true), b.Bool(false), b.Int(1), b.Int(-1), b.Real(1.5), b.Date(0),
               b.Data("abc"), b.Ascii("x&<>\"'"), b.Array({}), b.Dict({}), b.Uid(7, 1)});
  // Three UTF-16 units, because the second character is a surrogate pair. The output must hold two
  // UTF-8 characters.
  const int accented = b.Utf16(u"\u00e9\U0001F600");
  // Written out of order: the keys come out sorted.
  b.Dict({{k_b, items}, {k_a, accented}, {k_empty, b.Ascii("")}});
  // Depth is shown by tabs. The base64 line stands at the same depth as its <data> tag, not one
  // deeper: "abc" is YWJj behind two tabs.
  EXPECT_EQ(ConvertOk(b.Build()), Doc("<dict>\n"
                                      "\t<key></key>\n"
                                      "\t<string></string>\n"
                                      "\t<key>a</key>\n"
                                      "\t<string>\u00e9\U0001F600</string>\n"
                                      "\t<key>b</key>\n"
                                      "\t<array>\n"
                                      "\t\t<true/>\n"
                                      "\t\t<false/>\n"
                                      "\t\t<integer>1</integer>\n"
                                      "\t\t<integer>-1</integer>\n"
                                      "\t\t<real>1.5</real>\n"
                                      "\t\t<date>2001-01-01T00:00:00Z</date>\n"
                                      "\t\t<data>\n"
                                      "\t\tYWJj\n"
                                      "\t\t</data>\n"
                                      "\t\t<string>x&amp;&lt;&gt;\"'</string>\n"
                                      "\t\t<array/>\n"
                                      "\t\t<dict/>\n"
                                      "\t\t<dict>\n"
                                      "\t\t\t<key>CF$UID</key>\n"
                                      "\t\t\t<integer>7</integer>\n"
                                      "\t\t</dict>\n"
                                      "\t</array>\n"
                                      "</dict>\n"));
}

// A plain string as the top object gives a document with one element at depth 0 and no container
// around it.
TEST(BinaryPlist, RootNeedNotBeAContainer) {
  BplistBuilder b;
  b.Ascii("just text");
  EXPECT_EQ(ConvertOk(b.Build()), Doc("<string>just text</string>\n"));
}

// Converts a file with one object and returns just its element, for comparison without the
// document's head and foot. The callback's returned object number is not needed, since the only
// object is also the top one.
std::string ConvertScalar(const std::function<int(BplistBuilder&)>& add) {
  BplistBuilder b;
  add(b);
  const std::string xml = ConvertOk(b.Build());
  const size_t start = kPlistHead.size();
  // The final - 1 drops the newline that ends the element. Text too short to hold head and foot is
  // returned whole, because substr would throw on a start past the end and the unsigned
  // subtraction would wrap.
  return xml.size() > start + kPlistFoot.size()
             ? xml.substr(start, xml.size() - start - kPlistFoot.size() - 1)
             : xml;
}

TEST(BinaryPlist, Integers) {
  struct Case {
    std::function<int(BplistBuilder&)> add;
    const char* xml;
  };
  // The low nibble of the marker is the power of two of the byte count: 0x10 has one byte, 0x11
  // two, 0x12 four. Those widths are unsigned, so 0x10 0xFF is 255 and not -1. The raw strings
  // carry an explicit length. In the last case the high half is 1, so the low half is read as
  // signed and the high half is dropped.
  const Case cases[] = {
      {[](BplistBuilder& b) { return b.Raw(std::string("\x10\xFF", 2)); },
       "<integer>255</integer>"},
      {[](BplistBuilder& b) { return b.Raw(std::string("\x11\xFF\xFF", 3)); },
       "<integer>65535</integer>"},
      {[](BplistBuilder& b) { return b.Raw(std::string("\x12\xFF\xFF\xFF\xFF", 5)); },
       "<integer>4294967295</integer>"},
      {[](BplistBuilder& b) { return b.Int(-1); }, "<integer>-1</integer>"},
      {[](BplistBuilder& b) { return b.Int(std::numeric_limits<int64_t>::min()); },
       "<integer>-9223372036854775808</integer>"},
      {[](BplistBuilder& b) { return b.Int(std::numeric_limits<int64_t>::max()); },
       "<integer>9223372036854775807</integer>"},
      // 16 bytes: the low half, unsigned when the high half is zero, else signed.
      {[](BplistBuilder& b) { return b.Int128(0, UINT64_MAX); },
       "<integer>18446744073709551615</integer>"},
      {[](BplistBuilder& b) { return b.Int128(UINT64_MAX, UINT64_MAX); }, "<integer>-1</integer>"},
      {[](BplistBuilder& b) { return b.Int128(1, 5); }, "<integer>5</integer>"},
  };
  for (const Case& c : cases) EXPECT_EQ(ConvertScalar(c.add), c.xml);
}

TEST(BinaryPlist, RealsAsPrintfWritesThemWithSeventeenDigits) {
  struct Case {
    std::function<int(BplistBuilder&)> add;
    const char* xml;
  };
  // Zero is a case of its own: it is written 0.0 and loses its sign, while 1.0 becomes just 1. A
  // 4-byte real is widened to double before printing, so 0.1f shows the digits of its own
  // rounding, 0.10000000149011612, and not those of 0.1.
  const Case cases[] = {
      {[](BplistBuilder& b) { return b.Real(0.0); }, "<real>0.0</real>"},
      {[](BplistBuilder& b) { return b.Real(-0.0); }, "<real>0.0</real>"},
      {[](BplistBuilder& b) { return b.Real(1.0); }, "<real>1</real>"},
      {[](BplistBuilder& b) { return b.Real(-2.5); }, "<real>-2.5</real>"},
      {[](BplistBuilder& b) { return b.Real(0.1); }, "<real>0.10000000000000001</real>"},
      {[](BplistBuilder& b) { return b.Real4(0.1f); }, "<real>0.10000000149011612</real>"},
      {[](BplistBuilder& b) { return b.Real(1e300); }, "<real>1.0000000000000001e+300</real>"},
      {[](BplistBuilder& b) { return b.Real(1e-5); }, "<real>1.0000000000000001e-05</real>"},
      {[](BplistBuilder& b) { return b.Real(HUGE_VAL); }, "<real>+infinity</real>"},
      {[](BplistBuilder& b) { return b.Real(-HUGE_VAL); }, "<real>-infinity</real>"},
      {[](BplistBuilder& b) { return b.Real(std::nan("")); }, "<real>nan</real>"},
  };
  for (const Case& c : cases) EXPECT_EQ(ConvertScalar(c.add), c.xml);
}

TEST(BinaryPlist, DatesInUtcRoundedDown) {
  // Seconds from the start of 2001, UTC. Rounding is towards the past: -0.5 gives 23:59:59 of the
  // day before, where cutting off the fraction would give midnight. 5097600 is 59 days, so 2001
  // has no 29 February; -26481600 is 306.5 days back and lands on noon of the one in 2000. The
  // last case reaches the first day of year 1.
  const std::pair<double, const char*> cases[] = {
      {0, "2001-01-01T00:00:00Z"},         {59.9, "2001-01-01T00:00:59Z"},
      {-0.5, "2000-12-31T23:59:59Z"},      {5097600, "2001-03-01T00:00:00Z"},
      {-26481600, "2000-02-29T12:00:00Z"}, {-978307200, "1970-01-01T00:00:00Z"},
      {1e9, "2032-09-09T01:46:40Z"},       {-63113904000.0, "0001-01-01T00:00:00Z"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ConvertScalar([&](BplistBuilder& b) { return b.Date(c.first); }),
              std::string("<date>") + c.second + "</date>");
  }
  // NaN has no calendar date, so it must end in an error and not in some arbitrary day.
  BplistBuilder b;
  b.Date(std::nan(""));
  EXPECT_EQ(ConvertError(b.Build()), "date out of range");
}

// Base64 lines of 76 columns, a tab counting eight, never shorter than 40, indented like
// the <data> line itself.
TEST(BinaryPlist, DataLinesFollowTheIndentation) {
  // The low bytes of 0, 7, 14 and so on. The first three, 00 07 0E, encode to AAcO. As 200 is 66 *
  // 3 + 2, two bytes, 6A 71, remain for the last group, which gives anE= with one padding sign.
  std::string bytes;
  for (int i = 0; i < 200; ++i) bytes += static_cast<char>(i * 7);
  // Depths 4 and 5 lie on either side of the minimum: 76 - 32 is 44, but 76 - 40 would be 36 and
  // is raised to 40. Depth 7 shows that the width then stays at 40.
  for (int depth : {0, 1, 4, 5, 7}) {
    BplistBuilder b;
    int object = b.Data(bytes);
    // Each pass wraps the object in one more array, so the <data> line ends up behind exactly
    // depth tabs.
    for (int i = 0; i < depth; ++i) object = b.Array({object});
    const std::string xml = ConvertOk(b.Build());
    const std::string tabs(static_cast<size_t>(depth), '\t');
    const size_t open = xml.find(tabs + "<data>\n");
    ASSERT_NE(open, std::string::npos);
    // Both "<data>\n" and "</data>" are 7 characters long, which is the 7 used here and in the
    // loop condition.
    size_t pos = open + tabs.size() + 7;
    const size_t width = depth < 5 ? 76 - 8 * depth : 40;
    std::string joined;
    std::vector<size_t> lengths;
    // Reads line by line up to the closing tag. '<' is not a base64 character, so no data line can
    // be taken for that tag. Each line must begin with the tabs, which are left out of its length
    // and of the joined text.
    while (xml.compare(pos, tabs.size() + 7, tabs + "</data>") != 0) {
      const size_t end = xml.find('\n', pos);
      ASSERT_EQ(xml.compare(pos, tabs.size(), tabs), 0);
      lengths.push_back(end - pos - tabs.size());
      joined += xml.substr(pos + tabs.size(), end - pos - tabs.size());
      pos = end + 1;
    }
    // Only the last line may be shorter. At depth 0 the 268 characters fall into three lines of 76
    // and one of 40; at depth 5 into six of 40 and one of 28.
    for (size_t i = 0; i + 1 < lengths.size(); ++i)
      EXPECT_EQ(lengths[i], width) << "depth " << depth;
    EXPECT_LE(lengths.back(), width);
    EXPECT_EQ(joined.size(), 268u);  // 200 bytes in base64, with padding
    EXPECT_EQ(joined.substr(0, 4), "AAcO");
    EXPECT_EQ(joined.substr(joined.size() - 4), "anE=");
  }
}

// Empty data keeps its opening and closing tags on two lines with nothing between them, and an
// empty string keeps both tags on one line. Neither collapses to a single tag as empty arrays and
// dictionaries do.
TEST(BinaryPlist, EmptyDataAndStrings) {
  EXPECT_EQ(ConvertScalar([](BplistBuilder& b) { return b.Data(""); }), "<data>\n</data>");
  EXPECT_EQ(ConvertScalar([](BplistBuilder& b) { return b.Utf16(u""); }), "<string></string>");
}

// Keys in UTF-16 code-unit order, whichever form (ASCII or UTF-16) the file stores them in:
// characters above U+FFFF are surrogate pairs and come before U+E000..U+FFFF.
TEST(BinaryPlist, KeysSortByUtf16CodeUnits) {
  BplistBuilder b;
  const int v = b.Bool(true);
  // "ab" is stored as UTF-16 between the ASCII keys "a" and "abc", so an order that looked at the
  // stored form first would show up. The emoji starts with the unit D83D and so goes before
  // U+E000, although its code point is higher.
  b.Dict({{b.Utf16(u"\uE000"), v},
          {b.Utf16(u"\U0001F600"), v},
          {b.Ascii("z"), v},
          {b.Utf16(u"\u00e9"), v},
          {b.Ascii("Z"), v},
          {b.Utf16(u"ab"), v},
          {b.Ascii("a"), v},
          {b.Ascii("abc"), v}});
  const std::string xml = ConvertOk(b.Build());
  std::vector<std::string> keys;
  // Collects the keys in the order in which they are written. The 5 is the length of "<key>", and
  // starting again at pos + 1 steps past the tag just found.
  for (size_t pos = xml.find("<key>"); pos != std::string::npos; pos = xml.find("<key>", pos + 1)) {
    keys.push_back(xml.substr(pos + 5, xml.find("</key>", pos) - pos - 5));
  }
  EXPECT_EQ(keys, (std::vector<std::string>{"Z", "a", "ab", "abc", "z", "\u00e9", "\U0001F600",
                                            "\uE000"}));
}

// A surrogate without its partner is written as U+FFFD and sorts where that is written.
TEST(BinaryPlist, LoneSurrogateKeySortsAsItsReplacement) {
  BplistBuilder b;
  const int v = b.Bool(true);
  // By its stored unit D800 the lone surrogate would come first of the three. Sorted as the U+FFFD
  // that is written for it, it falls between U+E000 and U+FFFF.
  b.Dict({{b.Utf16(u"\uFFFF"), v}, {b.Utf16(std::u16string{0xD800}), v}, {b.Utf16(u"\uE000"), v}});
  const std::string xml = ConvertOk(b.Build());
  EXPECT_LT(xml.find("<key>\uE000</key>"), xml.find("<key>\uFFFD</key>"));
  EXPECT_LT(xml.find("<key>\uFFFD</key>"), xml.find("<key>\uFFFF</key>"));
}

// Keys are the same when their text is the same, whatever object or encoding holds it: the UTF-16
// "k" repeats the ASCII "k". The value that comes first in the file, 1, is kept, and 2 does not
// appear at all.
TEST(BinaryPlist, RepeatedKeyKeepsItsFirstValue) {
  BplistBuilder b;
  b.Dict({{b.Ascii("k"), b.Int(1)}, {b.Ascii("j"), b.Int(0)}, {b.Utf16(u"k"), b.Int(2)}});
  EXPECT_EQ(ConvertOk(b.Build()), Doc("<dict>\n\t<key>j</key>\n\t<integer>0</integer>\n"
                                      "\t<key>k</key>\n\t<integer>1</integer>\n</dict>\n"));
}

TEST(BinaryPlist, Utf16TextBecomesUtf8) {
  // Escapes, a pair, and surrogates without their partner (which become U+FFFD).
  EXPECT_EQ(ConvertScalar([](BplistBuilder& b) { return b.Utf16(u"<\u00e9>&\U00010348"); }),
            "<string>&lt;\u00e9&gt;&amp;\U00010348</string>");
  // A high surrogate followed by an ordinary character must not swallow it: x survives between the
  // two replacements.
  EXPECT_EQ(ConvertScalar([](BplistBuilder& b) {
              return b.Utf16(std::u16string{0xD800, u'x', 0xDC00});
            }),
            "<string>\uFFFDx\uFFFD</string>");
  // Here the high surrogate is the last unit, so there is no next one to look at when checking for
  // its partner.
  EXPECT_EQ(ConvertScalar([](BplistBuilder& b) {
              return b.Utf16(std::u16string{u'x', 0xDBFF});
            }),
            "<string>x\uFFFD</string>");
}

// Text content needs no escape for quotes, and tab, CR and LF are written as they are. An XML
// parser turns CR LF into LF on reading, so this fixes the written text and not what a reader gets
// back.
TEST(BinaryPlist, ControlCharactersAndQuotesStayRaw) {
  EXPECT_EQ(ConvertScalar([](BplistBuilder& b) { return b.Ascii("a\tb\r\nc\"'"); }),
            "<string>a\tb\r\nc\"'</string>");
}

// Long texts are written in pieces; the pieces must join without losing or splitting
// anything (a surrogate pair at a piece boundary, escapes anywhere).
TEST(BinaryPlist, LongStrings) {
  std::string ascii;
  std::string ascii_xml;
  // Three of every five characters need an escape, so 100000 characters grow to 300000 and escapes
  // turn up at many positions within a piece.
  for (int i = 0; i < 100000; ++i) {
    const char c = "ab&<>"[i % 5];
    ascii += c;
    ascii_xml += c == '&' ? "&amp;" : c == '<' ? "&lt;" : c == '>' ? "&gt;" : std::string(1, c);
  }
  EXPECT_EQ(ConvertScalar([&](BplistBuilder& b) { return b.Ascii(ascii); }),
            "<string>" + ascii_xml + "</string>");

  std::u16string wide;
  std::string wide_xml;
  // Every third step adds a two-unit pair and the others an escaped character, mixing both kinds
  // of expansion through the whole text.
  for (int i = 0; i < 50000; ++i) {
    if (i % 3 == 0) {
      wide += u"\U0001F600";
      wide_xml += "\U0001F600";
    } else {
      wide += u"&";
      wide_xml += "&amp;";
    }
  }
  // Put a pair across the first piece boundary (32768 units) too.
  wide = std::u16string(32767, u'x') + wide;
  // With 32767 fillers in front, the pair from step 0 has its high half at index 32767, the last
  // unit of the first piece, and its low half at 32768, the first unit of the next.
  wide_xml = std::string(32767, 'x') + wide_xml;
  EXPECT_EQ(ConvertScalar([&](BplistBuilder& b) { return b.Utf16(wide); }),
            "<string>" + wide_xml + "</string>");
}

// Counts of 15 and more are stored behind the marker as an integer of 1, 2, 4 or 8 bytes.
TEST(BinaryPlist, LengthExtensions) {
  BplistBuilder b;
  // Each count needs another width: 20 fits one byte, the 301 array entries need two and the 70000
  // data bytes need four. The array names the same string object 300 times, which keeps the file
  // small.
  const int text = b.Ascii(std::string(20, 'x'));
  const int blob = b.Data(std::string(70000, '\x01'));
  std::vector<int> many(300, text);
  many.push_back(blob);
  b.Array(many);
  const std::string xml = ConvertOk(b.Build());
  size_t strings = 0;
  for (size_t pos = xml.find("<string>xxxxxxxxxxxxxxxxxxxx</string>"); pos != std::string::npos;
       pos = xml.find("<string>", pos + 1)) {
    ++strings;
  }
  EXPECT_EQ(strings, 300u);
  // And an 8-byte length.
  BplistBuilder c;
  // 0x5F is an ASCII string whose low nibble, 15, says that the length follows. 0x13 starts an
  // integer of 8 bytes, here with the value 3. The raw form is used because such a short text
  // would not need this width.
  c.Raw("\x5F\x13" + BplistBuilder::BigEndian(3, 8) + "abc");
  EXPECT_EQ(ConvertOk(c.Build()), Doc("<string>abc</string>\n"));
}

// Object references and offsets of every width from 1 to 8 bytes give the same text.
TEST(BinaryPlist, ReferenceAndOffsetSizes) {
  // The first combination sets the text that all the others are compared with. The objects are
  // small enough for one-byte offsets even when each reference takes 8 bytes.
  std::string expected;
  for (int ref_size = 1; ref_size <= 8; ++ref_size) {
    for (int offset_size : {1, 2, 3, 4, 8}) {
      BplistBuilder b(ref_size, offset_size);
      const int key = b.Ascii("title");
      b.Array({b.Dict({{key, b.Ascii("one")}}), b.Dict({{key, b.Utf16(u"two")}})});
      const std::string xml = ConvertOk(b.Build());
      if (expected.empty()) expected = xml;
      EXPECT_EQ(xml, expected) << "references of " << ref_size << ", offsets of " << offset_size;
    }
  }
  // Guards the comparison itself: had every conversion come out empty, expected would have stayed
  // empty and all the checks above would have passed.
  EXPECT_NE(expected.find("<string>two</string>"), std::string::npos);
}

// An object referenced from many places is written wherever it is referenced, and a
// container that shares its key objects with its siblings still gets its own values.
TEST(BinaryPlist, SharedObjectsAreWrittenAtEveryReference) {
  BplistBuilder b;
  const int url = b.Ascii(""), title = b.Ascii("title"), count = b.Ascii("visitCount");
  const int same = b.Ascii("shared");
  // The same array serves as a value in all three dictionaries and itself names one string twice.
  // Meeting an object again is no cycle as long as it is not inside itself, so the cycle check
  // must not refuse this file.
  const int inner = b.Array({same, same});
  std::vector<int> entries;
  for (int i = 0; i < 3; ++i) {
    entries.push_back(b.Dict({{title, b.Int(i)}, {count, inner}, {url, same}}));
  }
  b.Array(entries);
  // The text of one entry, with its keys in sorted order and not in the order given to Dict. N
  // stands for the number; it is the only capital N in the template, so find replaces the right
  // character.
  const std::string entry =
      "\t<dict>\n\t\t<key></key>\n\t\t<string>shared</string>\n\t\t<key>title</key>\n"
      "\t\t<integer>N</integer>\n\t\t<key>visitCount</key>\n\t\t<array>\n"
      "\t\t\t<string>shared</string>\n\t\t\t<string>shared</string>\n\t\t</array>\n\t</dict>\n";
  std::string body = "<array>\n";
  for (char n : {'0', '1', '2'}) {
    std::string e = entry;
    e[e.find('N')] = n;
    body += e;
  }
  EXPECT_EQ(ConvertOk(b.Build()), Doc(body + "</array>\n"));
}

// ---- hostile files ----

struct Hostile {
  // Shown when the expectation fails, to tell which case it was.
  const char* name;
  std::string file;
  // The complete error text, compared exactly; rewording a message in the converter means changing
  // it here as well.
  const char* reason;
};

// Three objects, numbered 0 to 2, with the array on top. The cases below count on this layout: an
// 8-byte header, the objects, three one-byte offsets and a 32-byte trailer.
std::string Valid() {
  BplistBuilder b;
  b.Array({b.Ascii("a"), b.Int(1)});
  return b.Build();
}

// Changes one trailer field and leaves the rest of the file as it was, so that the refusal comes
// from the check on that field.
std::string WithTrailer(BplistBuilder::Field field, uint64_t value) {
  std::string f = Valid();
  BplistBuilder::Patch(f, field, value);
  return f;
}

// A literal's bytes, NULs included.
template <size_t N>
std::string Bytes(const char (&literal)[N]) {
  // N includes the literal's closing NUL, which N - 1 drops. "\xB1\x00" gives two bytes, where
  // building a string from the plain pointer would stop after the first.
  return std::string(literal, N - 1);
}

// One object with the given bytes, as the top object.
std::string Single(const std::string& bytes) {
  BplistBuilder b;
  b.Raw(bytes);
  return b.Build();
}

// Builds the table of broken files, each with the reason it must be refused for. The order follows
// the format: header, trailer, offset table, markers, lengths, sizes of each kind, keys and
// finally cycles.
std::vector<Hostile> HostileFiles() {
  std::vector<Hostile> cases;
  auto add = [&](const char* name, std::string file, const char* reason) {
    cases.push_back({name, std::move(file), reason});
  };
  // 28 bytes in all, where the header and trailer alone take 40.
  add("shorter than header and trailer", "bplist00" + std::string(20, '\0'),
      "file too short for a binary property list");
  {
    std::string f = Valid();
    f[7] = '1';
    add("another version", f, "unsupported binary property list version");
  }
  add("offset size 0", WithTrailer(BplistBuilder::kOffsetSize, 0),
      "offset size in the trailer out of range");
  add("offset size 9", WithTrailer(BplistBuilder::kOffsetSize, 9),
      "offset size in the trailer out of range");
  add("reference size 0", WithTrailer(BplistBuilder::kRefSize, 0),
      "object reference size in the trailer out of range");
  add("reference size 9", WithTrailer(BplistBuilder::kRefSize, 9),
      "object reference size in the trailer out of range");
  add("no objects", WithTrailer(BplistBuilder::kCount, 0), "object count out of range");
  add("count larger than the table", WithTrailer(BplistBuilder::kCount, 1000),
      "file length does not match the trailer");
  {
    std::string f = WithTrailer(BplistBuilder::kCount, uint64_t(1) << 62);
    // Both fields are needed: 2^62 entries of 8 bytes make 2^65, which wraps to 0 in 64 bits and
    // would look like an empty table. With one-byte entries the product would not overflow.
    BplistBuilder::Patch(f, BplistBuilder::kOffsetSize, 8);
    add("table size overflows", f, "offset table size overflows");
  }
  add("top object out of range", WithTrailer(BplistBuilder::kTop, 3), "top object out of range");
  // Offset 4 lies inside the 8-byte header, where no table can start.
  add("table before the objects", WithTrailer(BplistBuilder::kTable, 4),
      "offset table out of range");
  add("table in the trailer", WithTrailer(BplistBuilder::kTable, 1 << 20),
      "offset table out of range");
  // The start plus the table's three bytes is exactly 2^64 and wraps to 0, so a check that adds
  // first and compares afterwards would let it through.
  add("table offset wraps", WithTrailer(BplistBuilder::kTable, UINT64_MAX - 2),
      "offset table out of range");
  {
    std::string f = Valid();
    // Every trailer field still points to a valid place. Only the requirement that header,
    // objects, table and trailer fill the file exactly gives the extra byte away.
    f.insert(f.size() - 32, 1, '\0');
    add("byte between table and trailer", f, "file length does not match the trailer");
  }
  {
    std::string f = Valid();
    f[f.size() - 32 - 3] = 2;  // the first object's offset, into the header
    add("offset into the header", f, "object offset outside the object area");
    // Overwrites the same entry with the table's own start. The object area ends there, so this is
    // the first offset that is too large.
    f[f.size() - 32 - 3] = static_cast<char>(f.size() - 32 - 3);  // into the table itself
    add("offset into the table", f, "object offset outside the object area");
  }
  {
    BplistBuilder b;
    // The file holds two objects, numbers 0 and 1, so 7 names nothing.
    b.Array({b.Bool(true), 7});
    add("reference past the object count", b.Build(), "object reference out of range");
  }
  add("null", Single(std::string(1, '\0')), "null has no XML form");
  add("fill byte", Single("\x0F"), "unknown object type 0x0F");
  add("marker 0x01", Single("\x01"), "unknown object type 0x01");
  add("marker 0x34", Single("\x34" + std::string(8, '\0')), "unknown object type 0x34");
  add("marker 0x70", Single("\x70"), "unknown object type 0x70");
  add("marker 0x91", Single("\x91"), "unknown object type 0x91");
  add("marker 0xB1", Single(Bytes("\xB1\x00")), "unknown object type 0xB1");
  add("marker 0xE0", Single("\xE0"), "unknown object type 0xE0");
  add("marker 0xFF", Single("\xFF"), "unknown object type 0xFF");
  add("set", Single("\xC0"), "set has no XML form");
  // 0x20 marks a real number, and a length has to be an integer.
  add("length extension not an integer", Single("\x5F\x20" + std::string(8, 'a')),
      "length is not an integer");
  // 0x14 does mark an integer, but one of 16 bytes; lengths are accepted only up to 8.
  add("length extension of 16 bytes", Single("\x5F\x14" + std::string(16, '\0')),
      "length is not an integer");
  add("length extension cut off", Single("\x5F"), "length runs past the end of the object area");
  add("length extension runs past the end", Single(Bytes("\x5F\x13\x00")),
      "length runs past the end of the object area");
  add("ASCII count past the end", Single("\x5F\x12\x7F\xFF\xFF\xFFxyz"),
      "object runs past the end of the object area");
  // The count is 2^63 + 1. Doubled to bytes it wraps to 2, which is just what follows, so without
  // an overflow check the string would seem to fit.
  add("UTF-16 count overflows", Single(Bytes("\x6F\x13\x80\x00\x00\x00\x00\x00\x00\x01xy")),
      "string length overflows");
  // 2^63 - 1 units double to 2^64 - 2 without overflowing. The size must then be compared with the
  // bytes left, since adding it to a position would wrap.
  add("UTF-16 count past the end", Single("\x6F\x13\x7F\xFF\xFF\xFF\xFF\xFF\xFF\xFFxy"),
      "object runs past the end of the object area");
  add("array count past the end", Single(Bytes("\xAF\x12\x10\x00\x00\x00\x00")),
      "object runs past the end of the object area");
  // A dictionary has two references per entry, so its count is multiplied before it can be
  // compared with the space left.
  add("dictionary count overflows", Single("\xDF\x13\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF"),
      "dictionary size overflows");
  add("integer of 32 bytes", Single("\x15" + std::string(32, '\x01')),
      "integer longer than 16 bytes");
  add("integer cut off", Single("\x13\x01\x02"), "object runs past the end of the object area");
  add("real of 2 bytes", Single("\x21\x01\x02"), "real number is neither 4 nor 8 bytes");
  add("real of 16 bytes", Single("\x24" + std::string(16, '\0')),
      "real number is neither 4 nor 8 bytes");
  add("date cut off", Single("\x33\x01\x02"), "object runs past the end of the object area");
  // The low nibble of a UID marker is its byte count less one, so 0x88 announces 9 bytes.
  add("UID of 9 bytes", Single("\x88" + std::string(9, '\x01')), "UID longer than 8 bytes");
  // The literal is in two parts because a hex escape takes every hex digit that follows: "\x53a"
  // would be read as one escape.
  add("ASCII string with a high byte",
      Single("\x53"
             "a\xE9z"),
      "string is not ASCII");
  {
    BplistBuilder b;
    b.Dict({{b.Int(1), b.Bool(true)}});
    add("integer key", b.Build(), "dictionary key is not a string");
  }
  {
    BplistBuilder b;
    b.Dict({{b.Data("k"), b.Bool(true)}});
    add("data key", b.Build(), "dictionary key is not a string");
  }
  {
    // An array that holds itself.
    BplistBuilder b;
    // The array is the first object, number 0, so its only reference is to itself.
    b.Array({0});
    add("array holding itself", b.Build(), "cycle in object references");
  }
  {
    // A dictionary whose value is the array that holds the dictionary.
    BplistBuilder b;
    const int key = b.Ascii("k");
    // Reserves a number so that the dictionary can refer to the array before its contents exist.
    // Build gets that number explicitly, as the array is to be the top object.
    const int array = b.Placeholder();
    const int dict = b.Dict({{key, array}});
    b.Set(array, b.Array({b.Bool(true), dict}));
    add("cycle through a dictionary", b.Build(array), "cycle in object references");
  }
  {
    // Two object numbers for one array: the array holds "the other one", which is itself.
    BplistBuilder b;
    // The array is object 0 and refers to number 1, which exists only once the second table entry
    // has been added.
    b.Array({1});
    std::string f = b.Build();
    // Add a second offset-table entry naming the same array, and count it.
    const size_t table = f.size() - 32 - 1;
    // The new entry goes behind the old one, so the table's start in the trailer stays right.
    // Number 1 then has the same bytes as number 0 and refers to 1 again, without end.
    f.insert(table + 1, 1, f[table]);
    BplistBuilder::Patch(f, BplistBuilder::kCount, 2);
    add("cycle through an aliased object number", f, "cycle in object references");
  }
  return cases;
}

TEST(BinaryPlist, HostileFilesAreRefusedWithTheirReason) {
  for (const Hostile& c : HostileFiles()) {
    EXPECT_EQ(ConvertError(c.file), c.reason) << c.name;
  }
}

// Any cut of a valid file is refused, never read past its end.
TEST(BinaryPlist, EveryTruncationIsRefused) {
  const std::string f = Valid();
  // The reason is not compared because it varies with the cut: short pieces cannot hold header and
  // trailer, longer ones take other bytes for the trailer.
  for (size_t n = 0; n < f.size(); ++n) ConvertError(f.substr(0, n));
}

std::string NestedArrays(int levels) {
  // Two-byte references, since more than 256 objects are numbered. The innermost empty array
  // counts as the first level, so the loop adds levels - 1 more.
  BplistBuilder b(2);
  int object = b.Array({});
  for (int i = 1; i < levels; ++i) object = b.Array({object});
  return b.Build();
}

TEST(BinaryPlist, NestingIsLimitedTo512Levels) {
  const Converted ok = ConvertText(NestedArrays(512));
  EXPECT_TRUE(ok.ok) << ok.error;
  // The root stands at depth 0, so the 512th level is behind 511 tabs.
  EXPECT_NE(ok.xml.find(std::string(511, '\t') + "<array/>\n"), std::string::npos);
  EXPECT_EQ(ConvertError(NestedArrays(513)), "containers nested deeper than 512 levels");
}

// Each level references the next one twice: 2^60 strings for a few hundred bytes.
TEST(BinaryPlist, ExponentialSharingStopsAtTheOutputBound) {
  BplistBuilder b;
  int object = b.Ascii("boom");
  // Doubles the number of written strings with each pass while the file grows by one small array.
  // Nesting stays well under 512 levels, so the output bound has to stop it.
  for (int i = 0; i < 60; ++i) object = b.Array({object, object});
  const std::string file = b.Build();
  PlistLimits limits;
  limits.max_output = 1 << 20;
  EXPECT_EQ(ConvertError(file, limits), "output would exceed 1048576 bytes");
  // The default bound holds as well, at 64 MiB plus 64 bytes for every byte of input.
  EXPECT_EQ(
      ConvertError(file),
      "output would exceed " + std::to_string(PlistDefaultOutputLimit(file.size())) + " bytes");
}

TEST(BinaryPlist, OutputBoundCountsTheWholeText) {
  BplistBuilder b;
  b.Ascii("x");
  const std::string file = b.Build();
  // The length of the full document, head and foot included. The bound itself is still allowed and
  // one byte less is refused.
  const size_t size = ConvertOk(file).size();
  PlistLimits limits;
  limits.max_output = size;
  EXPECT_TRUE(ConvertText(file, limits).ok);
  limits.max_output = size - 1;
  EXPECT_FALSE(ConvertText(file, limits).ok);
}

TEST(PlistKeys, Utf8ComparesAsUtf16) {
  // The result is read like that of strcmp: negative, zero or positive. Lengths are passed along,
  // so the empty key needs no special case.
  auto cmp = [](const std::string& a, const std::string& b) {
    return ComparePlistKeysUtf8(reinterpret_cast<const uint8_t*>(a.data()), a.size(),
                                reinterpret_cast<const uint8_t*>(b.data()), b.size());
  };
  EXPECT_LT(cmp("", "a"), 0);
  EXPECT_LT(cmp("a", "ab"), 0);
  EXPECT_EQ(cmp("ab", "ab"), 0);
  EXPECT_LT(cmp("Z", "a"), 0);
  EXPECT_LT(cmp("\u00e9", "\u4e00"), 0);
  // Comparing the UTF-8 bytes would give the opposite result, as the emoji starts with F0 and
  // U+E000 with EE.
  EXPECT_LT(cmp("\U0001F600", "\uE000"), 0);  // D83D before E000
  EXPECT_LT(cmp("\U0001F600", "\uFFFD"), 0);
  EXPECT_GT(cmp("\uFFFF", "\U00010000"), 0);
  // U+D7FF is the last unit below the surrogates, so it still comes before every pair; only U+E000
  // and above come after them.
  EXPECT_LT(cmp("\uD7FF", "\U00010000"), 0);
  EXPECT_LT(cmp("\U00010000", "\U0010FFFF"), 0);
  EXPECT_LT(cmp("x\U0001F600", "x\uE000"), 0);
}

}  // namespace
