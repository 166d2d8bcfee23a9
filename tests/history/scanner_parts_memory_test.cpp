// A part of a scan whose thread runs out of memory ends that thread alone: the part is scanned
// again on the caller's thread, and the rows are those of the whole scan. Memory runs out for
// real (tests/support/failing_allocator.h).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "history/scanner.h"
#include "tests/history/collect_rows.h"
#include "tests/support/failing_allocator.h"

namespace {

TEST(ScanInParts, APartWhoseThreadRunsOutOfMemoryIsScannedOnTheCallersThread) {
  std::string xml = "<plist version=\"1.0\">\n<dict>\n<key>WebHistoryDates</key>\n<array>\n";
  for (int i = 0; i < 3000; ++i)
    xml += "<dict>\n<key></key>\n<string>http://h/" + std::to_string(i) +
           "</string>\n<key>title</key>\n<string>T" + std::to_string(i) +
           "</string>\n<key>visitCount</key>\n<integer>" + std::to_string(i % 7) +
           "</integer>\n</dict>\n";
  xml += "</array>\n</dict>\n</plist>\n";
  const std::string path =
      testing::TempDir() + "wg-parts-memory-" + std::to_string(std::rand()) + ".xml";
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(xml.data(), 1, xml.size(), f);
  std::fclose(f);

  CollectRows whole;
  ScanHistoryXmlText(xml, whole);
  ASSERT_EQ(whole.rows.size(), 3000u);

  // Every part's thread reads through a buffer of a megabyte: none of them gets one.
  CollectRows parts;
  failing_allocator::Refuse(size_t(512) << 10, std::this_thread::get_id());
  const bool scanned = ScanHistoryXmlFileInParts(path, {xml.size() / 3, xml.size() / 3 * 2}, parts);
  failing_allocator::Stop();
  std::remove(path.c_str());
  ASSERT_TRUE(scanned);
  EXPECT_GE(failing_allocator::Refused(), 2);
  EXPECT_EQ(parts.rows, whole.rows);
}

}  // namespace
