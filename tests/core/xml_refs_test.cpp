/*
 * Checks the reading of XML references at two levels: one function maps the text between '&' and
 * ';' to a code point, the other replaces whole references in a text with UTF-8. Both tests walk a
 * table of inputs and expected results. The first function gives 0 for no character, so a
 * reference to U+0000 counts as unknown and stays in the text as written.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "core/xml_refs.h"

namespace {

TEST(XmlReferenceCharacter, TheFiveEntitiesAndNumbersThatNameACharacter) {
  // Decimal 1114111 is 0x10FFFF, the last code point accepted, and 55296 is 0xD800, a surrogate,
  // refused in either base.
  const std::pair<std::string, uint32_t> cases[] = {
      {"amp", '&'},
      {"lt", '<'},
      {"gt", '>'},
      {"quot", '"'},
      {"apos", '\''},
      {"AMP", 0},
      {"am", 0},
      {"ampx", 0},
      {"", 0},
      {"nbsp", 0},
      {"#", 0},
      {"#x", 0},
      {"#65", 'A'},
      {"#0065", 'A'},
      {"#x41", 'A'},
      {"#x00041", 'A'},
      {"#xe9", 0xE9},
      {"#xE9", 0xE9},
      {"#X41", 0},
      {"#x4g", 0},
      {"#65a", 0},
      {"# 65", 0},
      {"#65 ", 0},
      {"#-1", 0},
      {"#+1", 0},
      {"#x-1", 0},
      {"#0", 0},
      {"#x0", 0},
      {"#x10FFFF", 0x10FFFF},
      {"#1114111", 0x10FFFF},
      {"#x110000", 0},
      {"#xD800", 0},
      {"#55296", 0},
      {"#xDFFF", 0},
      {"#4294967361", 0},  // 2^32 + 65: too large, not 'A'
  };
  for (const auto& [body, character] : cases)
    EXPECT_EQ(XmlReferenceCharacter(body), character) << '"' << body << '"';
}

TEST(DecodeXmlReferences, ReplacesKnownReferencesAndLeavesTheRestAsWritten) {
  // Counted from '&' to ';', the longest reference decoded here has 12 bytes; one more leading
  // zero makes 13, and it stays.
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"plain text", "plain text"},
      {"a&amp;b", "a&b"},
      {"&lt;&gt;&quot;&apos;", "<>\"'"},
      {"caf&#233;", "caf\xC3\xA9"},
      {"&#x1F600;!", "\xF0\x9F\x98\x80!"},
      {"&unknown;", "&unknown;"},
      {"&amp", "&amp"},
      {"&", "&"},
      {"a&", "a&"},
      {"&&amp;", "&&"},
      {"&#0;", "&#0;"},
      {"&#x110000;", "&#x110000;"},
      {"&amp;amp;", "&amp;"},  // one pass: what a reference gives is not read again
      {"&#38;lt;", "&lt;"},
      {"&#x0010FFFF;", "\xF4\x8F\xBF\xBF"},  // the ';' is the window's last byte
      {"&#x00010FFFF;", "&#x00010FFFF;"},    // one further: not a reference
      {"R&D; &amp; more", "R&D; & more"},
  };
  for (const auto& [text, decoded] : cases)
    EXPECT_EQ(DecodeXmlReferences(text), decoded) << '"' << text << '"';
}

}  // namespace
