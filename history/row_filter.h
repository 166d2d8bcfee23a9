// What narrows a view of the history: text to find in a row's URL or title, as the screen
// shows them, and a range of days on the row's date, as the view shows it (in the zone it
// shows). The window applies it to every row of a table, away from its thread for a large one.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/text_search.h"
#include "history/history_table.h"

struct RowFilter {
  std::string search;  // as typed
  int from_day = 0;    // yyyymmdd, the first day shown; 0 for none
  int to_day = 0;      // yyyymmdd, the last day shown, whole; 0 for none
  int url_column = COL_URL;
  int title_column = COL_TITLE;
  int date_column = COL_DATE;
  // Rows recovered from deleted bytes are left out (until the user asks for them).
  bool hide_recovered = false;
  int recovered_column = COL_RECOVERED_FROM;

  // Whether it lets anything through that it would not without it.
  bool Narrows() const;
};

// The day of a date cell ("dd-mm-yyyy  hh:mm:ss") as yyyymmdd; 0 when it holds none.
int DayOfDateCell(std::string_view cell);

// A filter ready to ask about rows: one per thread.
class RowFilterTest {
 public:
  explicit RowFilterTest(const RowFilter& filter);
  bool Passes(std::string_view url, std::string_view title, std::string_view date,
              std::string_view recovered_from = {});
  bool Passes(const HistoryTable::Row& row) {
    return Passes(row[m_filter.url_column], row[m_filter.title_column], row[m_filter.date_column],
                  row[m_filter.recovered_column]);
  }

 private:
  RowFilter m_filter;
  SearchMatcher m_matcher;
};

// Which of a table's rows the filter lets through, by the order they were appended in: the
// snapshots are of the filter's columns of one table, taken together (the recovered places only
// where the filter hides recovered rows). A large table is marked in parts on several threads.
// Once `stopped` (asked now and then, on any of them) says so, the marking ends early with no
// marks.
std::vector<bool> MarkRows(const RowFilter& filter, const HistoryTable::ColumnSnapshot& urls,
                           const HistoryTable::ColumnSnapshot& titles,
                           const HistoryTable::ColumnSnapshot& dates,
                           const HistoryTable::ColumnSnapshot* recovered = nullptr,
                           const std::function<bool()>& stopped = {});
