// A sort that runs out of memory, on its worker or in place: the rows stay as they were and the
// user is told why, and the next click sorts. Memory runs out for real: this program's
// allocator fails the next large allocation once a test arms it.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "controls/list_ctrl.h"
#include "tests/app/app_test_support.h"

namespace {
// Zero: every allocation is served. Otherwise the next allocation of at least this many bytes
// on a thread other than the spared one fails, once.
std::atomic<size_t> g_failFrom{0};
std::atomic<DWORD> g_sparedThread{0};
}  // namespace

void* operator new(size_t size) {
  size_t from = g_failFrom.load();
  if (from && size >= from && ::GetCurrentThreadId() != g_sparedThread.load() &&
      g_failFrom.compare_exchange_strong(from, 0))
    throw std::bad_alloc();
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

class SortOutOfMemoryTest : public MainDialogTest {
 protected:
  void SetUp() override {
    MainDialogTest::SetUp();
    OpenDialog();
  }
  void TearDown() override {
    g_failFrom = 0;
    g_sparedThread = 0;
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
    List().BeginAppend();
    List().Table().AppendRows(std::move(rows));
    List().EndAppend();
    const std::vector<int> before = Visits();
    messages->shown.clear();

    g_sparedThread = c.onWorker ? ::GetCurrentThreadId() : 0;
    g_failFrom = 64 << 10;
    ClickHeader(COL_VISITS);
    ASSERT_TRUE(PumpUntil([&] { return !List().IsSorting() && !messages->shown.empty(); }, 20000))
        << c.name;
    EXPECT_EQ(g_failFrom.load(), 0u) << c.name << ": memory did not run out";
    g_failFrom = 0;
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
