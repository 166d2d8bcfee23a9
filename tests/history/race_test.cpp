// What the program does on several threads at once, built with the thread sanitizer, which
// fails the run at the first access that no ordering protects: a load's worker scans a file in
// parts and hands its batches over to the table's thread, which files them while sort workers
// read snapshots of the table, reorders the rows itself, and empties the table under sorts that
// are still running. The threads meet only where the program's do: a queue of posted work.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "history/history_table.h"
#include "history/row_filter.h"
#include "history/scanner.h"
#include "history/sort.h"

namespace {

// Work posted to the table's thread, taken in order, as a window's queue hands out tasks.
template <typename T>
class Queue {
 public:
  void Post(T item) {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_items.push_back(std::move(item));
    }
    m_ready.notify_one();
  }
  std::optional<T> TryTake() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return TakeLocked();
  }
  T Take() {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_ready.wait(lock, [this] { return !m_items.empty(); });
    return *TakeLocked();
  }

 private:
  std::optional<T> TakeLocked() {
    if (m_items.empty()) return std::nullopt;
    T item = std::move(m_items.front());
    m_items.pop_front();
    return item;
  }
  std::mutex m_mutex;
  std::condition_variable m_ready;
  std::deque<T> m_items;
};

std::string Url(int i) { return "http://site" + std::to_string(i) + ".example/"; }

// Sorts run on workers of their own, their orders posted back; each worker also reads every
// byte of the cells it sorted, as a sort of long texts does.
class SortWorkers {
 public:
  void Start(const HistoryTable& table, int column) {
    auto seen = std::make_shared<const HistoryTable::ColumnSnapshot>(table.SnapshotColumn(column));
    const SortKind kind = column < kHistoryTextColumns ? ColumnSortKind(column) : SORT_TEXT;
    m_workers.emplace_back([this, seen, kind, column] {
      size_t bytes = 0;
      for (const std::string_view cell : seen->Cells()) {
        for (const char c : cell) bytes += c != '\0';
        if (column == COL_URL && cell.substr(0, 11) != "http://site") ++m_malformed;
      }
      m_bytesRead += bytes;
      m_orders.Post(SortSnapshot(*seen, kind, (bytes & 1) == 0));
    });
  }
  // Applies the orders that have come back; those overtaken are refused.
  void Apply(HistoryTable& table) {
    while (std::optional<HistoryTable::RowOrder> order = m_orders.TryTake())
      (table.Reorder(std::move(*order)) ? m_applied : m_refused)++;
  }
  void JoinAll() {
    for (std::thread& worker : m_workers) worker.join();
    m_workers.clear();
  }
  int applied() const { return m_applied; }
  int refused() const { return m_refused; }
  int malformed() const { return m_malformed; }
  size_t bytesRead() const { return m_bytesRead; }

 private:
  std::vector<std::thread> m_workers;
  Queue<HistoryTable::RowOrder> m_orders;
  std::atomic<int> m_malformed{0};
  std::atomic<size_t> m_bytesRead{0};
  int m_applied = 0, m_refused = 0;
};

bool UrlsInOrder(const HistoryTable& table) {
  for (int row = 1; row < table.GetItemCount(); ++row)
    if (CompareCells(SORT_TEXT, table.CellText(row - 1, COL_URL), table.CellText(row, COL_URL),
                     true) > 0)
      return false;
  return true;
}

TEST(Races, SortsReadSnapshotsWhileRowsAreFiledReorderedAndEmptied) {
  HistoryTable table;
  table.EnableRowColors(true);
  SortWorkers sorts;
  const int columns[] = {COL_URL, COL_TITLE, COL_VISITS, COL_DATE, COL_BACK_COLOR};
  std::vector<std::thread> freeing;
  int next = 0;
  for (int round = 0; round < 3; ++round) {
    // Past one chunk of rows, so that the table grows a chunk while snapshots hold the first.
    for (int step = 0; step < 36; ++step) {
      HistoryRowBatch batch;
      for (int i = 0; i < 1900; ++i, ++next)
        batch.AddHistoryRow(Url(next), "Title " + std::to_string(next % 97),
                            std::to_string(next % 13), "01-02-2020  10:00:00");
      table.AppendRows(std::move(batch));
      table.AddHistoryRow(Url(next++), "one by one", "1", "");
      table.SetItemText(step * 31, COL_TITLE, "changed " + std::to_string(step));
      table.SetItemText(step * 17, COL_BACK_COLOR, "255");
      if (step % 6 == 0) sorts.Start(table, columns[(round + step / 6) % 5]);
      if (step % 12 == 11) SortHistoryTable(table, COL_VISITS, SORT_NUMBER, step % 2 == 0);
      sorts.Apply(table);
    }
    // A new load empties the table under the sorts still running, one of them surely, and lets
    // go of the old rows on a thread of their own while new ones are filed.
    sorts.Start(table, COL_TITLE);
    freeing.emplace_back([old = table.DeleteAllItems()]() mutable {
      const HistoryTable::Released gone = std::move(old);
    });
  }
  for (std::thread& thread : freeing) thread.join();
  sorts.JoinAll();
  sorts.Apply(table);
  EXPECT_EQ(sorts.applied() + sorts.refused(), 21);
  EXPECT_GE(sorts.refused(), 3);
  EXPECT_EQ(sorts.malformed(), 0);
  EXPECT_GT(sorts.bytesRead(), 0u);

  // The table is whole after all that.
  for (int i = 0; i < 500; ++i) table.AddHistoryRow(Url(499 - i), "t", "1", "");
  sorts.Start(table, COL_URL);
  sorts.JoinAll();
  sorts.Apply(table);
  EXPECT_EQ(table.GetItemCount(), 500);
  EXPECT_TRUE(UrlsInOrder(table));
}

