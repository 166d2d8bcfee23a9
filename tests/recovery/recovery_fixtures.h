// Databases from which history was cleared, made by Python's sqlite3 as the browser's own are
// made by SQLite (tests/recovery/make_safari_db.py), with the rows each scenario deleted,
// changed and kept, as the script wrote them down.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "recovery/carve.h"

namespace recovery_fixtures {

namespace fs = std::filesystem;

// A folder of its own for each test.
class ScratchFolder {
 public:
  ScratchFolder() {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(test->test_suite_name()) + "-" + test->name();
    for (char& c : name)
      if (c == '/') c = '-';
    path = fs::temp_directory_path() / ("wg-recovery-" + name + "-" + std::to_string(::getpid()));
    fs::remove_all(path);
    fs::create_directories(path);
  }
  ~ScratchFolder() { fs::remove_all(path); }
  fs::path path;
};

// Makes the scenario's files in `out`; fails the test when it cannot.
inline void Make(const std::string& scenario, const fs::path& out) {
  const char* source = std::getenv("WG_SOURCE_DIR");
  ASSERT_NE(source, nullptr) << "run through ctest";
  const std::string command = "python3 \"" + std::string(source) +
                              "/tests/recovery/make_safari_db.py\" " + scenario + " \"" +
                              out.string() + "\"";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

inline std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A row as expected.txt lists it.
struct ExpectedRow {
  std::string kind;  // deleted, updated or live
  std::string table;
  int64_t id = 0;
  bool survives = false;
  std::vector<Value> values;
};

inline std::string FromHex(const std::string& hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return out;
}

inline Value ParseValue(const std::string& word) {
  if (word == "n") return Value::Null();
  const std::string data = word.substr(2);
  switch (word[0]) {
    case 'i': return Value::Integer(std::stoll(data));
    case 'r': {
      uint64_t bits = std::stoull(data, nullptr, 16);
      double d;
      std::memcpy(&d, &bits, sizeof d);
      return Value::Real(d);
    }
    case 't': return Value::Text(FromHex(data));
    default: return Value::Blob(FromHex(data));
  }
}

inline std::vector<ExpectedRow> ReadExpected(const fs::path& folder) {
  std::vector<ExpectedRow> rows;
  std::ifstream in(folder / "expected.txt");
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    ExpectedRow row;
    words >> row.kind >> row.table >> row.id;
    if (row.kind != "live") {
      int survives = 0;
      words >> survives;
      row.survives = survives != 0;
    }
    std::string word;
    while (words >> word) row.values.push_back(ParseValue(word));
    rows.push_back(std::move(row));
  }
  return rows;
}

// A value as the recovery hands it out: REAL columns read back as reals.
inline bool SameAsRecovered(const Value& expected, const Value& got) {
  if (expected.kind == ValueKind::Integer && got.kind == ValueKind::Real)
    return static_cast<double>(expected.integer) == got.real;
  return SameValue(expected, got);
}

// Every value the record could read equals the row's; the rowid's column may be unknown.
inline bool Matches(const RecoveredRecord& r, const ExpectedRow& row, bool whole) {
  if (r.table && *r.table != row.table) return false;
  if (r.values.size() != row.values.size()) return false;
  for (size_t i = 0; i < r.values.size(); ++i) {
    if (r.values[i].kind == ValueKind::Unknown) {
      if (whole && !(i == 0 && row.table != "metadata")) return false;
      continue;
    }
    if (!SameAsRecovered(row.values[i], r.values[i])) return false;
  }
  return true;
}

// The scenario's files, carved.
struct Carved {
  fs::path folder;
  std::vector<ExpectedRow> expected;
  CarveResult result;
};

inline std::unique_ptr<FileBytes> OpenIfThere(const fs::path& path) {
  std::string error;
  return fs::exists(path) ? FileBytes::Open(path.string(), error) : nullptr;
}

inline void Carve(const std::string& scenario, const fs::path& folder, Carved& out) {
  Make(scenario, folder);
  out.folder = folder;
  out.expected = ReadExpected(folder);
  std::string error;
  const auto db = FileBytes::Open((folder / "History.db").string(), error);
  ASSERT_TRUE(db) << error;
  const auto wal = OpenIfThere(folder / "History.db-wal");
  const auto journal = OpenIfThere(folder / "History.db-journal");
  out.result = CarveDatabase(*db, wal.get(), journal.get());
  ASSERT_TRUE(out.result.readable) << out.result.error;
}

}  // namespace recovery_fixtures
