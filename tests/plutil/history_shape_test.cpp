// A history as the browser writes it, converted by the program beside this test (the way the
// loader runs it) and scanned: one row per entry, with all four cells.
#include <dirent.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "history/loader.h"
#include "history/scanner.h"
#include "plutil_test_util.h"
#include "tests/history/collect_rows.h"

namespace {

using Row = CollectedRow;
using Collect = CollectRows;

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(HistoryShape, GeneratedHistoryGivesOneFullRowPerEntry) {
  const char* source = std::getenv("WG_SOURCE_DIR");
  ASSERT_NE(source, nullptr) << "run through ctest";
  char dir[] = "/tmp/plutil-history-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string history = std::string(dir) + "/History.plist";
  const int entries = 3000;
  const std::string generate = std::string("python3 \"") + source + "/bench/gen_history.py\" \"" +
                               history + "\" --entries " + std::to_string(entries) + " --seed 11";
  ASSERT_EQ(std::system(generate.c_str()), 0);

  // Through the loader: it finds bin/plutil beside this program and runs it.
  Collect loaded;
  EXPECT_EQ(LoadHistory(SystemLoaderPlatform(), history, loaded), 1);
  ASSERT_EQ(loaded.rows.size(), static_cast<size_t>(entries));
  bool escaped_title = false;
  for (const Row& row : loaded.rows) {
    EXPECT_EQ(row.url.rfind("http", 0), 0u) << row.url;
    EXPECT_FALSE(row.title.empty()) << row.url;
    const int visits = std::atoi(row.visits.c_str());
    EXPECT_TRUE(visits >= 1 && visits <= 500) << row.url << " visits " << row.visits;
    EXPECT_EQ(row.date.size(), 20u) << row.url << " date " << row.date;
    escaped_title |= row.title.find("&amp;") != std::string::npos;
  }
  EXPECT_TRUE(escaped_title) << "cells keep the XML references of the converted text";

  // The library gives the same text, so the same rows.
  const std::string bytes = ReadAll(history);
  const Converted c = ConvertText(bytes);
  ASSERT_TRUE(c.ok) << c.error;
  Collect scanned;
  ScanHistoryXmlText(c.xml, scanned);
  EXPECT_TRUE(scanned.rows == loaded.rows);

  std::remove(history.c_str());
  rmdir(dir);
}

}  // namespace
