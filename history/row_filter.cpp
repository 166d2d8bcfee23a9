#include "history/row_filter.h"

#include <algorithm>

namespace {

// Two or four digits at `at`, or -1.
int Digits(std::string_view cell, size_t at, size_t count) {
  int value = 0;
  for (size_t i = at; i < at + count; ++i) {
    if (i >= cell.size() || cell[i] < '0' || cell[i] > '9') return -1;
    value = value * 10 + (cell[i] - '0');
  }
  return value;
}

}  // namespace

bool RowFilter::Narrows() const {
  return !SearchMatcher(search).empty() || from_day != 0 || to_day != 0 || hide_recovered;
}

int DayOfDateCell(std::string_view cell) {
  const int day = Digits(cell, 0, 2), month = Digits(cell, 3, 2), year = Digits(cell, 6, 4);
  if (day < 0 || month < 0 || year < 0 || cell[2] != '-' || cell[5] != '-') return 0;
  return year * 10000 + month * 100 + day;
}

RowFilterTest::RowFilterTest(const RowFilter& filter)
    : m_filter(filter), m_matcher(filter.search) {}

bool RowFilterTest::Passes(std::string_view url, std::string_view title, std::string_view date,
                           std::string_view recovered_from) {
  if (m_filter.hide_recovered && !recovered_from.empty()) return false;
  if (m_filter.from_day != 0 || m_filter.to_day != 0) {
    // A row without a date is on no day of the range.
    const int day = DayOfDateCell(date);
    if (day == 0 || (m_filter.from_day != 0 && day < m_filter.from_day) ||
        (m_filter.to_day != 0 && day > m_filter.to_day))
      return false;
  }
  return m_matcher.empty() || m_matcher.Matches(url) || m_matcher.Matches(title);
}

std::vector<bool> MarkRows(const RowFilter& filter, const HistoryTable::ColumnSnapshot& urls,
                           const HistoryTable::ColumnSnapshot& titles,
                           const HistoryTable::ColumnSnapshot& dates,
                           const HistoryTable::ColumnSnapshot* recovered) {
  size_t count = std::min({urls.size(), titles.size(), dates.size()});
  if (recovered) count = std::min(count, recovered->size());
  std::vector<bool> marks(count);
  RowFilterTest test(filter);
  for (size_t id = 0; id < count; ++id) {
    const auto row = static_cast<uint32_t>(id);
    marks[id] = test.Passes(urls.CellOfId(row), titles.CellOfId(row), dates.CellOfId(row),
                            recovered ? recovered->CellOfId(row) : std::string_view());
  }
  return marks;
}
