// The list's comparisons: one per sort kind, and a stable sort of the table with them.
// The list control and the headless exporter sort with these same rules.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "history/history_table.h"

enum SortKind : int {
  SORT_NONE = 0,
  SORT_TEXT = 1,
  SORT_NUMBER = 2,
  SORT_DATE = 3,
  SORT_DATE_TIME = 4,  // the date, then the time of day: the Visits view's times
};

// How the columns that sort are sorted; every other column does not sort. The list sets its
// columns up from this, and the exporter's --sort goes by it.
struct ColumnSort {
  int column;
  SortKind kind;
};
inline constexpr ColumnSort kColumnSorts[] = {
    {COL_URL, SORT_TEXT},
    {COL_TITLE, SORT_TEXT},
    {COL_VISITS, SORT_NUMBER},
    {COL_DATE, SORT_DATE},
};

// The kind of `column` in kColumnSorts, SORT_NONE for a column that does not sort.
constexpr SortKind ColumnSortKind(int column) {
  for (const ColumnSort& sort : kColumnSorts)
    if (sort.column == column) return sort.kind;
  return SORT_NONE;
}

// The Visits view's columns: times as times, every other column as text.
inline constexpr ColumnSort kVisitColumnSorts[] = {
    {VCOL_TIME, SORT_DATE_TIME},     {VCOL_URL, SORT_TEXT},         {VCOL_TITLE, SORT_TEXT},
    {VCOL_FAILED, SORT_TEXT},        {VCOL_POST, SORT_TEXT},        {VCOL_SYNTHESIZED, SORT_TEXT},
    {VCOL_REDIRECT_FROM, SORT_TEXT}, {VCOL_REDIRECT_TO, SORT_TEXT}, {VCOL_ORIGIN, SORT_TEXT},
};

// Negative when cell `a` belongs before cell `b` in the given direction, 0 when they tie.
//   SORT_TEXT   bytes with A-Z folded (as _stricmp)
//   SORT_NUMBER the leading integers (as atol, 32-bit)
//   SORT_DATE   CompareDates
//   SORT_DATE_TIME  CompareDates, then the time of day
//   SORT_NONE   always 0
int CompareCells(SortKind kind, std::string_view a, std::string_view b, bool ascending);

// Compares "dd-mm-yyyy  hh:mm:ss" texts by year, then month, then day; the time of day never
// counts. A text too short to hold a date sorts as the lowest date.
int CompareDates(std::string_view a, std::string_view b, bool ascending);

// The list's row comparison: the rows' cells of `column` compared as CompareCells compares them.
int CompareRows(const HistoryTable::Row& a, const HistoryTable::Row& b, int column, SortKind kind,
                bool ascending);

// The order that CompareCells gives `cells`, stable: element i of the result is the index of
// the cell that goes to place i, and cells that tie keep their order. It gives the result of a
// stable sort with CompareCells, but reads each cell a few times instead of once per
// comparison, so a million rows sort in a fraction of a second.
std::vector<uint32_t> SortOrder(const std::vector<std::string_view>& cells, SortKind kind,
                                bool ascending);

// Sorts every row by one column; rows that tie keep their order.
void SortHistoryTable(HistoryTable& table, int column, SortKind kind, bool ascending);
// The order SortOrder gives a snapshot's cells, for its table to take; any thread.
HistoryTable::RowOrder SortSnapshot(const HistoryTable::ColumnSnapshot& cells, SortKind kind,
                                    bool ascending);
