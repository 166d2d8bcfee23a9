#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "history/history_table.h"
#include "history/row_filter.h"
#include "history/visit_date.h"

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
  const uint32_t selected = table.RowIdAt(0);
  EXPECT_EQ(table.ShownRowOf(selected), 0);
  table.DeleteAllItems();
  EXPECT_EQ(table.GetItemCount(), 0);
  EXPECT_EQ(table.ShownRowOf(selected), -1);
}

TEST(HistoryTable, StableSortKeepsEqualRowsAndFollowsSelection) {
  HistoryTable table;
  for (const char* u : {"b1", "a1", "b2", "a2"}) table.AddHistoryRow(u, "", "", "");
  const uint32_t selected = table.RowIdAt(2);  // b2
  table.StableSort([](const HistoryTable::Row& x, const HistoryTable::Row& y) {
    return x[COL_URL].View()[0] < y[COL_URL].View()[0];
  });
  std::vector<std::string> urls;
  for (int i = 0; i < table.GetItemCount(); ++i) urls.push_back(table.GetItemText(i, COL_URL));
  EXPECT_EQ(urls, (std::vector<std::string>{"a1", "a2", "b1", "b2"}));
  EXPECT_EQ(table.ShownRowOf(selected), 3);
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
  // Cells of 300 KB, kept once among the texts the rows share: the batch's own bytes stay few.
  const std::string wide(300000, 'w');
  for (int i = 0; i < 5; ++i) batcher.AddHistoryRow(wide, "", "", "");
  batcher.Flush();
  EXPECT_EQ(handed, (std::vector<size_t>{HistoryRowBatcher::kRowsPerBatch, 1, 2, 6}));
  EXPECT_EQ(table.GetItemText(table.GetItemCount() - 1, COL_URL), wide.substr(0, 0xFFFF))
      << "a cell keeps its first 65,535 bytes";
  ASSERT_EQ(table.GetItemCount(), static_cast<int>(many + 8));
  EXPECT_EQ(table.GetItemText(static_cast<int>(many - 1), COL_URL), "a8000");
  EXPECT_EQ(table.GetItemText(static_cast<int>(many), COL_URL), "b0");
  EXPECT_EQ(table.GetItemText(static_cast<int>(many + 2), COL_URL), "c");
}

// A sort's order lands on the rows it saw; rows appended since stay behind them as they came.
TEST(HistoryTable, ReorderKeepsLaterRowsAtTheEnd) {
  HistoryTable table;
  for (const char* u : {"c", "a", "b"}) table.AddHistoryRow(u, "", "", "");
  const uint32_t selected = table.RowIdAt(0);
  table.AddHistoryRow("late", "", "", "");
  table.Reorder({1, 2, 0});
  std::vector<std::string> urls;
  for (int i = 0; i < table.GetItemCount(); ++i) urls.push_back(table.GetItemText(i, COL_URL));
  EXPECT_EQ(urls, (std::vector<std::string>{"a", "b", "c", "late"}));
  EXPECT_EQ(table.ShownRowOf(selected), 2);
}

