#include <gtest/gtest.h>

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
  HistoryTable::ColumnSnapshot snapshot = table.SnapshotColumn(COL_TITLE);
  for (int i = 0; i < 200; ++i) table.SetItemText(i, COL_TITLE, "later");
  for (int i = 0; i < 5000; ++i) table.AddHistoryRow("v" + std::to_string(i), "x", "", "");
  table.DeleteAllItems();
  ASSERT_EQ(snapshot.cells.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(snapshot.cells[i], expected[i]) << i;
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

}  // namespace
