// A part of a scan whose thread runs out of memory ends that thread alone: the part is scanned
// again on the caller's thread, and the rows are those of the whole scan. Memory runs out for
// real: this program's allocator refuses large blocks to every other thread while a test says
// so.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "history/scanner.h"
#include "tests/history/collect_rows.h"

namespace {
// Zero: every allocation is served. Otherwise allocations of at least this many bytes fail on
// every thread but `g_spared`.
std::atomic<size_t> g_failFrom{0};
std::atomic<std::thread::id> g_spared;
std::atomic<int> g_refused{0};
}  // namespace

void* operator new(size_t size) {
  const size_t from = g_failFrom.load();
  if (from && size >= from && std::this_thread::get_id() != g_spared.load()) {
    ++g_refused;
    throw std::bad_alloc();
  }
  if (void* block = std::malloc(size ? size : 1)) return block;
  throw std::bad_alloc();
}
// The compiler takes these for a free of what new gave; here new gave what malloc did.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, size_t) noexcept { std::free(block); }
#pragma GCC diagnostic pop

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
  g_spared = std::this_thread::get_id();
  g_failFrom = size_t(512) << 10;
  const bool scanned = ScanHistoryXmlFileInParts(path, {xml.size() / 3, xml.size() / 3 * 2}, parts);
  g_failFrom = 0;
  std::remove(path.c_str());
  ASSERT_TRUE(scanned);
  EXPECT_GE(g_refused.load(), 2);
  EXPECT_EQ(parts.rows, whole.rows);
}

}  // namespace