// Whether rows stand newest first is known from their appending while they keep that order, and
// looked at once they are ordered otherwise.
TEST(HistoryTable, KnowsWhetherItsRowsStandNewestFirst) {
  HistoryTable table;
  for (VisitTime time : {30, 20, 20, 10}) table.AddDatedRow("u", "", "", "d", "d", time);
  EXPECT_TRUE(table.NewestFirst());
  table.Reorder({3, 2, 1, 0});
  EXPECT_FALSE(table.NewestFirst());
  table.Reorder({3, 1, 2, 0});
  EXPECT_TRUE(table.NewestFirst());
  table.DeleteAllItems();
  for (VisitTime time : {10, 20}) table.AddDatedRow("u", "", "", "d", "d", time);
  EXPECT_FALSE(table.NewestFirst());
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
  const uint32_t selected = table.RowIdAt(1);  // d
  HistoryTable::ColumnSnapshot seen = table.SnapshotColumn(COL_URL);
  EXPECT_EQ(seen.Cells(), (std::vector<std::string_view>{"b", "d", "a", "c"}));
  table.AddHistoryRow("late", "", "", "");
  EXPECT_TRUE(table.Reorder(seen.Arrange({2, 0, 3, 1})));
  EXPECT_EQ(urls(table), (std::vector<std::string>{"a", "b", "c", "d", "late"}));
  EXPECT_EQ(table.ShownRowOf(selected), 3);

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

// The Visits view's table: rows of its own shape, from batches of that shape only, each row with
// its moment and its date in UTC, which the date column shows at a switch.
TEST(HistoryTable, AVisitsTableTakesRowsOfItsShapeAndShowsUtcAtASwitch) {
  HistoryTable visits(kVisitsShape);
  HistoryRowBatcher batcher(
      [&visits](HistoryRowBatch&& batch) { visits.AppendRows(std::move(batch)); });
  const std::string_view cells[kVisitTextColumns] = {
      "02-01-2001  01:00:00", "http://v/", "V", "Yes", "", "", "", "", "Synced", "3"};
  batcher.AddVisitRow(cells, "02-01-2001  00:00:00", 978400800000000);
  batcher.AddHistoryRow("http://site/", "S", "1", "d");  // a site's row: not this table's
  // A visit whose time could not be read is a visit all the same.
  const std::string_view untimed[kVisitTextColumns] = {"", "http://u/", "U"};
  batcher.AddVisitRow(untimed, "", kNoVisitTime);
  batcher.Flush();
  ASSERT_EQ(visits.GetItemCount(), 2);
  EXPECT_EQ(visits.GetItemText(1, VCOL_URL), "http://u/");
  EXPECT_EQ(visits.GetItemText(1, VCOL_TIME), "");
  EXPECT_EQ(visits.ColumnCount(), kVisitTextColumns + 5);
  EXPECT_EQ(visits.GetItemText(0, VCOL_ORIGIN), "Synced");
  EXPECT_EQ(visits.GetItemText(0, VCOL_SITE_VISITS), "3");
  EXPECT_EQ(visits.GetItemText(0, kVisitsShape.BlankColumn()), "");
  EXPECT_EQ(visits.RowTime(0), 978400800000000);
  EXPECT_EQ(visits.GetItemText(0, VCOL_TIME), "02-01-2001  01:00:00");
  visits.ShowUtc(true);
  EXPECT_EQ(visits.GetItemText(0, VCOL_TIME), "02-01-2001  00:00:00");
  EXPECT_EQ(visits.SnapshotColumn(VCOL_TIME).Cells(),
            (std::vector<std::string_view>{"02-01-2001  00:00:00", ""}));

  // A site's row without its UTC date keeps showing the local one.
  HistoryTable sites;
  sites.AddHistoryRow("http://a/", "", "", "03-01-2001  00:00:00");
  sites.AddDatedRow("http://b/", "", "", "03-01-2001  00:00:00", "02-01-2001  23:00:00", 1);
  sites.ShowUtc(true);
  EXPECT_EQ(sites.GetItemText(0, COL_DATE), "03-01-2001  00:00:00");
  EXPECT_EQ(sites.GetItemText(1, COL_DATE), "02-01-2001  23:00:00");
}

// However a cell is kept (as text, as the one copy many rows share, as a code for a common word, or
// as nothing where a date follows from the row's moment), it reads back exactly as it was given,
// through the batcher, a batch alone, a table filled row by row and a sink handed a batch whole.
TEST(HistoryTable, CellsReadBackAsGivenHoweverTheyAreKept) {
  constexpr int64_t kMicros = 1000000, kFrom1970 = 978307200;
  VisitDateFormatter formatter;
  struct Dated {
    int64_t seconds;   // since 2001, as the texts show it
    VisitTime moment;  // what the row keeps
  };
  const Dated dated[] = {
      {700000000, (700000000 + kFrom1970) * kMicros + 500000},  // texts that follow
      {-100, (-100 + kFrom1970) * kMicros - 300000},            // before 2001: cut toward zero
      {700000000, (700000001 + kFrom1970) * kMicros},           // texts a second off the moment
      {700000000, kNoVisitTime},                                // texts without a moment
  };
  const std::string long_url = "http://long.example/?" + std::string(300, 'q');
  const std::string edge(239, 'e'), past_edge(240, 'f');
  std::vector<std::vector<std::string>> given;
  for (const Dated& d : dated) {
    given.push_back({formatter.FormatSeconds(d.seconds), long_url, "Caf\u00e9 &amp; co", "Yes", "",
                     "", edge, past_edge, "This device", "12", FormatUtcVisitedSeconds(d.seconds)});
  }
  given.back()[1] = "http://x/";
  given.back()[8] = "Synced";

  // Into the batcher, or a batch alone (which takes visits only as rows of its shape).
  auto fill = [&](HistoryRowSink& sink, HistoryRowBatch* batch) {
    for (size_t i = 0; i < given.size(); ++i) {
      std::string_view cells[kVisitTextColumns + 1];
      std::copy(given[i].begin(), given[i].end(), cells);
      sink.SetRowSource(i % 2 ? "Mac: Work (profile)" : "");
      if (batch) batch->AddRow(cells, dated[i].moment);
      else sink.AddVisitRow(cells, cells[kVisitTextColumns], dated[i].moment);
    }
  };
  auto check = [&](HistoryTable& table, const char* how) {
    ASSERT_EQ(table.GetItemCount(), static_cast<int>(given.size())) << how;
    for (bool utc : {false, true}) {
      table.ShowUtc(utc);
      for (int row = 0; row < table.GetItemCount(); ++row) {
        const auto& cells = given[static_cast<size_t>(row)];
        for (int c = 1; c < kVisitTextColumns; ++c)
          EXPECT_EQ(table.GetItemText(row, c), cells[static_cast<size_t>(c)]) << how << row << c;
        const std::string& date =
            utc && !cells[kVisitTextColumns].empty() ? cells[kVisitTextColumns] : cells[VCOL_TIME];
        EXPECT_EQ(table.GetItemText(row, VCOL_TIME), date) << how << row << utc;
        EXPECT_EQ(table.SnapshotColumn(VCOL_TIME).Cells()[static_cast<size_t>(row)], date);
        EXPECT_EQ(table.GetItemText(row, VCOL_SOURCE), row % 2 ? "Mac: Work (profile)" : "");
        EXPECT_EQ(table.RowTime(row), dated[row].moment);
      }
    }
  };

  HistoryTable batched(kVisitsShape);
  HistoryRowBatcher batcher([&](HistoryRowBatch&& batch) { batched.AppendRows(std::move(batch)); });
  fill(batcher, nullptr);
  batcher.Flush();
  check(batched, "batcher ");

  HistoryRowBatch alone(kVisitsShape);
  fill(alone, &alone);
  HistoryTable whole(kVisitsShape);
  whole.AppendRows(std::move(alone));
  check(whole, "batch ");

  HistoryRowBatch handed(kVisitsShape);
  fill(handed, &handed);
  HistoryTable by_rows(kVisitsShape);
  HistoryRowBatcher rows([&](HistoryRowBatch&& batch) { by_rows.AppendRows(std::move(batch)); });
  rows.HistoryRowSink::AddHistoryRows(std::move(handed));
  rows.Flush();
  check(by_rows, "sink ");

  // A site's row added to the table itself.
  HistoryTable sites;
  sites.AddDatedRow("http://s/", "S", "1", given[0][0], given[0][kVisitTextColumns],
                    dated[0].moment);
  sites.AddDatedRow("http://t/", "T", "2", given[2][0], given[2][kVisitTextColumns],
                    dated[2].moment);
  EXPECT_EQ(sites.GetItemText(0, COL_DATE), given[0][0]);
  EXPECT_EQ(sites.GetItemText(1, COL_DATE), given[2][0]);
  sites.ShowUtc(true);
  EXPECT_EQ(sites.GetItemText(1, COL_DATE), given[2][kVisitTextColumns]);
}

// Rows carry the marks set before them (their source, and for a recovered row where its bytes
// were found) through batches, the batcher and a table filled row by row; a recovered row takes
// colours of its own, and the counts say whether the view needs the marks' columns.
TEST(HistoryTable, RowsCarryTheirSourceAndRecoveredPlace) {
  HistoryTable sites, visits(kVisitsShape);
  sites.EnableRowColors(true);
  HistoryRowBatcher batcher([&](HistoryRowBatch&& batch) {
    (batch.Shape() == kVisitsShape ? visits : sites).AppendRows(std::move(batch));
  });
  const std::string_view visit[kVisitTextColumns] = {"t", "http://v/", "V", "", "",
                                                     "",  "",          "",  "", "1"};
  batcher.AddDatedRow("http://live/", "L", "1", "d", "u", 1);
  batcher.SetRowSource("Mac: Work (profile)");
  batcher.SetRowRecoveredFrom("free page 7");
  batcher.AddDatedRow("http://gone/", "G", "2", "d", "u", 2);
  batcher.AddVisitRow(visit, "u", 3);
  batcher.SetRowRecoveredFrom("");
  batcher.AddDatedRow("http://work/", "W", "3", "d", "u", 4);
  batcher.Flush();

  ASSERT_EQ(sites.GetItemCount(), 3);
  EXPECT_EQ(sites.GetItemText(0, COL_SOURCE), "");
  EXPECT_EQ(sites.GetItemText(1, COL_SOURCE), "Mac: Work (profile)");
  EXPECT_EQ(sites.GetItemText(1, COL_RECOVERED_FROM), "free page 7");
  EXPECT_EQ(sites.GetItemText(2, COL_RECOVERED_FROM), "");
  EXPECT_EQ(visits.GetItemText(0, VCOL_RECOVERED_FROM), "free page 7");
  EXPECT_EQ(visits.GetItemText(0, VCOL_SOURCE), "Mac: Work (profile)");
  EXPECT_EQ(sites.RowsWithSource(), 2u);
  EXPECT_EQ(sites.RecoveredRows(), 1u);
  EXPECT_TRUE(sites.GetRow(1).Recovered());
  EXPECT_FALSE(sites.GetRow(2).Recovered());
  EXPECT_NE(sites.GetItemText(1, COL_BACK_COLOR), sites.GetItemText(0, COL_BACK_COLOR));
  EXPECT_EQ(sites.SnapshotColumn(COL_RECOVERED_FROM).Cells(),
            (std::vector<std::string_view>{"", "free page 7", ""}));
  EXPECT_EQ(sites.SnapshotColumn(COL_BACK_COLOR).Cells()[1], sites.GetItemText(1, COL_BACK_COLOR));

  // A sink handed the batch whole, row by row, keeps the marks; a table filled one row at a time
  // marks its rows too.
  HistoryTable copy;
  HistoryRowBatch batch;
  batch.SetRowSource("iPhone backup: Safari");
  batch.AddDatedRow("http://b/", "", "", "", "", 5);
  copy.HistoryRowSink::AddHistoryRows(std::move(batch));
  copy.AddHistoryRow("http://after/", "", "", "");
  EXPECT_EQ(copy.GetItemText(0, COL_SOURCE), "iPhone backup: Safari");
  EXPECT_EQ(copy.GetItemText(1, COL_SOURCE), "") << "marks end with the batch";
  sites.DeleteAllItems();
  EXPECT_EQ(sites.RowsWithSource() + sites.RecoveredRows(), 0u);
}

// A filter shows some rows in the table's order: rows appended later are tested as they come,
// a sort orders every row and the filter then picks, and emptying keeps it for the next rows.
TEST(HistoryTable, AFilterShowsTheRowsItMarksInTheTablesOrder) {
  HistoryTable table;
  struct Observer : HistoryTableObserver {
    void OnRowsAppended(int, int count) override { appended += count; }
    void OnRowsChanged(int, int) override {}
    void OnAllRowsDeleted() override {}
    void OnRowsReplaced() override { ++replaced; }
    int appended = 0, replaced = 0;
  } observer;
  table.SetObserver(&observer);
  for (const char* url : {"b1", "a1", "b2", "a2"}) table.AddHistoryRow(url, "", "", "");
  const uint32_t selected = table.RowIdAt(2);  // b2
  auto marks =
      std::make_shared<const std::vector<bool>>(std::vector<bool>{true, false, true, false});
  table.SetFilter(marks,
                  [](const HistoryTable::Row& row) { return row[COL_URL].View()[0] == 'b'; });
  EXPECT_EQ(observer.replaced, 1);
  ASSERT_EQ(table.GetItemCount(), 2);
  EXPECT_EQ(table.RowCount(), 4);
  EXPECT_EQ(table.GetItemText(1, COL_URL), "b2");
  EXPECT_EQ(table.ShownRowOf(selected), 1) << "the selection follows its row";

  observer.appended = 0;
  table.AddHistoryRow("b3", "", "", "");
  table.AddHistoryRow("a3", "", "", "");
  EXPECT_EQ(observer.appended, 1) << "only a row the filter lets through is told of";
  EXPECT_EQ(table.GetItemCount(), 3);

  // Sorted descending by URL: every row is sorted, the filter picks b3, b2, b1.
  table.StableSort([](const HistoryTable::Row& x, const HistoryTable::Row& y) {
    return x[COL_URL].View() > y[COL_URL].View();
  });
  std::vector<std::string> shown;
  for (int row = 0; row < table.GetItemCount(); ++row)
    shown.push_back(table.GetItemText(row, COL_URL));
  EXPECT_EQ(shown, (std::vector<std::string>{"b3", "b2", "b1"}));

  table.SetFilter(nullptr, {});
  EXPECT_EQ(table.GetItemCount(), 6);
  EXPECT_EQ(table.GetItemText(0, COL_URL), "b3");

  // Shown rows picked from a snapshot's order are taken as they stand, with the rows appended
  // since tested behind them; picked from an order since replaced, they are picked anew.
  const auto six = std::make_shared<const std::vector<bool>>(
      std::vector<bool>{false, true, false, true, false, false});
  const HistoryTable::RowTest starts_a = [](const HistoryTable::Row& row) {
    return row[COL_URL].View()[0] == 'a';
  };
  auto shown_urls = [&table] {
    std::vector<std::string> urls;
    for (int row = 0; row < table.GetItemCount(); ++row)
      urls.push_back(table.GetItemText(row, COL_URL));
    return urls;
  };
  HistoryTable::ShownIds picked = table.SnapshotColumn(COL_URL).PickShown(*six);
  EXPECT_EQ(picked.size(), 2u);
  table.AddHistoryRow("a4", "", "", "");
  table.SetFilter(six, starts_a, std::move(picked));
  EXPECT_EQ(shown_urls(), (std::vector<std::string>{"a2", "a1", "a4"}));
  picked = table.SnapshotColumn(COL_URL).PickShown(*six);
  table.StableSort([](const HistoryTable::Row& x, const HistoryTable::Row& y) {
    return x[COL_URL].View() < y[COL_URL].View();
  });
  table.SetFilter(six, starts_a, std::move(picked));
  EXPECT_EQ(shown_urls(), (std::vector<std::string>{"a1", "a2", "a4"}));
  table.SetFilter(nullptr, {});

  table.SetFilter(marks,
                  [](const HistoryTable::Row& row) { return row[COL_URL].View()[0] == 'a'; });
  table.DeleteAllItems();
  table.AddHistoryRow("b9", "", "", "");
  table.AddHistoryRow("a9", "", "", "");
  ASSERT_EQ(table.GetItemCount(), 1);
  EXPECT_EQ(table.GetItemText(0, COL_URL), "a9");
  table.SetObserver(nullptr);
}

TEST(RowFilter, FindsTextAsShownAndDaysInTheirRangeWhole) {
  HistoryTable table;
  table.AddHistoryRow("http://caf&#233;.example/", "Menu", "1", "02-03-2024  23:59:59");
  table.AddHistoryRow("http://b.example/", "\xd0\x9f\xd0\x9e\xd0\x98\xd0\xa1\xd0\x9a", "1",
                      "03-03-2024  00:00:00");
  table.AddHistoryRow("http://c.example/", "R&amp;D", "1", "");
  struct Case {
    const char* name;
    RowFilter filter;
    std::vector<bool> marks;
  };
  auto filter = [](std::string search, int from, int to) {
    RowFilter f;
    f.search = std::move(search);
    f.from_day = from;
    f.to_day = to;
    return f;
  };
  const std::vector<Case> cases = {
      {"nothing", filter("", 0, 0), {true, true, true}},
      {"a reference decoded, case-blind", filter("CAF\xc3\x89", 0, 0), {true, false, false}},
      {"Cyrillic, case-blind",
       filter("\xd0\xbf\xd0\xbe\xd0\xb8\xd1\x81\xd0\xba", 0, 0),
       {false, true, false}},
      {"the title as shown", filter("r&d", 0, 0), {false, false, true}},
      {"a day ends at its last second", filter("", 20240302, 20240302), {true, false, false}},
      {"from a day on", filter("", 20240303, 0), {false, true, false}},
      {"until a day, whole", filter("", 0, 20240303), {true, true, false}},
      {"both", filter("example", 20240303, 20240303), {false, true, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(MarkRows(c.filter, table.SnapshotColumn(COL_URL), table.SnapshotColumn(COL_TITLE),
                       table.SnapshotColumn(COL_DATE)),
              c.marks);
  }
  EXPECT_FALSE(filter("  ", 0, 0).Narrows());

  // Recovered rows are left out until asked for, by the snapshot and by the row test alike.
  table.SetRowRecoveredFrom("free page 3");
  table.AddHistoryRow("http://gone.example/", "Gone", "1", "03-03-2024  10:00:00");
  RowFilter hide = filter("example", 0, 0);
  hide.hide_recovered = true;
  EXPECT_TRUE(hide.Narrows());
  const HistoryTable::ColumnSnapshot places = table.SnapshotColumn(COL_RECOVERED_FROM);
  EXPECT_EQ(MarkRows(hide, table.SnapshotColumn(COL_URL), table.SnapshotColumn(COL_TITLE),
                     table.SnapshotColumn(COL_DATE), &places),
            (std::vector<bool>{true, true, true, false}));
  EXPECT_FALSE(RowFilterTest(hide).Passes(table.GetRow(3)));
  EXPECT_TRUE(RowFilterTest(filter("gone", 0, 0)).Passes(table.GetRow(3)));
  EXPECT_EQ(DayOfDateCell("31-12-1999  23:59:59"), 19991231);
  EXPECT_EQ(DayOfDateCell("31-12-19"), 0);
  EXPECT_EQ(DayOfDateCell("xx-12-1999  23:59:59"), 0);
}

}  // namespace
