// Inputs kept from fuzzing (tests/plutil/regressions): each must convert or be refused with
// a reason, never crash (these tests run under the address and undefined-behaviour
// sanitizers), and an input that converts must convert to the same text a second time.
#include <dirent.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "plutil_test_util.h"

namespace {

TEST(FuzzRegressions, EveryKeptInputConvertsOrIsRefusedCleanly) {
  const char* source = std::getenv("WG_SOURCE_DIR");
  ASSERT_NE(source, nullptr) << "run through ctest";
  const std::string folder = std::string(source) + "/tests/plutil/regressions";
  std::vector<std::string> names;
  if (DIR* d = opendir(folder.c_str())) {
    while (dirent* e = readdir(d)) {
      if (e->d_name[0] != '.') names.emplace_back(e->d_name);
    }
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  ASSERT_FALSE(names.empty());
  PlistLimits limits;
  limits.max_output = 16 << 20;
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    std::ifstream in(folder + "/" + name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    const Converted c = ConvertText(s.str(), limits);
    if (!c.ok) {
      EXPECT_FALSE(c.error.empty());
      continue;
    }
    const Converted again = ConvertText(c.xml, limits);
    EXPECT_TRUE(again.ok) << again.error;
    EXPECT_EQ(again.xml, c.xml);
  }
}

}  // namespace
