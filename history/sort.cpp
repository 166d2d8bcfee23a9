#include "history/sort.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

#include "core/text.h"

namespace {

// Cells are compared on at most this many bytes, as the list's comparison buffers hold.
constexpr size_t kCompareLimit = 4999;
// A date cell shorter than "dd-mm-yyyy" holds no date.
constexpr size_t kShortestDate = 10;

// atol of a 32-bit long: the value saturates at the long's range.
int64_t Atol(std::string_view text) {
  const int64_t v = ParseLeadingInt64(text);
  return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : v;
}

int Order(int64_t a, int64_t b) { return (a > b) - (a < b); }

int Directed(int order, bool ascending) { return ascending ? order : -order; }

// ---- sorting many cells at once ----

struct Keyed {
  uint64_t key;
  uint32_t index;
};

// Sorts by key, smallest first, keeping equal keys in their order: items that come in index
// order leave in the stable order. A radix sort, a byte of the key per pass, skipping the bytes
// that all keys share (the high bytes of numbers and dates): no comparisons, a few passes over
// the items.
void SortKeyed(Keyed* first, Keyed* last) {
  const size_t n = static_cast<size_t>(last - first);
  if (n < 256) {
    std::stable_sort(first, last, [](const Keyed& a, const Keyed& b) { return a.key < b.key; });
    return;
  }
  std::vector<size_t> counts(8 * 256);
  for (const Keyed* k = first; k < last; ++k)
    for (int b = 0; b < 8; ++b) ++counts[b * 256 + ((k->key >> (8 * b)) & 0xFF)];
  std::vector<Keyed> spare(n);
  Keyed* from = first;
  Keyed* to = spare.data();
  for (int b = 0; b < 8; ++b) {
    size_t* count = &counts[b * 256];
    if (count[(first->key >> (8 * b)) & 0xFF] == n) continue;
    size_t at = 0;
    for (int v = 0; v < 256; ++v) at += std::exchange(count[v], at);
    for (const Keyed* k = from; k < from + n; ++k) to[count[(k->key >> (8 * b)) & 0xFF]++] = *k;
    std::swap(from, to);
  }
  // NOLINTNEXTLINE(readability-suspicious-call-argument): it takes std::copy's own names for ours
  if (from != first) std::copy(from, from + n, first);
}

std::vector<uint32_t> Indices(const std::vector<Keyed>& keyed) {
  std::vector<uint32_t> order(keyed.size());
  for (size_t i = 0; i < keyed.size(); ++i) order[i] = keyed[i].index;
  return order;
}

// A number as a key that orders as the number does.
uint64_t NumberKey(int64_t v) { return static_cast<uint64_t>(v) ^ (uint64_t{1} << 63); }

// Year, month and day (each as CompareDates reads it) in one key: the day and month are read
// from two characters, so they lie in -9..99 and take a byte each.
uint64_t DateKey(std::string_view cell) {
  if (cell.size() < kShortestDate) return 0;
  const uint64_t year = static_cast<uint64_t>(Atol(cell.substr(6)) + (int64_t{1} << 31));
  const uint64_t month = static_cast<uint64_t>(Atol(cell.substr(3, 2)) + 9);
  const uint64_t day = static_cast<uint64_t>(Atol(cell.substr(0, 2)) + 9);
  return (uint64_t{1} << 56) | (year << 16) | (month << 8) | day;
}

// "dd-mm-yyyy  hh:mm:ss" in one key, the year, month, day, hour, minute and second from the
// highest bits down. The year (clamped to 2^20 either side of 0) and the others (read from two
// characters each, so in -9..99) each keep a field of their own; a text too short to hold a
// date gives 0, below every date.
uint64_t DateTimeKey(std::string_view cell) {
  if (cell.size() < kShortestDate) return 0;
  const int64_t year =
      std::clamp<int64_t>(Atol(cell.substr(6)) + (int64_t{1} << 20), 0, (int64_t{1} << 21) - 1);
  uint64_t key = (uint64_t{1} << 62) | (static_cast<uint64_t>(year) << 35);
  const size_t at[] = {3, 0, 12, 15, 18};  // month, day, hour, minute, second
  for (int i = 0; i < 5; ++i) {
    const int64_t field = at[i] < cell.size() ? Atol(cell.substr(at[i], 2)) + 9 : 0;
    key |= static_cast<uint64_t>(field) << (28 - 7 * i);
  }
  return key;
}

// Eight bytes of a cell from `depth` on, A-Z lowered, the first byte highest: comparing two
// such keys compares those bytes as CompareNoCase does. Past the end the key holds zeros.
uint64_t TextChunk(std::string_view cell, size_t depth) {
  uint64_t key = 0;
  for (size_t k = 0; k < 8; ++k) {
    unsigned char c = depth + k < cell.size() ? static_cast<unsigned char>(cell[depth + k]) : 0;
    if (c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c + 32);
    key = (key << 8) | c;
  }
  return key;
}

// Sorts cells by CompareNoCase eight bytes at a time: the items are sorted by their chunk at
// `depth`, then each run of equal chunks by the next chunk, and so on. In a run, a cell that
// has ended is a prefix of the others (or equal to them) and comes first, shorter first.
class TextSorter {
 public:
  TextSorter(const std::vector<std::string_view>& cells, bool ascending)
      : m_cells(cells), m_ascending(ascending) {}

