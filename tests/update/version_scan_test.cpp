/*
 * Exercises the scan, the notice text and the check that joins them without any network. Lists are
 * passed as strings or returned by lambdas in place of the download. The table covers the scan's
 * limits against a fixed own version of "1.0", and the single tests after it cover letter case,
 * the default version and the notice.
 */
#include <gtest/gtest.h>

#include <string>

#include "update/version_check.h"
#include "update/version_scan.h"

namespace {

std::string Entry(const std::string& version) {
  return "<products>\n<product>\n<name>Wayglean</name>\n<version>" + version +
         "</version>\n</product>\n</products>\n";
}

struct ScanCase {
  const char* name;
  std::string list;
  bool announced;
  std::string version;
};

class VersionScanTest : public ::testing::TestWithParam<ScanCase> {};

TEST_P(VersionScanTest, FindsOnlyAVersionOtherThanOurs) {
  const ScanCase& c = GetParam();
  // The marker shows that a failed scan leaves the output alone, and it tells an announced empty
  // version from no result.
  std::string version = "untouched";
  EXPECT_EQ(ScanVersionList(c.list, version, "1.0"), c.announced);
  EXPECT_EQ(version, c.announced ? c.version : "untouched");
}

// Lacks our product's name, so its tag counts only when that name stands somewhere before it.
const std::string kOther = "<name>Other</name><version>7.0</version>\n";

// In "FirstTagAfterNameWins" the first 7.0 precedes our name and is skipped; the second is taken
// although it belongs to another product. "TextEndsAtZeroByte" passes its length, 8 + 1 + 9 + 3 +
// 10 = 31, because a plain literal would be cut at the zero byte.
INSTANTIATE_TEST_SUITE_P(
    Lists, VersionScanTest,
    ::testing::Values(
        ScanCase{"Same", Entry("1.0"), false, ""}, ScanCase{"Newer", Entry("1.2"), true, "1.2"},
        ScanCase{"Older", Entry("0.9"), true, "0.9"},
        ScanCase{"EightBytes", Entry("12.34.56"), true, "12.34.56"},
        ScanCase{"NineBytes", Entry("1.10.1000"), false, ""},
        ScanCase{"Empty", Entry(""), true, ""},
        ScanCase{"LeadingSpace", Entry(" 1.0"), true, " 1.0"},
        ScanCase{"TrailingSpace", Entry("1.0 "), true, "1.0 "},
        ScanCase{"TagOnlyBeforeName", "<version>2.0</version><name>Wayglean</name>", false, ""},
        ScanCase{"FirstTagAfterNameWins", kOther + "<n>Wayglean</n>" + kOther, true, "7.0"},
        ScanCase{"NameIsCaseSensitive", "WAYGLEAN<version>2.0</version>", false, ""},
        ScanCase{"NoTagAfterName", "<name>Wayglean</name>", false, ""},
        ScanCase{"ClosingTagIsCaseSensitive", "Wayglean<version>2.0</VERSION>", false, ""},
        ScanCase{"ClosingTagCutShort", "Wayglean<version>2.0</ve", true, "2.0"},
        ScanCase{"ListEndsInsideVersion", "Wayglean<version>2.0", false, ""},
        ScanCase{"TextEndsAtZeroByte", std::string("Wayglean\0<version>2.0</version>", 31), false,
                 ""},
        ScanCase{"NotEvenText", "", false, ""}),
    [](const ::testing::TestParamInfo<ScanCase>& info) { return std::string(info.param.name); });

TEST(VersionScan, ComparesWithOurVersionIgnoringCase) {
  std::string version;
  EXPECT_FALSE(ScanVersionList(Entry("1.0-BETA"), version, "1.0-beta"));
  // The whole text is compared, so sharing the beginning "1.0" does not make the versions equal.
  EXPECT_TRUE(ScanVersionList(Entry("1.0"), version, "1.0-beta"));
  EXPECT_EQ(version, "1.0");
  // Our own build's version is the default.
  EXPECT_FALSE(ScanVersionList(Entry(PRODUCT_VERSION), version));
}

TEST(VersionNotice, NamesTheVersionInTheNotice) {
  EXPECT_EQ(UpdateNoticeText("1.2"), "New Version 1.2 is Available, Download Now");
  EXPECT_EQ(UpdateNoticeText(""), "New Version  is Available, Download Now");
  // The version is joined in as plain text, so a "%s" inside it is not expanded again.
  EXPECT_EQ(UpdateNoticeText("%s"), "New Version %s is Available, Download Now");
}

TEST(CheckForNewVersion, GivesTheNoticeOnlyForAnotherVersion) {
  std::string version = "kept";
  EXPECT_EQ(CheckForNewVersion([] { return std::string(); }, version), 0);
  // A null downloader counts as an empty answer.
  EXPECT_EQ(CheckForNewVersion(nullptr, version), 0);
  EXPECT_EQ(version, "kept");
  EXPECT_EQ(CheckForNewVersion([] { return Entry("1.2"); }, version), 1);
  EXPECT_EQ(version, "1.2");
  EXPECT_EQ(VersionCheckNotice([] { return Entry("0.9"); }),
            "New Version 0.9 is Available, Download Now");
  EXPECT_EQ(VersionCheckNotice([] { return Entry(PRODUCT_VERSION); }), "");
}

}  // namespace
