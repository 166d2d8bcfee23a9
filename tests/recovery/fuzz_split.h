// How an input of the fuzz target is cut into the files the recovery reads: a database, then
// from the write-ahead log's magic on a log, then from the rollback journal's magic on a
// journal. Seeds are the three files one after another; the regression test cuts kept inputs
// the same way.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

struct FuzzParts {
  std::string_view db, wal, journal;
  bool has_wal = false, has_journal = false;
};

inline FuzzParts SplitFuzzInput(const uint8_t* data, size_t size) {
  const std::string_view all(reinterpret_cast<const char*>(data), size);
  static constexpr std::string_view kWal[] = {{"\x37\x7f\x06\x82", 4}, {"\x37\x7f\x06\x83", 4}};
  static constexpr std::string_view kJournal{"\xd9\xd5\x05\xf9\x20\xa1\x63\xd7", 8};
  FuzzParts parts;
  size_t wal = std::string_view::npos;
  for (const std::string_view magic : kWal) wal = std::min(wal, all.find(magic, 100));
  const size_t journal = all.find(kJournal, wal == std::string_view::npos ? 100 : wal);
  parts.db = all.substr(0, std::min(wal, journal));
  if (wal != std::string_view::npos && wal < journal) {
    parts.has_wal = true;
    parts.wal = all.substr(wal, journal == std::string_view::npos ? journal : journal - wal);
  }
  if (journal != std::string_view::npos) {
    parts.has_journal = true;
    parts.journal = all.substr(journal);
  }
  return parts;
}
