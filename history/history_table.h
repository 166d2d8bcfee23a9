// The history table: one row per web site of the history file, seven text cells per row.
// The model is the one copy of the rows; the list view presents it. It belongs to the
// dialog's thread: a worker hands rows over through requests that run on that thread.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <deque>
#include <vector>

enum HistoryColumn : int {
  COL_URL = 0,
  COL_TITLE = 1,
  COL_VISITS = 2,
  COL_DATE = 3,
  COL_BLANK = 4,
  COL_BACK_COLOR = 5,
  COL_TEXT_COLOR = 6,
};
inline constexpr int kHistoryColumnCount = 7;

// Where the scanner hands its rows: the table itself, or a worker's batch bound for it.
class HistoryRowSink {
 public:
  virtual ~HistoryRowSink() = default;
  virtual void AddHistoryRow(const std::string& url, const std::string& title,
                             const std::string& visits, const std::string& date) = 0;
  // The same, handing the texts over, so that a sink which keeps them need not copy them.
  virtual void AppendRow(std::string url, std::string title, std::string visits,
                         std::string date) {
    AddHistoryRow(url, title, visits, date);
  }
};

// Told of every change, so that a view can redraw what changed.
class HistoryTableObserver {
 public:
  virtual ~HistoryTableObserver() = default;
  virtual void OnRowsAppended(int first, int count) = 0;
  virtual void OnRowsChanged(int first, int last) = 0;  // cells or order changed
  virtual void OnAllRowsDeleted() = 0;
};

class HistoryTable : public HistoryRowSink {
 public:
  using Row = std::array<std::string, kHistoryColumnCount>;

  void SetObserver(HistoryTableObserver* observer) { m_pObserver = observer; }

  // Appends a row unless the URL is empty, and gives it its default colours.
  void AddHistoryRow(const std::string& url, const std::string& title, const std::string& visits,
                     const std::string& date) override;
  // The same, taking the texts over: a worker's batch hands its rows on without copying them.
  void AppendRow(std::string url, std::string title, std::string visits,
                 std::string date) override;

  // The colour columns hold each row's colours; while they are off, rows carry none.
  void EnableRowColors(bool enable) { m_bRowColors = enable; }
  bool RowColorsEnabled() const { return m_bRowColors; }
  void SetDefaultRowColors(int row);

  int GetItemCount() const { return static_cast<int>(m_rows.size()); }

  // Copies the cell into `buffer`, cut to size - 1 bytes and terminated; gives the bytes copied.
  // An index out of range reads as the empty text.
  int GetItemText(int row, int column, char* buffer, int size) const;
  // The whole cell.
  const std::string& GetItemText(int row, int column) const;
  bool SetItemText(int row, int column, std::string text);

  void DeleteAllItems();

  // Single selection: the selected row or -1.
  int GetSelectedRow() const { return m_nSelected; }
  void SetSelectedRow(int row) { m_nSelected = (row >= 0 && row < GetItemCount()) ? row : -1; }

  // Puts the rows in the order given by `less`, keeping equal rows in their order.
  template <typename Less>
  void StableSort(Less less);

  const Row& GetRow(int row) const { return m_rows[static_cast<size_t>(row)]; }

 private:
  bool InRange(int row, int column) const {
    return row >= 0 && row < GetItemCount() && column >= 0 && column < kHistoryColumnCount;
  }

  // A deque: appending never moves the rows already there, which matters at 200,000 rows.
  std::deque<Row> m_rows;
  bool m_bRowColors = false;
  int m_nSelected = -1;
  HistoryTableObserver* m_pObserver = nullptr;
};

#include <algorithm>

template <typename Less>
void HistoryTable::StableSort(Less less) {
  if (m_rows.size() < 2) return;
  // Sort row indices rather than rows: the rows' strings never move, and the selection follows
  // its row.
  std::vector<size_t> order(m_rows.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return less(m_rows[a], m_rows[b]); });
  std::deque<Row> sorted;
  int selected = -1;
  for (size_t i = 0; i < order.size(); ++i) {
    if (static_cast<int>(order[i]) == m_nSelected) selected = static_cast<int>(i);
    sorted.push_back(std::move(m_rows[order[i]]));
  }
  m_rows = std::move(sorted);
  m_nSelected = selected;
  if (m_pObserver) m_pObserver->OnRowsChanged(0, GetItemCount() - 1);
}