  void Sort(Keyed* first, Keyed* last, size_t depth) {
    if (last - first < 2) return;
    bool all_equal = true;
    for (Keyed* k = first; k < last; ++k) {
      k->key = Directed(TextChunk(m_cells[k->index], depth));
      all_equal = all_equal && k->key == first->key;
    }
    // Many cells share their start (addresses, titles of one site): no sort is needed then.
    if (!all_equal) SortKeyed(first, last);
    Keyed* run = first;
    while (run < last) {
      Keyed* end = run + 1;
      while (end < last && end->key == run->key) ++end;
      if (end - run > 1) SortRun(run, end, depth);
      run = end;
    }
  }

 private:
  uint64_t Directed(uint64_t key) const { return m_ascending ? key : ~key; }

  // Cells equal over their first depth + 8 bytes: the ended ones by length, then the rest by
  // what follows (descending: the other way round).
  void SortRun(Keyed* first, Keyed* last, size_t depth) {
    const size_t next = depth + 8;
    Keyed* split = std::stable_partition(first, last, [&](const Keyed& k) {
      return (m_cells[k.index].size() <= next) == m_ascending;
    });
    Keyed* ended_first = m_ascending ? first : split;
    Keyed* ended_last = m_ascending ? split : last;
    for (Keyed* k = ended_first; k < ended_last; ++k)
      k->key = Directed(static_cast<uint64_t>(m_cells[k->index].size()));
    SortKeyed(ended_first, ended_last);
    if (m_ascending) Sort(split, last, next);
    else Sort(first, split, next);
  }

  const std::vector<std::string_view>& m_cells;
  bool m_ascending;
};

}  // namespace

int CompareDates(std::string_view a, std::string_view b, bool ascending) {
  const bool a_short = a.size() < kShortestDate, b_short = b.size() < kShortestDate;
  if (a_short || b_short) return Directed(Order(!a_short, !b_short), ascending);
  int order = Order(Atol(a.substr(6)), Atol(b.substr(6)));
  if (order == 0) order = Order(Atol(a.substr(3, 2)), Atol(b.substr(3, 2)));
  if (order == 0) order = Order(Atol(a.substr(0, 2)), Atol(b.substr(0, 2)));
  return Directed(order, ascending);
}

int CompareDateTimes(std::string_view a, std::string_view b, bool ascending) {
  const uint64_t x = DateTimeKey(a), y = DateTimeKey(b);
  return Directed(x < y ? -1 : (x > y ? 1 : 0), ascending);
}

int CompareCells(SortKind kind, std::string_view a, std::string_view b, bool ascending) {
  a = a.substr(0, kCompareLimit);
  b = b.substr(0, kCompareLimit);
  switch (kind) {
    case SORT_TEXT: {
      const int c = CompareNoCase(a, b);
      return Directed((c > 0) - (c < 0), ascending);
    }
    case SORT_NUMBER: return Directed(Order(Atol(a), Atol(b)), ascending);
    case SORT_DATE: return CompareDates(a, b, ascending);
    case SORT_DATE_TIME: return CompareDateTimes(a, b, ascending);
    default: return 0;
  }
}

int CompareRows(const HistoryTable::Row& a, const HistoryTable::Row& b, int column, SortKind kind,
                bool ascending) {
  return CompareCells(kind, a[column], b[column], ascending);
}

std::vector<uint32_t> SortOrder(const std::vector<std::string_view>& cells, SortKind kind,
                                bool ascending) {
  std::vector<Keyed> keyed(cells.size());
  for (size_t i = 0; i < cells.size(); ++i) keyed[i].index = static_cast<uint32_t>(i);
  if (kind == SORT_TEXT) {
    std::vector<std::string_view> cut(cells.size());
    for (size_t i = 0; i < cells.size(); ++i) cut[i] = cells[i].substr(0, kCompareLimit);
    TextSorter(cut, ascending).Sort(keyed.data(), keyed.data() + keyed.size(), 0);
    return Indices(keyed);
  }
  if (kind != SORT_NUMBER && kind != SORT_DATE && kind != SORT_DATE_TIME) return Indices(keyed);
  for (Keyed& k : keyed) {
    const std::string_view cell = cells[k.index].substr(0, kCompareLimit);
    k.key = kind == SORT_NUMBER ? NumberKey(Atol(cell))
            : kind == SORT_DATE ? DateKey(cell)
                                : DateTimeKey(cell);
    if (!ascending) k.key = ~k.key;
  }
  SortKeyed(keyed.data(), keyed.data() + keyed.size());
  return Indices(keyed);
}

void SortHistoryTable(HistoryTable& table, int column, SortKind kind, bool ascending) {
  if (kind == SORT_NONE || column < 0 || column >= table.ColumnCount()) return;
  table.Reorder(SortSnapshot(table.SnapshotColumn(column), kind, ascending));
}

HistoryTable::RowOrder SortSnapshot(const HistoryTable::ColumnSnapshot& cells, SortKind kind,
                                    bool ascending) {
  return cells.Arrange(SortOrder(cells.Cells(), kind, ascending));
}
