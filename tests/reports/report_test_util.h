// Shared by the report tests: a private folder, whole-file reads, a table from literal rows and
// a record of the messages the user would have seen.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

#ifdef _WIN32
#include <process.h>
#endif

#include "history/history_table.h"
#include "tests/support/message_recorder.h"

namespace report_test {

// The object owns its folder: the constructor makes it, empty, and the destructor removes it with
// all it holds, so paths from File() are good only while the object lives.
class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "wg-report-XXXXXX").string();
#ifdef _WIN32
    // The process id keeps test programs running side by side apart, and the counter keeps the
    // folders of one process apart: process 4312 gets wg-report-4312-0, then wg-report-4312-1.
    static int counter = 0;
    pattern.replace(pattern.size() - 6, 6,
                    std::to_string(_getpid()) + "-" + std::to_string(counter++));
    // Process ids are reused, so an earlier run may have left a folder of this name.
    std::filesystem::remove_all(pattern);
    std::filesystem::create_directories(pattern);
    m_path = pattern;
#else
    // mkdtemp writes the name it chose over the X's in the pattern itself.
    m_path = mkdtemp(pattern.data());
#endif
  }
  ~TempFolder() {
    // A destructor must not throw, hence the error codes. Write permission is put back first,
    // since a folder a test made read-only could not be emptied.
    std::error_code ec;
    std::filesystem::permissions(m_path, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(m_path, ec);
  }
  std::string File(const std::string& name) const { return (m_path / name).string(); }
  const std::filesystem::path& Path() const { return m_path; }

 private:
  std::filesystem::path m_path;
};

inline std::string ReadBytes(const std::string& path) {
  // Binary, or Windows would turn CRLF into LF and hide the line ends being tested. A file that
  // cannot be opened reads as an empty string.
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

using Cells = std::array<std::string, 4>;  // url, title, visits, date

inline HistoryTable MakeTable(const std::vector<Cells>& rows) {
  HistoryTable table;
  table.EnableRowColors(true);
  for (const Cells& r : rows) table.AddHistoryRow(r[0], r[1], r[2], r[3]);
  return table;
}

}  // namespace report_test
