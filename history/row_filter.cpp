#include "history/row_filter.h"

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>

namespace {

// Fewer rows than this a part are not worth a thread.
constexpr size_t kRowsPerPart = 65536;
constexpr size_t kMaxParts = 8;
// How often a marking asks whether to stop: a few milliseconds of rows.
constexpr size_t kRowsBetweenStops = 16384;
// How far ahead of the row being read the texts it shares are fetched: enough reads in flight
// to hide memory's wait, few enough that they arrive before they are read.
constexpr uint32_t kRowsAhead = 16;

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
                           const HistoryTable::ColumnSnapshot* recovered,
                           const std::function<bool()>& stopped) {
  size_t count = std::min({urls.size(), titles.size(), dates.size()});
  if (recovered) count = std::min(count, recovered->size());
  // A search reads every row's URL and title: over millions of rows it is the wait the user
  // sees, so the rows are split between the processors, each part marked apart (the bits of
  // one vector are not for two threads to write) and the parts joined in order.
  const size_t processors = std::max(1u, std::thread::hardware_concurrency());
  const size_t parts = std::clamp<size_t>(count / kRowsPerPart, 1, std::min(processors, kMaxParts));
  struct Part {
    size_t begin = 0, end = 0;
    std::vector<bool> marks;
    bool marked = false;  // whole; read once the helper has been joined
    std::thread helper;
    ~Part() {
      if (helper.joinable()) helper.join();
    }
  };
  std::vector<Part> split(parts);
  for (size_t i = 0; i < parts; ++i) {
    split[i].begin = count / parts * i;
    split[i].end = i + 1 < parts ? count / parts * (i + 1) : count;
  }
  // Only the cells the filter looks at are read.
  const bool searched = !SearchMatcher(filter.search).empty();
  const bool dated = filter.from_day != 0 || filter.to_day != 0;
  std::atomic<bool> stop{false};
  auto mark = [&](Part& part) {
    RowFilterTest test(filter);
    VisitDateFormatter made;
    part.marks.resize(part.end - part.begin);
    for (size_t id = part.begin; id < part.end; ++id) {
      if (id % kRowsBetweenStops == 0 && stopped && (stop || stopped())) {
        stop = true;
        break;
      }
      const auto row = static_cast<uint32_t>(id);
      if (searched) {
        urls.Prefetch(row + kRowsAhead);
        titles.Prefetch(row + kRowsAhead);
      }
      part.marks[id - part.begin] =
          test.Passes(searched ? urls.CellOfId(row, made) : HistoryCell(),
                      searched ? titles.CellOfId(row, made) : HistoryCell(),
                      dated ? dates.CellOfId(row, made) : HistoryCell(),
                      recovered ? recovered->CellOfId(row, made) : HistoryCell());
    }
    part.marked = true;
  };
  for (size_t i = 1; i < parts; ++i) {
    Part& part = split[i];
    try {
      part.helper = std::thread([&mark, &part] {
        try {
          mark(part);
        } catch (...) {
          part.marked = false;
        }
      });
    } catch (const std::system_error&) {
    }
  }
  // A part whose helper could not start or finish is marked here, where what goes wrong
  // reaches the caller.
  std::vector<bool> marks;
  marks.reserve(count);
  for (Part& part : split) {
    if (part.helper.joinable()) part.helper.join();
    if (!part.marked) mark(part);
    marks.insert(marks.end(), part.marks.begin(), part.marks.end());
    std::vector<bool>().swap(part.marks);
  }
  if (stop) return {};
  return marks;
}
