// The history table: one row per web site of the history file, seven text cells per row.
// The model is the one copy of the rows; the list view presents it. It belongs to the
// dialog's thread: a worker hands rows over through requests that run on that thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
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
// The columns a row is appended with; the others start empty or with the default colours.
inline constexpr int kHistoryTextColumns = 4;

// Where the scanner hands its rows: the table itself, or a worker's batch bound for it.
class HistoryRowSink {
 public:
  virtual ~HistoryRowSink() = default;
  virtual void AddHistoryRow(const std::string& url, const std::string& title,
                             const std::string& visits, const std::string& date) = 0;
};

// Told of every change, so that a view can redraw what changed.
class HistoryTableObserver {
 public:
  virtual ~HistoryTableObserver() = default;
  virtual void OnRowsAppended(int first, int count) = 0;
  virtual void OnRowsChanged(int first, int last) = 0;  // cells or order changed
  virtual void OnAllRowsDeleted() = 0;
};

// Rows gathered away from the table (on a load's worker) and filed into it in one step: their
// texts lie packed in one buffer, so filing them copies that buffer once.
class HistoryRowBatch : public HistoryRowSink {
 public:
  void AddHistoryRow(const std::string& url, const std::string& title, const std::string& visits,
                     const std::string& date) override;
  size_t size() const { return m_sizes.size() / kHistoryTextColumns; }
  bool empty() const { return m_sizes.empty(); }
  void clear() {
    m_text.clear();
    m_sizes.clear();
  }

 private:
  friend class HistoryTable;
  std::string m_text;             // every row's four cells, one after another
  std::vector<uint32_t> m_sizes;  // four per row
};

class HistoryTable : public HistoryRowSink {
 public:
  HistoryTable();
  ~HistoryTable() override;
  // A copy shares the texts, which never change once written.
  HistoryTable(const HistoryTable&) = default;
  HistoryTable& operator=(const HistoryTable&) = default;
  HistoryTable(HistoryTable&&) = default;
  HistoryTable& operator=(HistoryTable&&) = default;

  // One row's cells as the table holds them; valid while the row is unchanged.
  class Row {
   public:
    std::string_view operator[](int column) const { return m_table->CellOf(m_id, column); }

   private:
    friend class HistoryTable;
    Row(const HistoryTable* table, uint32_t id) : m_table(table), m_id(id) {}
    const HistoryTable* m_table;
    uint32_t m_id;
  };

  void SetObserver(HistoryTableObserver* observer) { m_pObserver = observer; }

  // Appends a row unless the URL is empty, and gives it its default colours.
  void AddHistoryRow(const std::string& url, const std::string& title, const std::string& visits,
                     const std::string& date) override;
  // Appends every row of the batch (whose URLs are not empty), as AddHistoryRow would one by
  // one, telling the observer once.
  void AppendRows(const HistoryRowBatch& batch);

  // The colour columns hold each row's colours; while they are off, rows carry none.
  void EnableRowColors(bool enable) { m_bRowColors = enable; }
  bool RowColorsEnabled() const { return m_bRowColors; }
  void SetDefaultRowColors(int row);

  int GetItemCount() const { return static_cast<int>(m_rows.size()); }

  // Copies the cell into `buffer`, cut to size - 1 bytes and terminated; gives the bytes copied.
  // An index out of range reads as the empty text.
  int GetItemText(int row, int column, char* buffer, int size) const;
  // The whole cell, as a copy.
  std::string GetItemText(int row, int column) const { return std::string(CellText(row, column)); }
  // The whole cell where it lies; valid until the cell changes or the table is emptied.
  std::string_view CellText(int row, int column) const {
    return InRange(row, column) ? CellOf(IdAt(row), column) : std::string_view("", 0);
  }
  bool SetItemText(int row, int column, std::string text);

  void DeleteAllItems();

  // Single selection: the selected row or -1.
  int GetSelectedRow() const { return m_nSelected; }
  void SetSelectedRow(int row) { m_nSelected = (row >= 0 && row < GetItemCount()) ? row : -1; }

  // Puts the rows in the order given by `less`, keeping equal rows in their order.
  template <typename Less>
  void StableSort(Less less);

  Row GetRow(int row) const { return Row(this, IdAt(row)); }

  // Sorting away from the table: the texts of one column, in the rows' order, that stay
  // readable however the table changes meanwhile; and the order found for them.
  struct ColumnSnapshot {
    std::vector<std::string_view> cells;
    std::shared_ptr<const void> keep_alive;  // what the views point into
  };
  ColumnSnapshot SnapshotColumn(int column) const;
  // Puts the first `order.size()` rows in the given order: position i takes the row that
  // stood at order[i]. Rows appended since the snapshot stay behind them, as they came.
  void Reorder(const std::vector<uint32_t>& order);

 private:
  class TextStore;
  struct StoredRow {
    const char* text;  // the four appended cells, one after another
    uint32_t size[kHistoryTextColumns];
  };
  enum RowFlag : uint8_t { kDefaultColors = 1, kChangedCells = 2 };

  bool InRange(int row, int column) const {
    return row >= 0 && row < GetItemCount() && column >= 0 && column < kHistoryColumnCount;
  }
  // Rows keep the place they were appended at; the display order maps positions to them
  // (empty while it is the order of appending), so a sort moves four bytes a row.
  uint32_t IdAt(int row) const {
    return m_order.empty() ? static_cast<uint32_t>(row) : m_order[static_cast<size_t>(row)];
  }
  std::string_view CellOf(uint32_t id, int column) const;
  void AppendStored(const char* text, const uint32_t* sizes);
  static uint64_t CellKey(uint32_t id, int column) {
    return (uint64_t{id} << 3) | static_cast<uint64_t>(column);
  }

  std::shared_ptr<TextStore> m_store;
  std::vector<StoredRow> m_rows;
  std::vector<uint8_t> m_flags;
  std::vector<uint32_t> m_order;
  std::unordered_map<uint64_t, std::string> m_changed;  // cells set after appending
  bool m_bRowColors = false;
  int m_nSelected = -1;
  HistoryTableObserver* m_pObserver = nullptr;
};

#include <algorithm>

template <typename Less>
void HistoryTable::StableSort(Less less) {
  if (m_rows.size() < 2) return;
  std::vector<uint32_t> order(m_rows.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<uint32_t>(i);
  std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
    return less(GetRow(static_cast<int>(a)), GetRow(static_cast<int>(b)));
  });
  Reorder(order);
}
