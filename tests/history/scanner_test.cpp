#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "history/scanner.h"
#include "history/visit_date.h"
#include "tests/history/collect_rows.h"

namespace {

using Row = CollectedRow;
using Collect = CollectRows;

std::vector<Row> Scan(const std::string& xml) {
  Collect sink;
  ScanHistoryXmlText(xml, sink);
  return sink.rows;
}

// Also through a FILE*, which reads in chunks: both roads must agree.
std::vector<Row> ScanFile(const std::string& xml) {
  std::FILE* f = std::tmpfile();
  std::fwrite(xml.data(), 1, xml.size(), f);
  std::rewind(f);
  Collect sink;
  ScanHistoryXml(f, sink);
  std::fclose(f);
  return sink.rows;
}

const std::string kHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
    "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
    "<plist version=\"1.0\">\n<dict>\n\t<key>WebHistoryDates</key>\n\t<array>\n";
const std::string kTail =
    "\t</array>\n\t<key>WebHistoryFileVersion</key>\n\t<integer>1</integer>\n</dict>\n</plist>\n";

std::string Entry(const std::string& url, const std::string& date, const std::string& title,
                  const std::string& visits) {
  std::string e = "\t\t<dict>\n\t\t\t<key></key>\n\t\t\t<string>" + url + "</string>\n";
  e += "\t\t\t<key>D</key>\n\t\t\t<array>\n\t\t\t\t<integer>2</integer>\n\t\t\t</array>\n";
  if (!date.empty()) e += "\t\t\t<key>lastVisitedDate</key>\n\t\t\t<string>" + date + "</string>\n";
  e += "\t\t\t<key>redirectURLs</key>\n\t\t\t<array>\n\t\t\t\t<string>http://x/</string>\n"
       "\t\t\t</array>\n";
  if (!title.empty()) e += "\t\t\t<key>title</key>\n\t\t\t<string>" + title + "</string>\n";
  if (!visits.empty())
    e += "\t\t\t<key>visitCount</key>\n\t\t\t<integer>" + visits + "</integer>\n";
  return e + "\t\t</dict>\n";
}

TEST(Scanner, FullEntriesGiveOneRowEachAndTheOuterDictNone) {
  const std::string xml = kHead + Entry("http://a.example/", "0", "A &amp; B", "3") +
                          Entry("https://b.example/?q=1&amp;r=2", "59.9", "B", "12") + kTail;
  const std::vector<Row> expected = {
      {"http://a.example/", "A &amp; B", "3", "01-01-2001  00:00:00"},
      {"https://b.example/?q=1&amp;r=2", "B", "12", "01-01-2001  00:00:59"},
  };
  EXPECT_EQ(Scan(xml), expected);
  EXPECT_EQ(ScanFile(xml), expected);
}

// Each entry is its last visit too: what the entry says of it goes to the Visits view, and the
// sites' cells stay as they were.
TEST(Scanner, EachEntryIsAVisitWithWhatItSaysOfIt) {
  auto entry = [](const std::string& url, const std::string& keys) {
    return "\t\t<dict>\n\t\t\t<key></key>\n\t\t\t<string>" + url + "</string>\n" + keys +
           "\t\t\t<key>title</key>\n\t\t\t<string>T</string>\n"
           "\t\t\t<key>visitCount</key>\n\t\t\t<integer>1</integer>\n\t\t</dict>\n";
  };
  const std::string date = "\t\t\t<key>lastVisitedDate</key>\n\t\t\t<string>59.5</string>\n";
  const std::string xml =
      kHead +
      entry("http://failed/", "\t\t\t<key>lastVisitWasFailure</key>\n\t\t\t<true/>\n" + date) +
      entry("http://post/",
            "\t\t\t<key>lastVisitWasFailure</key>\n\t\t\t<false/>\n"
            "\t\t\t<key>lastVisitWasHTTPNonGet</key>\n\t\t\t<true/>\n" +
                date) +
      entry("http://redirected/",
            date +
                "\t\t\t<key>redirectURLs</key>\n\t\t\t<array>\n\t\t\t\t<string>http://a/"
                "</string>\n\t\t\t\t<string>http://b/?x=1&amp;y=2</string>\n\t\t\t</array>\n") +
      // A flag's key without its value: the next key is a key all the same.
      entry("http://odd/", "\t\t\t<key>lastVisitWasFailure</key>\n" + date) + kTail;
  CollectVisits sink;
  ScanHistoryXmlText(xml, sink);
  EXPECT_EQ(sink.rows, Scan(xml));
  ASSERT_EQ(sink.rows.size(), 4u);
  EXPECT_EQ(sink.rows[3].date, "01-01-2001  00:00:59");
  auto visit = [](const std::string& url, const std::string& failed, const std::string& post,
                  const std::string& redirects) {
    return CollectedVisit{
        {"01-01-2001  00:00:59", url, "T", failed, post, "", "", redirects, "", "1"},
        "01-01-2001  00:00:59",
        978307259500000};
  };
  const std::vector<CollectedVisit> expected = {
      visit("http://failed/", "Yes", "", ""), visit("http://post/", "", "Yes", ""),
      visit("http://redirected/", "", "", "http://a/ http://b/?x=1&amp;y=2"),
      visit("http://odd/", "", "", "")};
  EXPECT_EQ(sink.visits, expected);
}

TEST(Scanner, CellKeysAreTakenInAnyOrderEachOnce) {
  // A redirect entry has no title key, and some entries no date: the other cells stay.
  const std::string xml = kHead + Entry("http://notitle/", "0", "", "7") +
                          Entry("http://nodate/", "", "T", "7") +
                          Entry("http://nocount/", "0", "T", "") + kTail;
  const std::vector<Row> expected = {
      {"http://notitle/", "", "7", "01-01-2001  00:00:00"},
      {"http://nodate/", "T", "7", ""},
      {"http://nocount/", "T", "", "01-01-2001  00:00:00"},
  };
  EXPECT_EQ(Scan(xml), expected);
  EXPECT_EQ(ScanFile(xml), expected);

  struct Case {
    const char* name;
    std::string body;  // the lines between the URL and the entry's end
    Row row;
  };
  const std::vector<Case> cases = {
      {"reversed order",
       "<key>visitCount</key>\n<integer>9</integer>\n<key>title</key>\n<string>T</string>\n"
       "<key>lastVisitedDate</key>\n<string>0</string>\n",
       {"u", "T", "9", "01-01-2001  00:00:00"}},
      {"a key seen twice keeps its first value",
       "<key>title</key>\n<string>first</string>\n<key>title</key>\n<string>second</string>\n",
       {"u", "first", "", ""}},
      {"a value waits for a line of its own type",
       "<key>visitCount</key>\n<string>not a count</string>\n<integer>4</integer>\n"
       "<key>title</key>\n<string>T</string>\n",
       {"u", "T", "4", ""}},
      {"a value on its key's own line is not taken",
       "<key>title</key><string>no</string>\n<string>yes</string>\n",
       {"u", "yes", "", ""}},
      {"other keys' values between are passed over",
       "<key>D</key>\n<array>\n<integer>2</integer>\n</array>\n<key>redirectURLs</key>\n"
       "<array>\n<string>http://x/</string>\n</array>\n<key>visitCount</key>\n"
       "<integer>3</integer>\n",
       {"u", "", "3", ""}},
  };
  for (const Case& c : cases) {
    const std::string entry = "<dict>\n<key></key>\n<string>u</string>\n" + c.body + "</dict>\n";
    EXPECT_EQ(Scan(entry), std::vector<Row>{c.row}) << c.name;
  }
}

TEST(Scanner, ValuesEndAtTheirFirstNul) {
  // Reports read cells as C strings, so a NUL would silently shorten them there alone.
  const std::string nul(1, '\0');
  const std::string xml = "<dict>\n<key></key>\n<string>http://a/" + nul +
                          "hidden</string>\n<key>title</key>\n<string>T" + nul +
                          "x</string>\n<key>visitCount</key>\n<integer>5" + nul +
                          "1</integer>\n</dict>\n"
                          "<dict>\n<key></key>\n<string>" +
                          nul + "http://b/</string>\n</dict>\n";
  const std::vector<Row> expected = {{"http://a/", "T", "5", ""}};  // an empty URL adds no row
  EXPECT_EQ(Scan(xml), expected);
  EXPECT_EQ(ScanFile(xml), expected);
}

TEST(Scanner, LineCases) {
  struct Case {
    const char* name;
    std::string xml;
    std::vector<Row> rows;
  };
  const std::vector<Case> cases = {
      {"markers in capitals",
       "<DICT>\n<KEY></KEY>\n<STRING>http://u/</STRING>\n<Key>LastVisitedDate</Key>\n"
       "<String>0</String>\n<KEY>TITLE</KEY>\n<string>Tt</string>\n<KEY>VISITCOUNT</KEY>\n"
       "<INTEGER>5</INTEGER>\n</DICT>\n",
       {{"http://u/", "Tt", "5", "01-01-2001  00:00:00"}}},
      {"CR LF line ends read as line feeds",
       "<dict>\r\n<key></key>\r\n<string>http://u/</string>\r\n</dict>\r\n",
       {{"http://u/", "", "", ""}}},
      {"last line without line feed keeps its entry",
       "<dict>\n<key></key>\n<string>http://u/</string>\n</dict>",
       {{"http://u/", "", "", ""}}},
      {"value without closing marker runs to line end",
       "<dict>\n<key></key>\n<string>http://u/ rest\n</dict>\n",
       {{"http://u/ rest", "", "", ""}}},
      {"multi-line title keeps its first line",
       "<dict>\n<key></key>\n<string>u</string>\n<key>lastVisitedDate</key>\n<string></string>\n"
       "<key>title</key>\n<string>first\nsecond</string>\n</dict>\n",
       {{"u", "first", "", ""}}},
      {"value on the key's own line is not taken",
       "<dict>\n<key></key><string>no</string>\n<string>yes</string>\n</dict>\n",
       {{"yes", "", "", ""}}},
      {"nested dict before the URL restarts the entry",
       "<dict>\n<key>outer</key>\n<dict>\n<key></key>\n<string>inner</string>\n</dict>\n</dict>\n",
       {{"inner", "", "", ""}}},
      {"close and open on one line closes without opening",
       "<dict>\n<key></key>\n<string>u1</string>\n</dict><dict>\n<key></key>\n<string>u2</string>\n"
       "</dict>\n",
       {{"u1", "", "", ""}}},
      {"self-closing dict changes nothing",
       "<dict>\n<key></key>\n<dict/>\n<string>u</string>\n</dict>\n",
       {{"u", "", "", ""}}},
      {"dict and key on one line go straight to the URL",
       "<dict><key></key>\n<string>u</string>\n</dict>\n",
       {{"u", "", "", ""}}},
      {"date without digits is 2001",
       "<dict>\n<key></key>\n<string>u</string>\n<key>lastvisiteddate</key>\n<string>abc</string>\n"
       "</dict>\n",
       {{"u", "", "", "01-01-2001  00:00:00"}}},
      {"bytes above 0x7F kept and not mistaken for markers",
       "<dict>\n<key></key>\n\xBC\xFF<string>\xC3\xA9\xFF\x80\x3C\xBC</string>\n</dict>\n",
       {{"\xC3\xA9\xFF\x80<\xBC", "", "", ""}}},
      {"entry that never closes adds nothing", "<dict>\n<key></key>\n<string>u</string>\n", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Scan(c.xml), c.rows) << c.name;
    EXPECT_EQ(ScanFile(c.xml), c.rows) << c.name << " (file)";
  }
}

TEST(Scanner, OverlongLineIsReadInPiecesWithoutLosingBytes) {
  // A 12000-byte URL line: the first piece of 4999 bytes holds the URL's start.
  const std::string url(12000, 'a');
  const auto rows = ScanFile("<dict>\n<key></key>\n<string>" + url + "</string>\n</dict>\n");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].url, std::string(999, 'a'));
}

