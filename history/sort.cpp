#include "history/sort.h"

#include <cstdint>

#include "core/text.h"

namespace {

// Cells are compared on at most this many bytes, as the list's comparison buffers hold.
constexpr size_t kCompareLimit = 4999;

// atol of a 32-bit long: the value saturates at the long's range.
int64_t Atol(std::string_view text) {
  const int64_t v = ParseLeadingInt64(text);
  return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : v;
}

int Order(int64_t a, int64_t b) { return (a > b) - (a < b); }

int Directed(int order, bool ascending) { return ascending ? order : -order; }

}  // namespace

int CompareDates(std::string_view a, std::string_view b, bool ascending) {
  constexpr size_t kShortestDate = 10;  // "dd-mm-yyyy"
  const bool a_short = a.size() < kShortestDate, b_short = b.size() < kShortestDate;
  if (a_short || b_short) return Directed(Order(!a_short, !b_short), ascending);
  int order = Order(Atol(a.substr(6)), Atol(b.substr(6)));
  if (order == 0) order = Order(Atol(a.substr(3, 2)), Atol(b.substr(3, 2)));
  if (order == 0) order = Order(Atol(a.substr(0, 2)), Atol(b.substr(0, 2)));
  return Directed(order, ascending);
}

int CompareCells(SortKind kind, std::string_view a, std::string_view b, bool ascending) {
  a = a.substr(0, kCompareLimit);
  b = b.substr(0, kCompareLimit);
  switch (kind) {
    case SORT_TEXT: {
      const int c = CompareNoCase(a, b);
      return Directed((c > 0) - (c < 0), ascending);
    }
    case SORT_NUMBER:
      return Directed(Order(Atol(a), Atol(b)), ascending);
    case SORT_DATE:
      return CompareDates(a, b, ascending);
    default:
      return 0;
  }
}

int CompareRows(const HistoryTable::Row& a, const HistoryTable::Row& b, int column, SortKind kind,
                bool ascending) {
  const size_t c = static_cast<size_t>(column);
  return CompareCells(kind, a[c], b[c], ascending);
}

void SortHistoryTable(HistoryTable& table, int column, SortKind kind, bool ascending) {
  if (kind == SORT_NONE || column < 0 || column >= kHistoryColumnCount) return;
  table.StableSort([&](const HistoryTable::Row& x, const HistoryTable::Row& y) {
    return CompareRows(x, y, column, kind, ascending) < 0;
  });
}
