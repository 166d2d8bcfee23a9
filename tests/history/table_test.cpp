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

}  // namespace
