/*
 * Checks the cell comparison, the sort order built on it and the sorting of a whole table, each
 * resting on the one before. Fixed pairs pin down what CompareCells answers for each kind of
 * column. That comparison, run through std::stable_sort, then serves as the reference for
 * SortOrder on thousands of generated cells. The last test sorts one small table again and again,
 * so each expected order depends on the sort before it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>

#include "history/sort.h"

namespace {

// Reduces a comparison to -1, 0 or 1, since only the sign of the result matters, not its size.
int Sign(int v) { return (v > 0) - (v < 0); }

TEST(Compare, CasesInBothDirections) {
  struct Case {
    SortKind kind;
    const char* a;
    const char* b;
    int ascending;  // sign of the ascending result; descending is its opposite
  };
  const Case cases[] = {
      {SORT_TEXT, "apple", "APPLE", 0},
      {SORT_TEXT, "apple", "Zebra", -1},
      {SORT_TEXT, "_x", "ax", -1},  // '_' (95) is below 'a' (97) once letters are lowered
      {SORT_TEXT, "ab", "abc", -1},
      {SORT_TEXT, "\xC3\xA9", "z", 1},  // bytes compare unsigned
      {SORT_NUMBER, "9", "12", -1},
      {SORT_NUMBER, "", "0", 0},
      {SORT_NUMBER, "12abc", "12", 0},
      {SORT_NUMBER, " -3", "2", -1},
      {SORT_NUMBER, "2147483647", "-2147483648", 1},  // no overflow
      {SORT_NUMBER, "99999999999", "2147483647", 0},  // a 32-bit atol saturates
      {SORT_DATE, "31-01-2020  23:59:59", "01-02-2020  00:00:00", -1},
      {SORT_DATE, "05-03-2021  08:00:00", "05-03-2021  22:10:00", 0},
      {SORT_DATE, "01-01-2022  00:00:00", "31-12-2021  23:59:59", 1},
      {SORT_DATE, "", "01-01-1970  00:00:00", -1},  // too short for a date: lowest
      {SORT_DATE, "", "12-3", 0},
      {SORT_NONE, "a", "b", 0},
  };
  // A tie has to stay 0 in both directions: a descending comparison that broke ties would upset
  // stable sorting.
  for (const Case& c : cases) {
    EXPECT_EQ(Sign(CompareCells(c.kind, c.a, c.b, true)), c.ascending) << c.a << " vs " << c.b;
    EXPECT_EQ(Sign(CompareCells(c.kind, c.a, c.b, false)), -c.ascending) << c.a << " vs " << c.b;
  }
}

TEST(Compare, OnlyTheFirst4999BytesCount) {
  const std::string a = std::string(4999, 'x') + "a", b = std::string(4999, 'x') + "b";
  EXPECT_EQ(CompareCells(SORT_TEXT, a, b, true), 0);
}

// SortOrder reads keys instead of comparing cells; it must give exactly the order of a stable
// sort with CompareCells, on cells made to tie, to share long starts, to differ only in case,
// length, NUL bytes, high bytes or past the compared 4999 bytes.
TEST(SortOrder, AgreesWithAStableSortByTheComparisons) {
  // The fixed seed gives the same cells on each run, so a mismatch can be reproduced.
  std::mt19937 rng(2001);
  auto pick = [&](std::initializer_list<std::string> options) {
    std::vector<std::string> v(options);
    return v[rng() % v.size()];
  };
  std::vector<std::string> texts, numbers, dates;
  for (int i = 0; i < 3000; ++i) {
    std::string t = pick({"", "http://www.", "https://www.", "A", "a", "Ab", "aB"});
    const int parts = static_cast<int>(rng() % 4);
    for (int p = 0; p < parts; ++p)
      t += pick(
          {"x", "X", "example", "EXAMPLE", std::string(1, '\0'), "\xC3\xA9", "_", "/", "12345678"});
    // About one text in fifty differs from its like only after byte 4999, so these rows tie and
    // must keep their input order.
    if (rng() % 50 == 0) t = std::string(4999, 'q') + pick({"a", "b", ""});
    texts.push_back(t);
    numbers.push_back(pick({"", "0", "7", "-7", "12abc", " 12", "99999999999", "-99999999999",
                            "2147483647", "+5", "x"}));
    // Two of these dates share a day and differ in the hour alone, which makes them tie.
    dates.push_back(
        pick({"", "12-3", "01-01-2020  00:00:00", "31-12-2019  23:59:59", "01-01-2020  12:00:00",
              "-1-+9-2020", "05-03-99999999999", "aa-bb-cccc"}));
  }
  struct Case {
    SortKind kind;
    const std::vector<std::string>* cells;
  };
  for (const Case& c : {Case{SORT_TEXT, &texts}, Case{SORT_NUMBER, &numbers},
                        Case{SORT_DATE, &dates}, Case{SORT_NONE, &texts}}) {
    // The views borrow from the vectors filled above, which must not change while they are in use.
    const std::vector<std::string_view> views(c.cells->begin(), c.cells->end());
    for (bool ascending : {true, false}) {
      std::vector<uint32_t> expected(views.size());
      std::iota(expected.begin(), expected.end(), 0u);
      // Ties give false both ways, so equal rows stay in rising index order even when descending;
      // that order is not the ascending one reversed.
      std::stable_sort(expected.begin(), expected.end(), [&](uint32_t a, uint32_t b) {
        return CompareCells(c.kind, views[a], views[b], ascending) < 0;
      });
      EXPECT_EQ(SortOrder(views, c.kind, ascending), expected)
          << "kind " << c.kind << (ascending ? " ascending" : " descending");
    }
  }
}

TEST(SortHistoryTable, SortsOneColumnStably) {
  HistoryTable table;
  table.AddHistoryRow("u1", "b", "10", "02-01-2020  00:00:00");
  table.AddHistoryRow("u2", "A", "9", "01-01-2020  00:00:00");
  table.AddHistoryRow("u3", "a", "10", "02-01-2020  12:00:00");
  auto urls = [&] {
    std::string s;
    for (int i = 0; i < table.GetItemCount(); ++i) s += table.GetItemText(i, COL_URL) + " ";
    return s;
  };
  SortHistoryTable(table, COL_TITLE, SORT_TEXT, true);
  EXPECT_EQ(urls(), "u2 u3 u1 ");
  // u3 and u1 both have 10 visits: u3 comes first because the title sort left it there, not
  // because of its place in the original rows.
  SortHistoryTable(table, COL_VISITS, SORT_NUMBER, false);
  EXPECT_EQ(urls(), "u3 u1 u2 ");
  SortHistoryTable(table, COL_DATE, SORT_DATE, true);
  EXPECT_EQ(urls(), "u2 u3 u1 ");
  // SORT_NONE finds all rows equal, so the order left by the date sort stands.
  SortHistoryTable(table, COL_BLANK, SORT_NONE, true);
  EXPECT_EQ(urls(), "u2 u3 u1 ");
}

}  // namespace