TEST(Scanner, LongFilesReadAcrossChunkBoundaries) {
  std::string xml = kHead;
  for (int i = 0; i < 20000; ++i) xml += Entry("http://h/" + std::to_string(i), "0", "t", "1");
  xml += kTail;
  std::string crlf;
  for (char c : xml) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  const auto rows = ScanFile(crlf);
  ASSERT_EQ(rows.size(), 20000u);
  EXPECT_EQ(rows[19999].url, "http://h/19999");
  EXPECT_EQ(rows[12345].visits, "1");
}

// A file of its own for the scans in parts, removed with the fixture.
class ScanFileInParts : public testing::Test {
 protected:
  void Write(const std::string& xml) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(xml.data(), 1, xml.size(), f);
    std::fclose(f);
  }
  void TearDown() override { std::remove(path.c_str()); }

  // Counts the batches gathered apart, so that a test knows its scan was split.
  struct Sink : CollectRows {
    void AddHistoryRows(HistoryRowBatch&& rows) override {
      ++batches;
      CollectRows::AddHistoryRows(std::move(rows));
    }
    int batches = 0;
  };
  const std::string path =
      testing::TempDir() + "wg-scan-parts-" + std::to_string(::rand()) + ".xml";
};

TEST_F(ScanFileInParts, EverySplitHandsOnWhatTheWholeScanDoes) {
  // Lines where a new scanner would go wrong if it began there, and long lines whose first
  // piece does or does not open an entry.
  std::string xml = kHead + Entry("http://a/", "0", "A", "1") +
                    "<dict>\n<key></key>\n<string>u1</string>\n</dict><dict>\n<key></key>\n"
                    "<string>u2</string>\n</dict>\n" +
                    "<dict><key></key>\n<string>same line</string>\n</dict>\n" +
                    "<dict>\n<key>outer</key>\n<dict>\n<key></key>\n<string>inner</string>\n"
                    "</dict>\n</dict>\n" +
                    "<dict>\n<key></key>\n<dict/>\n<string>self-closing</string>\n</dict>\n" +
                    "<dict>\r\n<key></key>\r\n<string>crlf</string>\r\n</dict>\r\n" + "<dict>" +
                    std::string(6000, ' ') +
                    "\n<key></key>\n<string>long</string>\n"
                    "</dict>\n" +
                    "<key></key>\n" + std::string(5000, ' ') +
                    "<dict>\n<string>late</string>\n"
                    "</dict>\n" +
                    Entry("http://b/", "59", "B", "2") + kTail;
  Write(xml);
  const std::vector<Row> whole = ScanFile(xml);
  ASSERT_EQ(whole.size(), 8u);
  // A split near any offset begins at the next line start where a scan may begin afresh: near
  // each line start, and near the byte after it, cover every outcome.
  int split = 0;
  for (uint64_t line = 0; line < xml.size(); line = xml.find('\n', line) + 1) {
    for (const uint64_t near : {line, line + 1}) {
      Sink sink;
      ASSERT_TRUE(ScanHistoryXmlFileInParts(path, {near}, sink));
      ASSERT_EQ(sink.rows, whole) << "split near " << near;
      split += sink.batches > 0;
    }
    if (xml.find('\n', line) == std::string::npos) break;
  }
  EXPECT_GT(split, 20);

  Sink four;
  ASSERT_TRUE(ScanHistoryXmlFileInParts(
      path, {xml.find("<dict><key>"), xml.find("<dict>\r\n"), xml.rfind("\t\t<dict>")}, four));
  EXPECT_EQ(four.rows, whole);
  EXPECT_EQ(four.batches, 3);
}