TEST(Races, ALoadInPartsFilesItsBatchesWhileSortsRun) {
  const std::string path = testing::TempDir() + "wg-race-" + std::to_string(std::rand()) + ".xml";
  constexpr int kEntries = 30000;
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
      "\t<key>WebHistoryDates</key>\n\t<array>\n";
  for (int i = 0; i < kEntries; ++i) {
    xml += "\t\t<dict>\n\t\t\t<key></key>\n\t\t\t<string>" + Url(kEntries - i) +
           "</string>\n\t\t\t<key>lastVisitedDate</key>\n\t\t\t<string>" +
           std::to_string(600000000 + i * 977) +
           ".0</string>\n\t\t\t<key>title</key>\n"
           "\t\t\t<string>Page &amp; " +
           std::to_string(i) +
           "</string>\n"
           "\t\t\t<key>visitCount</key>\n\t\t\t<integer>" +
           std::to_string(i % 50) + "</integer>\n\t\t</dict>\n";
  }
  xml += "\t</array>\n</dict>\n</plist>\n";
  {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(xml.data(), 1, xml.size(), f);
    std::fclose(f);
  }

  // The load's worker: the scan in four parts, its rows gathered into batches and posted.
  Queue<std::optional<HistoryRowBatch>> posted;
  std::thread load([&] {
    HistoryRowBatcher batches([&](HistoryRowBatch&& batch) { posted.Post(std::move(batch)); });
    const uint64_t size = xml.size();
    ScanHistoryXmlFileInParts(path, {size / 4, size / 2, size / 4 * 3}, batches);
    batches.Flush();
    posted.Post(std::nullopt);  // the end of the load
  });

  HistoryTable table;
  SortWorkers sorts;
  int filed = 0;
  while (std::optional<HistoryRowBatch> batch = posted.Take()) {
    table.AppendRows(std::move(*batch));
    if (++filed % 2 == 1) sorts.Start(table, filed % 4 == 1 ? COL_URL : COL_DATE);
    sorts.Apply(table);
  }
  load.join();
  sorts.JoinAll();
  sorts.Apply(table);
  std::remove(path.c_str());

  EXPECT_EQ(table.GetItemCount(), kEntries);
  EXPECT_GT(filed, 3);
  EXPECT_EQ(sorts.malformed(), 0);
  SortHistoryTable(table, COL_URL, SORT_TEXT, true);
  EXPECT_TRUE(UrlsInOrder(table));
  EXPECT_EQ(table.CellText(0, COL_URL), Url(1));
}

// The window's filter: a worker marks a large table in parts on several threads and picks the
// shown rows from a snapshot's order, while the table's thread files more rows; the table then
// takes what was picked and tests only the rows filed since.
TEST(Races, AFilterMarksInPartsWhileRowsAreFiled) {
  HistoryTable table;
  int next = 0;
  auto file = [&](int rows) {
    HistoryRowBatch batch;
    for (int i = 0; i < rows; ++i, ++next)
      batch.AddHistoryRow(Url(next), next % 3 ? "Page" : "Caf&#233;", "1", "01-02-2020  10:00:00");
    table.AppendRows(std::move(batch));
  };
  file(150000);
  SortHistoryTable(table, COL_URL, SORT_TEXT, false);
  RowFilter filter;
  filter.search = "CAF\xc3\x89";
  const HistoryTable::ColumnSnapshot urls = table.SnapshotColumn(COL_URL);
  const HistoryTable::ColumnSnapshot titles = table.SnapshotColumn(COL_TITLE);
  const HistoryTable::ColumnSnapshot dates = table.SnapshotColumn(COL_DATE);
  std::shared_ptr<const std::vector<bool>> marks;
  HistoryTable::ShownIds picked;
  std::thread worker([&] {
    marks = std::make_shared<const std::vector<bool>>(MarkRows(filter, urls, titles, dates));
    picked = urls.PickShown(*marks);
  });
  for (int step = 0; step < 20; ++step) file(500);
  worker.join();

  // A marking told to stop while its parts run gives no marks; one that finished first, all.
  std::atomic<bool> stop{false};
  std::vector<bool> stopped;
  std::thread stopping([&] {
    stopped = MarkRows(filter, urls, titles, dates, nullptr, [&stop] { return stop.load(); });
  });
  stop = true;
  stopping.join();
  EXPECT_TRUE(stopped.empty() || stopped == *marks);
  EXPECT_TRUE(MarkRows(filter, urls, titles, dates, nullptr, [] { return true; }).empty());

  ASSERT_EQ(marks->size(), 150000u);
  for (size_t id = 0; id < marks->size(); ++id) ASSERT_EQ((*marks)[id], id % 3 == 0) << id;
  auto test = std::make_shared<RowFilterTest>(filter);
  table.SetFilter(
      marks, [test](const HistoryTable::Row& row) { return test->Passes(row); }, std::move(picked));
  // Every third row of those sorted, in their order, then every third of those filed since, as
  // they came.
  std::vector<std::string> expected;
  for (int i = 0; i < 150000; i += 3) expected.push_back(Url(i));
  std::sort(expected.begin(), expected.end(), std::greater<>());
  for (int i = 150000; i < next; i += 3) expected.push_back(Url(i));
  ASSERT_EQ(table.GetItemCount(), static_cast<int>(expected.size()));
  for (int row = 0; row < table.GetItemCount(); ++row)
    ASSERT_EQ(table.CellText(row, COL_URL), expected[static_cast<size_t>(row)]) << row;
}

}  // namespace
