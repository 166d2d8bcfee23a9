/*
 * Checks how the text of a cell becomes an address to open, and what then reaches the shell. The
 * table of cases drives WebsiteAddress alone: references are decoded first, the scheme is judged
 * on the decoded text, and an empty result means refusal. The last test goes through
 * LaunchWebsite, whose shell operations are passed in, so a recorder takes the place of a browser.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands/website.h"
#include "tests/support/shell_recorder.h"

namespace {

struct AddressCase {
  // Becomes the suffix of the test's name, so it must be unique in the table and hold only
  // letters, digits or underscores.
  const char* name;
  std::string cell;
  std::string opened;  // empty: nothing is opened
};

class WebsiteAddressTest : public ::testing::TestWithParam<AddressCase> {};

TEST_P(WebsiteAddressTest, OpensOnlyWebAddressesDecoded) {
  EXPECT_EQ(WebsiteAddress(GetParam().cell), GetParam().opened);
}

// Decoding is a single pass: &amp;amp; ends as &amp; and is not decoded again. References to zero,
// a surrogate or a value above 0x10FFFF stay as written.
INSTANTIATE_TEST_SUITE_P(
    Cells, WebsiteAddressTest,
    ::testing::Values(
        AddressCase{"Plain", "http://a.example/", "http://a.example/"},
        AddressCase{"Secure", "https://a.example/p", "https://a.example/p"},
        AddressCase{"SchemeInAnyCase", "HtTpS://A.example/", "HtTpS://A.example/"},
        AddressCase{"AmpersandDecoded", "http://a.example/?a=1&amp;b=2",
                    "http://a.example/?a=1&b=2"},
        AddressCase{"NamedReferences", "http://a.example/&lt;&gt;&apos;&amp;amp;",
                    "http://a.example/<>'&amp;"},
        AddressCase{"NumericReferences", "http://a.example/&#65;&#x42;&#xe9;&#x1F600;",
                    "http://a.example/AB\xC3\xA9\xF0\x9F\x98\x80"},
        AddressCase{"SchemeHiddenInReference", "&#104;ttp://a.example/", "http://a.example/"},
        AddressCase{"BrokenReferencesStay",
                    "http://a/&amp &foo; &#; &#x; &#0; &#xD800; &#x110000; &#12a; &AMP;",
                    "http://a/&amp%20&foo;%20&#;%20&#x;%20&#0;%20&#xD800;%20&#x110000;%20&#12a;"
                    "%20&AMP;"},
        AddressCase{"QuotesAndBlanksCannotSplitTheAddress",
                    "http://a.example/&quot; --flag\tx\r\n\x7F",
                    "http://a.example/%22%20--flag%09x%0D%0A%7F"},
        AddressCase{"FileScheme", "file:///C:/Windows/System32/calc.exe", ""},
        AddressCase{"BarePath", "C:\\Windows\\System32\\calc.exe", ""},
        AddressCase{"UncPath", "\\\\server\\share\\run.exe", ""},
        AddressCase{"OtherScheme", "javascript:alert(1)", ""},
        AddressCase{"Ftp", "ftp://a.example/", ""},
        AddressCase{"SchemeNotAtStart", " http://a.example/", ""},
        AddressCase{"SchemeCutShort", "http:/a.example/", ""}, AddressCase{"Empty", "", ""}),
    [](const ::testing::TestParamInfo<AddressCase>& info) { return std::string(info.param.name); });

TEST(WebsiteAddress, ReadsOnlyTheFirst999BytesOfTheCell) {
  const std::string head = "http://a.example/";
  const std::string cell = head + std::string(2000, 'x');
  EXPECT_EQ(WebsiteAddress(cell), cell.substr(0, 999));
  // A reference cut by the limit is no longer a reference.
  const std::string cut = head + std::string(999 - head.size() - 3, 'y') + "&amp;tail";
  // The 17-byte head and 979 fillers put the ampersand at index 996, so the limit leaves just its
  // first three bytes.
  EXPECT_EQ(WebsiteAddress(cut), cut.substr(0, 999));
  EXPECT_EQ(WebsiteAddress(cut).substr(996), "&am");
}

TEST(LaunchWebsite, HandsTheShellOnlyTheDecodedWebAddress) {
  ShellRecorder shell;
  EXPECT_TRUE(LaunchWebsite("http://a.example/?q=1&amp;r=2", shell.Ops()));
  EXPECT_FALSE(LaunchWebsite("file:///C:/x.exe", shell.Ops()));
  EXPECT_FALSE(LaunchWebsite("C:\\x.exe", shell.Ops()));
  // The two refused calls must leave no entry in the recorder.
  EXPECT_EQ(shell.opened, std::vector<std::string>{"http://a.example/?q=1&r=2"});

  shell.works = false;
  EXPECT_FALSE(LaunchWebsite("https://b.example/", shell.Ops()));
  // A failing shell is still asked, so the address is recorded although the call returns false.
  EXPECT_EQ(shell.opened.size(), 2u);
  // With no operations supplied the launch reports failure.
  EXPECT_FALSE(LaunchWebsite("https://b.example/", ShellOps{}));
}

}  // namespace