TEST_F(ScanFileInParts, LargeFileIsScannedInPartsInItsOrder) {
  std::string xml = kHead;
  for (int i = 0; i < 30000; ++i)
    xml += Entry("http://h/" + std::to_string(i), std::to_string(i * 3600), std::string(200, 't'),
                 std::to_string(i));
  xml += kTail;
  ASSERT_GT(xml.size(), size_t(8) << 20);
  Write(xml);
  Sink sink;
  ASSERT_TRUE(ScanHistoryXmlFile(path, sink));
  EXPECT_EQ(sink.rows, ScanFile(xml));
  if (std::thread::hardware_concurrency() > 1) {
    EXPECT_GT(sink.batches, 0);
  }
  // The visits too come in the file's order, whichever part they were read in.
  CollectVisits in_parts, whole;
  ASSERT_TRUE(ScanHistoryXmlFileInParts(path, {xml.size() / 3, xml.size() / 2}, in_parts));
  ScanHistoryXmlText(xml, whole);
  EXPECT_EQ(in_parts.visits, whole.visits);
  EXPECT_EQ(whole.visits.size(), 30000u);

  Sink none;
  EXPECT_FALSE(ScanHistoryXmlFile(path + ".missing", none));
  EXPECT_TRUE(none.rows.empty());
}

