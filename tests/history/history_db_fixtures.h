// History databases for the native tests, made by Python's sqlite3 as the browser's own files
// are made by SQLite (tests/history/make_history_db.py).
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/history/collect_rows.h"

namespace history_db_fixtures {

namespace fs = std::filesystem;

// Makes a fixture of `kind` at `out` (a folder for "wal"); fails the test when it cannot.
inline void Make(const std::string& kind, const fs::path& out) {
  const char* source = std::getenv("WG_SOURCE_DIR");
  ASSERT_NE(source, nullptr) << "run through ctest";
  const std::string command = "python3 \"" + std::string(source) +
                              "/tests/history/make_history_db.py\" " + kind + " \"" + out.string() +
                              "\"";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

inline std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A folder of its own for each test.
class ScratchFolder {
 public:
  ScratchFolder() {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    path = fs::temp_directory_path() / ("wg-db-" + std::string(test->test_suite_name()) + "-" +
                                        test->name() + "-" + std::to_string(::getpid()));
    fs::remove_all(path);
    fs::create_directories(path);
  }
  ~ScratchFolder() { fs::remove_all(path); }
  fs::path path;
};

// A folder of fixtures made once for the whole test program, by `make` (a script, and starting
// Python costs more than making the files), and removed when the program ends. Tests only read
// what is in it.
class MadeOnce {
 public:
  template <typename Make>
  MadeOnce(const std::string& name, Make make)
      : path(fs::temp_directory_path() / (name + "-" + std::to_string(::getpid()))) {
    fs::remove_all(path);
    make(path);
  }
  ~MadeOnce() { fs::remove_all(path); }
  MadeOnce(const MadeOnce&) = delete;
  MadeOnce& operator=(const MadeOnce&) = delete;
  const fs::path path;
};

using Row = CollectedRow;
using Collect = CollectRows;

}  // namespace history_db_fixtures
