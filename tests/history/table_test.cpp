#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "history/history_table.h"

namespace {

TEST(HistoryTable, EmptyUrlAddsNoRow) {
  HistoryTable table;
  table.AddHistoryRow("", "title", "3", "01-01-2001  00:00:00");
  EXPECT_EQ(table.GetItemCount(), 0);
}

TEST(HistoryTable, RowsKeepOrderAndGetDefaultColours) {
  HistoryTable table;
  table.EnableRowColors(true);
  for (int i = 0; i < 10; ++i) table.AddHistoryRow("http://a/" + std::to_string(i), "", "", "");
  ASSERT_EQ(table.GetItemCount(), 10);
  EXPECT_EQ(table.GetItemText(9, COL_URL), "http://a/9");
  EXPECT_EQ(table.GetItemText(9, COL_TITLE), "");
  EXPECT_EQ(table.GetItemText(9, COL_BLANK), "");
  EXPECT_EQ(table.GetItemText(9, COL_BACK_COLOR), "16777215");
  EXPECT_EQ(table.GetItemText(9, COL_TEXT_COLOR), "0");
}

TEST(HistoryTable, NoColourCellsWhileColourColumnsAreOff) {
  HistoryTable table;
  table.AddHistoryRow("u", "t", "1", "d");
  EXPECT_EQ(table.GetItemText(0, COL_BACK_COLOR), "");
}

TEST(HistoryTable, BufferReadCutsToSizeMinusOne) {
  HistoryTable table;
  table.AddHistoryRow(std::string(1500, 'x'), "", "", "");
  char buffer[1000];
  EXPECT_EQ(table.GetItemText(0, COL_URL, buffer, sizeof buffer), 999);
  EXPECT_EQ(std::string(buffer), std::string(999, 'x'));
  EXPECT_EQ(table.GetItemText(5, COL_URL, buffer, sizeof buffer), 0);
  EXPECT_STREQ(buffer, "");
}

TEST(HistoryTable, DeleteAllEmptiesRowsAndSelection) {
  HistoryTable table;
  table.AddHistoryRow("a", "", "", "");
  table.SetSelectedRow(0);
  EXPECT_EQ(table.GetSelectedRow(), 0);
  table.DeleteAllItems();
  EXPECT_EQ(table.GetItemCount(), 0);
  EXPECT_EQ(table.GetSelectedRow(), -1);
}

TEST(HistoryTable, StableSortKeepsEqualRowsAndFollowsSelection) {
  HistoryTable table;
  for (const char* u : {"b1", "a1", "b2", "a2"}) table.AddHistoryRow(u, "", "", "");
  table.SetSelectedRow(2);  // b2
  table.StableSort([](const HistoryTable::Row& x, const HistoryTable::Row& y) {
    return x[COL_URL][0] < y[COL_URL][0];
  });
  std::vector<std::string> urls;
  for (int i = 0; i < table.GetItemCount(); ++i) urls.push_back(table.GetItemText(i, COL_URL));
  EXPECT_EQ(urls, (std::vector<std::string>{"a1", "a2", "b1", "b2"}));
  EXPECT_EQ(table.GetSelectedRow(), 3);
}

// A worker sorts from a snapshot while the list goes on: the snapshot must keep its cells,
// changed ones included, through edits, appends and emptying of the table.
TEST(HistoryTable, ColumnSnapshotOutlivesChangesToTheTable) {
  HistoryTable table;
  std::vector<std::string> expected;
  for (int i = 0; i < 200; ++i) {
    table.AddHistoryRow("u" + std::to_string(i), "t" + std::to_string(i), "", "");
    if (i % 2) table.SetItemText(i, COL_TITLE, "c" + std::to_string(i));
    expected.push_back((i % 2 ? "c" : "t") + std::to_string(i));
  }
  const HistoryTable::ColumnSnapshot snapshot = table.SnapshotColumn(COL_TITLE);
  for (int i = 0; i < 200; ++i) table.SetItemText(i, COL_TITLE, "later");
  for (int i = 0; i < 5000; ++i) table.AddHistoryRow("v" + std::to_string(i), "x", "", "");
  table.DeleteAllItems();
  const std::vector<std::string_view> cells = snapshot.Cells();
  ASSERT_EQ(cells.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(cells[i], expected[i]) << i;
}

// A batch's buffer is taken over whole when it is large and copied when it is small (it was
// made for many more rows); either way the cells read back, and they outlive the batch.
TEST(HistoryTable, BatchesOfAnySizeFileTheirCells) {
  HistoryTable table;
  for (int rows : {1, 2000}) {
    HistoryRowBatch batch;
    for (int i = 0; i < rows; ++i)
      batch.AddHistoryRow("https://b" + std::to_string(i) + ".example/", "T" + std::to_string(i),
                          std::to_string(i), i % 2 ? "" : "01-01-2001  00:00:00");
    batch.AddHistoryRow("", "no URL, no row", "1", "");
    table.AppendRows(std::move(batch));
  }
  ASSERT_EQ(table.GetItemCount(), 2001);
  HistoryTable::ColumnSnapshot urls = table.SnapshotColumn(COL_URL);
  EXPECT_EQ(table.GetItemText(0, COL_URL), "https://b0.example/");
  EXPECT_EQ(table.GetItemText(2000, COL_TITLE), "T1999");
  EXPECT_EQ(table.GetItemText(2000, COL_VISITS), "1999");
  EXPECT_EQ(table.GetItemText(1999, COL_DATE), "01-01-2001  00:00:00");
  table.DeleteAllItems();
  EXPECT_EQ(urls.Cells()[2000], "https://b1999.example/");
}

// The batcher hands its rows on in the order they came, whether one by one or gathered
// elsewhere in batches, and no batch holds more rows or bytes than the dialog files at once.
TEST(HistoryRowBatcher, HandsRowsOnInOrderInBoundedBatches) {
  HistoryTable table;
  std::vector<size_t> handed;
  HistoryRowBatcher batcher([&](HistoryRowBatch&& batch) {
    handed.push_back(batch.size());
    EXPECT_LE(batch.TextBytes(), HistoryRowBatcher::kBytesPerBatch);
    table.AppendRows(std::move(batch));
  });
  const size_t many = HistoryRowBatcher::kRowsPerBatch + 1;
  for (size_t i = 0; i < many; ++i) batcher.AddHistoryRow("a" + std::to_string(i), "", "", "");
  HistoryRowBatch gathered;
  for (int i = 0; i < 2; ++i) gathered.AddHistoryRow("b" + std::to_string(i), "", "", "");
  batcher.AddHistoryRows(std::move(gathered));
  batcher.AddHistoryRow("c", "", "", "");
  // Cells of 300 KB: four to a batch at most.
  const std::string wide(300000, 'w');
  for (int i = 0; i < 5; ++i) batcher.AddHistoryRow(wide, "", "", "");
  batcher.Flush();
  EXPECT_EQ(handed, (std::vector<size_t>{HistoryRowBatcher::kRowsPerBatch, 1, 2, 4, 2}));
  ASSERT_EQ(table.GetItemCount(), static_cast<int>(many + 8));
  EXPECT_EQ(table.GetItemText(static_cast<int>(many - 1), COL_URL), "a8000");
  EXPECT_EQ(table.GetItemText(static_cast<int>(many), COL_URL), "b0");
  EXPECT_EQ(table.GetItemText(static_cast<int>(many + 2), COL_URL), "c");
}

// A sort's order lands on the rows it saw; rows appended since stay behind them as they came.
TEST(HistoryTable, ReorderKeepsLaterRowsAtTheEnd) {
  HistoryTable table;
  for (const char* u : {"c", "a", "b"}) table.AddHistoryRow(u, "", "", "");
  table.SetSelectedRow(0);
  table.AddHistoryRow("late", "", "", "");
  table.Reorder({1, 2, 0});
  std::vector<std::string> urls;
  for (int i = 0; i < table.GetItemCount(); ++i) urls.push_back(table.GetItemText(i, COL_URL));
  EXPECT_EQ(urls, (std::vector<std::string>{"a", "b", "c", "late"}));
  EXPECT_EQ(table.GetSelectedRow(), 2);
}

// The order a worker finds from a snapshot lands on the rows the snapshot saw, wherever they
// stood; a snapshot overtaken by another reordering or by emptying changes nothing.
TEST(HistoryTable, SnapshotOrderLandsOnlyOnTheRowsItSaw) {
  auto urls = [](const HistoryTable& table) {
    std::vector<std::string> all;
    for (int i = 0; i < table.GetItemCount(); ++i) all.push_back(table.GetItemText(i, COL_URL));
    return all;
  };
  HistoryTable table;
  for (const char* u : {"c", "a", "d", "b"}) table.AddHistoryRow(u, "", "", "");
  table.Reorder({3, 2, 1, 0});  // b d a c: the snapshot sees a table already reordered
  table.SetSelectedRow(1);      // d
  HistoryTable::ColumnSnapshot seen = table.SnapshotColumn(COL_URL);
  EXPECT_EQ(seen.Cells(), (std::vector<std::string_view>{"b", "d", "a", "c"}));
  table.AddHistoryRow("late", "", "", "");
  EXPECT_TRUE(table.Reorder(seen.Arrange({2, 0, 3, 1})));
  EXPECT_EQ(urls(table), (std::vector<std::string>{"a", "b", "c", "d", "late"}));
  EXPECT_EQ(table.GetSelectedRow(), 3);

  HistoryTable::ColumnSnapshot overtaken = table.SnapshotColumn(COL_URL);
  table.Reorder({1, 0});
  EXPECT_FALSE(table.Reorder(overtaken.Arrange({4, 3, 2, 1, 0})));
  EXPECT_EQ(urls(table), (std::vector<std::string>{"b", "a", "c", "d", "late"}));
  HistoryTable::ColumnSnapshot emptied = table.SnapshotColumn(COL_URL);
  table.DeleteAllItems();
  table.AddHistoryRow("new", "", "", "");
  EXPECT_FALSE(table.Reorder(emptied.Arrange({4, 3, 2, 1, 0})));
  // An order that is not one of the snapshot's rows is refused too.
  HistoryTable::ColumnSnapshot one = table.SnapshotColumn(COL_URL);
  EXPECT_FALSE(table.Reorder(one.Arrange({1})));
  EXPECT_EQ(urls(table), (std::vector<std::string>{"new"}));
}

// A copy of a table is a table of its own: appends to either leave the other's rows alone.
TEST(HistoryTable, CopiesAppendApart) {
  HistoryTable first;
  for (int i = 0; i < 3; ++i) first.AddHistoryRow("f" + std::to_string(i), "", "", "");
  HistoryTable second = first;
  first.AddHistoryRow("first", "", "", "");
  second.AddHistoryRow("second", "", "", "");
  EXPECT_EQ(first.GetItemText(3, COL_URL), "first");
  EXPECT_EQ(second.GetItemText(3, COL_URL), "second");
  EXPECT_EQ(second.GetItemText(2, COL_URL), "f2");
}

}  // namespace
