// History cleared the browser's way, then carved: every deleted row whose bytes are still in
// the files comes back whole with its place, an update's older version comes back as a
// superseded row, and no live row is ever reported.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "recovery/carve.h"
#include "recovery/logs.h"
#include "tests/recovery/recovery_fixtures.h"

namespace {

using namespace recovery_fixtures;

class ClearedHistory : public ::testing::TestWithParam<const char*> {};

TEST_P(ClearedHistory, EverySurvivingRowComesBackAndNoLiveRowDoes) {
  ScratchFolder scratch;
  Carved c;
  ASSERT_NO_FATAL_FAILURE(Carve(GetParam(), scratch.path, c));
  const std::vector<RecoveredRecord>& records = c.result.records;

  size_t surviving = 0;
  for (const ExpectedRow& row : c.expected) {
    if (row.kind == "live" || !row.survives) continue;
    ++surviving;
    const RecoveredRecord* found = nullptr;
    for (const RecoveredRecord& r : records)
      if (Matches(r, row, true)) found = &r;
    ASSERT_NE(found, nullptr) << row.kind << " " << row.table << " " << row.id;
    EXPECT_TRUE(found->table) << row.table << " " << row.id;
    if (found->rowid) {
      EXPECT_EQ(*found->rowid, row.id);
    }
    EXPECT_GT(found->place.page, 0u);
    EXPECT_NE(DescribePlace(found->place).find("offset"), std::string::npos);
  }
  if (std::string(GetParam()) != "secure_delete") {
    EXPECT_GE(surviving, 2u);
  }

  for (const RecoveredRecord& r : records) {
    for (const ExpectedRow& row : c.expected)
      EXPECT_FALSE(row.kind == "live" && Matches(r, row, false))
          << "live row reported: " << RecordJson(r);
  }
}

INSTANTIATE_TEST_SUITE_P(Scenarios, ClearedHistory,
                         ::testing::Values("wal_uncheckpointed", "wal_reused", "secure_delete",
                                           "plain_delete", "clear_all", "long_titles", "update",
                                           "journal", "utf16"));

const RecoveredRecord* Find(const Carved& c, const ExpectedRow& row) {
  for (const RecoveredRecord& r : c.result.records)
    if (Matches(r, row, true)) return &r;
  return nullptr;
}

TEST(Recovery, AnUpdatedRowsOlderVersionIsSupersededWithItsRowid) {
  ScratchFolder scratch;
  Carved c;
  ASSERT_NO_FATAL_FAILURE(Carve("update", scratch.path, c));
  size_t updated = 0;
  for (const ExpectedRow& row : c.expected) {
    if (row.kind != "updated") continue;
    ++updated;
    const RecoveredRecord* r = Find(c, row);
    ASSERT_NE(r, nullptr) << row.table << " " << row.id;
    EXPECT_EQ(r->status, RecordStatus::Superseded);
    ASSERT_TRUE(r->rowid);
    EXPECT_EQ(*r->rowid, row.id);
  }
  EXPECT_EQ(updated, 4u);
}

// With the log never checkpointed, the cleared rows are still live cells of the database
// file's own pages, which the log's committed frames replace.
TEST(Recovery, AClearInALogNotCheckpointedIsFoundInTheFilesReplacedPages) {
  ScratchFolder scratch;
  Carved c;
  ASSERT_NO_FATAL_FAILURE(Carve("wal_uncheckpointed", scratch.path, c));
  size_t visits = 0;
  for (const ExpectedRow& row : c.expected) {
    if (row.kind != "deleted" || row.table != "history_visits") continue;
    const RecoveredRecord* r = Find(c, row);
    ASSERT_NE(r, nullptr) << row.id;
    EXPECT_EQ(r->status, RecordStatus::Deleted);
    EXPECT_EQ(r->place.file, RecordFile::Database);
    EXPECT_EQ(r->place.kind, PageKind::Replaced);
    EXPECT_STREQ(SourceName(r->place), "database");
    ASSERT_TRUE(r->rowid);  // a whole cell keeps its rowid
    EXPECT_EQ(*r->rowid, row.id);
    ++visits;
  }
  EXPECT_GT(visits, 10u);
  EXPECT_GT(c.result.wal_commits, 0u);
}

// After a checkpoint the next transaction writes the log from its start with new salts; the
// clear's frames past the new ones are from the log's earlier use and are read all the same.
TEST(Recovery, ALogUsedAgainKeepsItsEarlierFramesApart) {
  ScratchFolder scratch;
  Carved c;
  ASSERT_NO_FATAL_FAILURE(Carve("wal_reused", scratch.path, c));
  std::string error;
  const auto wal = FileBytes::Open((scratch.path / "History.db-wal").string(), error);
  ASSERT_TRUE(wal) << error;
  const WalIndex index = ReadWal(*wal, c.result.page_size);
  ASSERT_TRUE(index.header_valid);
  size_t committed = 0, earlier = 0;
  for (const WalFrame& f : index.frames) {
    committed += f.state == FrameState::Committed;
    earlier += f.state == FrameState::Earlier;
  }
  EXPECT_EQ(index.commits, 1u);
  EXPECT_GT(committed, 0u);
  EXPECT_GT(earlier, 0u);
  // The cleared visits lie in the checkpointed file's freeblocks and in those earlier frames.
  size_t copied = 0;
  for (const RecoveredRecord& r : c.result.records)
    copied += r.table && *r.table == "history_visits" && r.copies >= 2;
  EXPECT_GT(copied, 0u);
}

TEST(Recovery, APersistentJournalGivesThePagesAsTheyWereBeforeTheClear) {
  ScratchFolder scratch;
  Carved c;
  ASSERT_NO_FATAL_FAILURE(Carve("journal", scratch.path, c));
  EXPECT_GT(c.result.journal_pages, 0u);
  bool from_journal = false;
  for (const RecoveredRecord& r : c.result.records) {
    if (r.place.file != RecordFile::Journal) continue;
    from_journal = true;
    EXPECT_STREQ(SourceName(r.place), "journal");
    EXPECT_NE(DescribePlace(r.place).find("rollback journal page record"), std::string::npos);
  }
  EXPECT_TRUE(from_journal);
}

TEST(Recovery, SecureDeleteLeavesNothingToReport) {
  ScratchFolder scratch;
  Carved c;
  ASSERT_NO_FATAL_FAILURE(Carve("secure_delete", scratch.path, c));
  for (const RecoveredRecord& r : c.result.records) ADD_FAILURE() << RecordJson(r);
}

TEST(Recovery, TheLiveSchemaAndTheTablesLimitAreHandedOut) {
  ScratchFolder scratch;
  Carved c;
  ASSERT_NO_FATAL_FAILURE(Carve("plain_delete", scratch.path, c));
  std::vector<std::string> names;
  for (const TableSchema& t : c.result.tables) names.push_back(t.name);
  EXPECT_NE(std::find(names.begin(), names.end(), "history_tombstones"), names.end());
  for (const TableSchema& t : c.result.tables) {
    if (t.name != "history_visits") continue;
    EXPECT_EQ(t.alias, 0);
    EXPECT_EQ(t.columns.size(), 13u);
    EXPECT_EQ(t.columns[2].affinity, Affinity::Real);
  }
  std::string error;
  const auto db = FileBytes::Open((scratch.path / "History.db").string(), error);
  CarveOptions only;
  only.tables = {"history_visits"};
  const CarveResult visits = CarveDatabase(*db, nullptr, nullptr, only);
  ASSERT_FALSE(visits.records.empty());
  for (const RecoveredRecord& r : visits.records) EXPECT_EQ(r.table.value_or(""), "history_visits");
}

// Damage of the kinds a crafted file carries: every loop ends, and what is read stays true.
TEST(Recovery, CyclesAndNonsenseInTheStructuresEndCleanly) {
  ScratchFolder scratch;
  Carved c;
  ASSERT_NO_FATAL_FAILURE(Carve("long_titles", scratch.path, c));
  const std::string original = ReadBytes(scratch.path / "History.db");
  const uint32_t page_size = c.result.page_size;
  auto put32 = [](std::string& s, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>(v >> (24 - 8 * i));
  };
  auto get32 = [](const std::string& s, size_t at) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = v << 8 | static_cast<uint8_t>(s[at + i]);
    return v;
  };
  const uint32_t trunk = get32(original, 32);
  ASSERT_NE(trunk, 0u);
  std::vector<std::pair<std::string, std::string>> cases;
  {
    std::string s = original;  // the free list's trunk names itself as the next trunk
    put32(s, (trunk - 1) * size_t{page_size}, trunk);
    cases.emplace_back("trunk cycle", s);
  }
  {
    std::string s = original;  // every page's first freeblock points at itself
    for (size_t p = 1; p < s.size() / page_size; ++p) {
      const size_t at = p * page_size;
      if (s[at] != 13) continue;
      s[at + 1] = 0x0f;
      s[at + 2] = 0x00;
      s[at + 0x0f00] = 0x0f;
      s[at + 0x0f01] = 0x00;
      s[at + 0x0f02] = 0x00;
      s[at + 0x0f03] = 0x40;
    }
    cases.emplace_back("freeblock cycle", s);
  }
  {
    std::string s = original;  // every 4-byte word that names an existing page names page 2
    for (size_t at = page_size; at + 4 <= s.size(); at += 4)
      if (get32(s, at) > 2 && get32(s, at) < s.size() / page_size) put32(s, at, 2);
    cases.emplace_back("overflow and child pointers to one page", s);
  }
  {
    std::string s = original;  // a page count far beyond the file, a huge free-list count
    put32(s, 28, 0x7fffffff);
    put32(s, 36, 0xffffffff);
    cases.emplace_back("counts past the file", s);
  }
  cases.emplace_back("cut short", original.substr(0, original.size() / 2 + 100));
  for (const auto& [what, bytes] : cases) {
    SCOPED_TRACE(what);
    const MemoryBytes db(bytes.data(), bytes.size());
    const CarveResult r = CarveDatabase(db, nullptr, nullptr);
    EXPECT_TRUE(r.readable);
  }
  const std::string junk(page_size * 3, '\x5a');
  const MemoryBytes db(original.data(), original.size()), wal(junk.data(), junk.size());
  EXPECT_TRUE(CarveDatabase(db, &wal, &wal).readable);
}

}  // namespace
