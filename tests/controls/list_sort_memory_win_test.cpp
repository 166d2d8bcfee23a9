// A sort that runs out of memory, on its worker or in place: the rows stay as they were and the
// user is told why, and the next click sorts. Memory runs out for real
// (tests/support/failing_allocator.h).
#include <windows.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "controls/list_ctrl.h"
#include "tests/app/app_test_support.h"
#include "tests/support/failing_allocator.h"

namespace {

class SortOutOfMemoryTest : public MainDialogTest {
 protected:
  void SetUp() override {
    MainDialogTest::SetUp();
    OpenDialog();
  }
  void TearDown() override {
    failing_allocator::Stop();
    if (dlg) List().SetSortInPlaceLimit(CEnhancedListCtrl::kSortInPlaceRows);
    MainDialogTest::TearDown();
  }
  CEnhancedListCtrl& List() { return In().m_listHistory; }
  std::vector<int> Visits() {
    std::vector<int> visits;
    for (const std::string& cell : Column(COL_VISITS)) visits.push_back(std::stoi(cell));
    return visits;
  }
};

TEST_F(SortOutOfMemoryTest, OnItsWorkerOrInPlaceTheRowsStayAndTheUserIsToldWhy) {
  struct Case {
    const char* name;
    int inPlaceLimit;
    bool onWorker;
  };
  constexpr int kRows = 5000;  // the sort's cells take 80 KB
  for (const Case& c : {Case{"on a worker", 10, true}, Case{"in place", kRows, false}}) {
    List().DeleteAllItems();
    List().SetSortInPlaceLimit(c.inPlaceLimit);
    HistoryRowBatch rows;
    for (int i = 0; i < kRows; ++i)
      rows.AddHistoryRow("https://r" + std::to_string(i) + ".example/", "t",
                         std::to_string((i * 7919) % kRows + 1), "");
    List().AppendRows(std::move(rows));
    const std::vector<int> before = Visits();
    messages->shown.clear();

    // The first block of 64 KB or more is refused: the sort's cells.
    failing_allocator::Refuse(64 << 10, c.onWorker ? std::this_thread::get_id() : std::thread::id(),
                              1);
    ClickHeader(COL_VISITS);
    ASSERT_TRUE(PumpUntil([&] { return !List().IsSorting() && !messages->shown.empty(); }, 20000))
        << c.name;
    EXPECT_EQ(failing_allocator::Refused(), 1) << c.name;
    failing_allocator::Stop();
    EXPECT_EQ(Visits(), before) << c.name;
    ASSERT_EQ(messages->shown.size(), 1u) << c.name;
    EXPECT_EQ(messages->shown[0].text, std::string(kMsgSortOutOfMemory) + kMsgOutOfMemoryAdvice);
    EXPECT_EQ(messages->shown[0].type, WG_MB_OK | WG_MB_ICONERROR);

    ClickHeader(COL_VISITS);
    ASSERT_TRUE(PumpUntil([&] { return !List().IsSorting(); }, 20000)) << c.name;
    const std::vector<int> after = Visits();
    EXPECT_TRUE(std::is_sorted(after.begin(), after.end()) ||
                std::is_sorted(after.rbegin(), after.rend()))
        << c.name;
    EXPECT_EQ(messages->shown.size(), 1u) << c.name;
  }
}

}  // namespace