TEST(CutCellValue, NeverSplitsACharacterOrAReference) {
  struct Case {
    std::string value;
    size_t limit;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"abcdef", 10, "abcdef"},
      {"abcdef", 4, "abcd"},
      {"ab\xC3\xA9", 3, "ab"},         // é would be cut in half
      {"a\xF0\x9F\x98\x80z", 4, "a"},  // so would an astral character
      {"ab&amp;cd", 5, "ab"},          // inside &amp;
      {"ab&amp;cd", 7, "ab&amp;"},     // right after it
      {"ab&#233;x", 6, "ab"},
      // Bytes that are no part of a character are cut like any other, and nothing before them.
      {std::string(999, 'a') + "\x80", 999, std::string(999, 'a')},
      {"abc\x80\x80", 4, "abc\x80"},
      {"ab\xC3\xA9\x80", 4, "ab\xC3\xA9"},  // the character ends at the cut; a stray byte follows
      {"a\xF0\x9F\x98\x80", 3, "a"},        // a lead byte three back still reaches past it
  };
  for (const Case& c : cases)
    EXPECT_EQ(CutCellValue(c.value, c.limit), c.expected) << c.value << " / " << c.limit;
}

TEST(VisitDate, FormatsLocalTimeAndRefusesOutOfRange) {
  struct Case {
    const char* seconds;
    const char* expected;
  };
  const Case cases[] = {
      {"0", "01-01-2001  00:00:00"},
      {"59.9", "01-01-2001  00:00:59"},
      {"  598372123.5", "18-12-2019  14:28:43"},
      {"-978307200", "01-01-1970  00:00:00"},
      {"-978307201", ""},                       // before 1970
      {"31556908799", "31-12-3000  23:59:59"},  // the last second accepted
      {"31556908800", ""},
      {"99999999999999999999999", ""},  // saturates, no overflow
      {"x", "01-01-2001  00:00:00"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatVisitedDate(c.seconds), c.expected) << c.seconds;
}

// A scan's formatter reuses the zone's offset where it holds: across every switch to and from
// summer time, going back through a year as histories do and then jumping about, it gives
// what the system gives for each date alone. The zones switch by an hour and by half an hour.
TEST(VisitDate, FormatterAgreesWithTheSystemAcrossSummerTime) {
  const char* const saved = std::getenv("TZ");
  const std::string before = saved ? saved : "";
  for (const char* zone : {"EST5EDT,M3.2.0,M11.1.0", "<+1030>-10:30<+11>-11,M10.1.0,M4.1.0"}) {
    ::setenv("TZ", zone, 1);
    ::tzset();
    VisitDateFormatter formatter;
    const int64_t end_of_2019 = 599616000;  // 2020-01-01 00:00:00 UTC, in seconds since 2001
    int mismatches = 0;
    for (int64_t s = end_of_2019; s > end_of_2019 - 366 * 86400; s -= 433)
      if (formatter.FormatSeconds(s) != FormatVisitedSeconds(s) && ++mismatches < 5)
        ADD_FAILURE() << zone << " at " << s << ": " << formatter.FormatSeconds(s) << " against "
                      << FormatVisitedSeconds(s);
    for (int64_t s :
         {int64_t{0}, end_of_2019, int64_t{-978307200}, int64_t{31556908799}, int64_t{5}})
      EXPECT_EQ(formatter.FormatSeconds(s), FormatVisitedSeconds(s)) << zone << " at " << s;
    // Dates strewn over a millennium, more stretches than the formatter keeps at once.
    for (int64_t i = 0, s = -978307200; i < 100000 && !mismatches; ++i, s += 314159 + i % 7)
      if (formatter.FormatSeconds(s) != FormatVisitedSeconds(s)) ++mismatches;
    EXPECT_EQ(mismatches, 0) << zone;
  }
  if (saved) ::setenv("TZ", before.c_str(), 1);
  else ::unsetenv("TZ");
  ::tzset();
}

}  // namespace
