// The history table: one row per web site of the history file, seven text cells per row.
// The model is the one copy of the rows; the list view presents it. It belongs to the
// dialog's thread: a worker hands rows over through requests that run on that thread.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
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

class HistoryRowBatch;

// Where the scanner hands its rows: the table itself, or a worker's batch bound for it. The
// cells are valid for the call only.
class HistoryRowSink {
 public:
  virtual ~HistoryRowSink() = default;
  virtual void AddHistoryRow(std::string_view url, std::string_view title,
                             std::string_view visits, std::string_view date) = 0;
  // Rows gathered elsewhere, behind every row added so far; one by one unless the sink can take
  // a batch whole.
  virtual void AddHistoryRows(HistoryRowBatch&& rows);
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
// texts lie packed in one buffer, which the table takes over whole, so the thread that files
// them copies no text.
class HistoryRowBatch : public HistoryRowSink {
 public:
  HistoryRowBatch() = default;
  HistoryRowBatch(HistoryRowBatch&& other) noexcept { *this = std::move(other); }
  HistoryRowBatch& operator=(HistoryRowBatch&& other) noexcept {
    m_text = std::move(other.m_text);
    m_used = std::exchange(other.m_used, 0);
    m_room = std::exchange(other.m_room, 0);
    m_sizes = std::move(other.m_sizes);
    other.m_sizes.clear();
    return *this;
  }

  void AddHistoryRow(std::string_view url, std::string_view title, std::string_view visits,
                     std::string_view date) override;
  size_t size() const { return m_sizes.size() / kHistoryTextColumns; }
  bool empty() const { return m_sizes.empty(); }
  // Room for `rows` rows of `bytes` bytes of text in all, made at once: growing the buffer
  // step by step would copy it and touch fresh memory at every step.
  void Reserve(size_t rows, size_t bytes);
  size_t TextBytes() const { return m_used; }
  // Calls visit(url, title, visits, date) for each row, in the order they were added.
  template <typename Visit>
  void ForEachRow(Visit visit) const;

 private:
  friend class HistoryTable;
  // Every row's four cells, one after another. Not a string, whose appends go through the C
  // library's memcpy for every cell (see core/bytes.h); the table takes the buffer over as it
  // stands.
  std::unique_ptr<char[]> m_text;
  size_t m_used = 0, m_room = 0;
  std::vector<uint32_t> m_sizes;  // four per row
};

template <typename Visit>
void HistoryRowBatch::ForEachRow(Visit visit) const {
  const char* text = m_text.get();
  for (size_t i = 0; i < m_sizes.size(); i += kHistoryTextColumns) {
    std::string_view cells[kHistoryTextColumns];
    for (int c = 0; c < kHistoryTextColumns; ++c) {
      cells[c] = std::string_view(text, m_sizes[i + c]);
      text += m_sizes[i + c];
    }
    visit(cells[0], cells[1], cells[2], cells[3]);
  }
}

// Rows gathered into batches of a size the dialog's thread can file in one step, each handed on
// as it fills: large enough that a big history costs few hand-overs, small enough that the
// dialog stays responsive while it files one. A batch's text buffer is made once at its full
// size and never grows: the table keeps every buffer, and buffers that grew and shrank would
// leave the heap strewn with holes that later ones are searched past.
class HistoryRowBatcher : public HistoryRowSink {
 public:
  static constexpr size_t kRowsPerBatch = 8000;
  static constexpr size_t kBytesPerBatch = size_t(1) << 20;

  explicit HistoryRowBatcher(std::function<void(HistoryRowBatch&&)> handOn)
      : m_handOn(std::move(handOn)) {}
  void AddHistoryRow(std::string_view url, std::string_view title, std::string_view visits,
                     std::string_view date) override;
  // Hands on what has gathered, then the batch as it is.
  void AddHistoryRows(HistoryRowBatch&& rows) override;
  // Hands on what has gathered.
  void Flush();

 private:
  std::function<void(HistoryRowBatch&&)> m_handOn;
  HistoryRowBatch m_rows;
};

class HistoryTable : public HistoryRowSink {
 private:
  class TextStore;
  struct StoredRow {
    const char* text;  // the four appended cells, one after another
    uint32_t size[kHistoryTextColumns];
  };
  // The rows as appended, in chunks that never move, each row written once: a snapshot shares
  // the chunks and reads the rows it saw while later ones are appended behind them. A copy of
  // the list gets chunks of its own, so that its appends touch nothing another list reads.
  class RowList {
   public:
    static constexpr size_t kChunkRows = size_t(1) << 16;
    RowList() = default;
    RowList(const RowList& other);
    RowList& operator=(const RowList& other);
    RowList(RowList&& other) noexcept
        : m_chunks(std::move(other.m_chunks)), m_size(std::exchange(other.m_size, 0)) {}
    RowList& operator=(RowList&& other) noexcept {
      m_chunks = std::move(other.m_chunks);
      m_size = std::exchange(other.m_size, 0);
      return *this;
    }
    size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    const StoredRow& operator[](size_t id) const {
      assert(id < m_size);
      return m_chunks[id / kChunkRows][id % kChunkRows];
    }
    void push_back(const StoredRow& row);
    std::vector<std::shared_ptr<const StoredRow[]>> Share() const {
      return {m_chunks.begin(), m_chunks.end()};
    }

   private:
    std::vector<std::shared_ptr<StoredRow[]>> m_chunks;
    size_t m_size = 0;
  };
  // Positions to rows: the order the last reordering gave, shared with snapshots and never
  // changed once made, and behind it the rows appended since. Both are empty while the rows
  // stand as they were appended.
  struct DisplayOrder {
    std::shared_ptr<const std::vector<uint32_t>> sorted;
    std::vector<uint32_t> appended;
    uint32_t IdAt(size_t row) const {
      if (!sorted) return static_cast<uint32_t>(row);
      return row < sorted->size() ? (*sorted)[row] : appended[row - sorted->size()];
    }
  };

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
  void AddHistoryRow(std::string_view url, std::string_view title, std::string_view visits,
                     std::string_view date) override;
  void AddHistoryRows(HistoryRowBatch&& batch) override { AppendRows(std::move(batch)); }
  // Appends every row of the batch (whose URLs are not empty), as AddHistoryRow would one by
  // one, telling the observer once. The batch's texts are taken over, not copied.
  void AppendRows(HistoryRowBatch&& batch);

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

  // Sorting away from the table's thread. Taking a snapshot of a column copies no text and
  // visits no row, so that it costs the table's thread next to nothing however many rows
  // there are; the snapshot's cells are read later, on any thread, while the table goes on
  // changing. What its rows were sorted into goes back to the table as a RowOrder.
  class RowOrder;
  class ColumnSnapshot {
   public:
    size_t size() const { return m_count; }
    // The column's cells in the rows' order when the snapshot was taken.
    std::vector<std::string_view> Cells() const;
    // The snapshot's rows arranged so that position i takes the row that stood at order[i].
    RowOrder Arrange(const std::vector<uint32_t>& order) const;

   private:
    friend class HistoryTable;
    std::shared_ptr<const TextStore> m_store;  // what the cells point into
    std::vector<std::shared_ptr<const StoredRow[]>> m_chunks;
    size_t m_count = 0;
    DisplayOrder m_order;  // the table's, as it stood
    std::vector<uint8_t> m_flags;   // taken only for the colour columns
    std::unordered_map<uint32_t, std::string> m_changed;  // this column's changed cells
    int m_column = 0;
    uint64_t m_orderVersion = 0;
  };
  class RowOrder {
    friend class HistoryTable;
    std::vector<uint32_t> m_ids;
    uint64_t m_orderVersion = 0;
  };
  ColumnSnapshot SnapshotColumn(int column) const;
  // Puts the rows in the order a snapshot's rows were arranged in; rows appended since stay
  // behind them, as they came. False, with nothing changed, when the rows were reordered or
  // emptied after the snapshot was taken.
  bool Reorder(RowOrder&& order);
  // Puts the first `order.size()` rows in the given order: position i takes the row that
  // stood at order[i]. The rows after them stay as they are.
  void Reorder(const std::vector<uint32_t>& order);

 private:
  enum RowFlag : uint8_t { kDefaultColors = 1, kChangedCells = 2 };

  bool InRange(int row, int column) const {
    return row >= 0 && row < GetItemCount() && column >= 0 && column < kHistoryColumnCount;
  }
  // Rows keep the place they were appended at; the display order maps positions to them
  // (empty while it is the order of appending), so a sort moves four bytes a row.
  uint32_t IdAt(int row) const {
    assert(row >= 0 && static_cast<size_t>(row) < m_rows.size());
    return m_order.IdAt(static_cast<size_t>(row));
  }
  std::string_view CellOf(uint32_t id, int column) const;
  void SetOrder(std::vector<uint32_t> ids);
  void AppendStored(const char* text, const uint32_t* sizes);
  // A changed cell's key: the row's id above the column's bits.
  static constexpr int kCellKeyColumnBits = 3;
  static_assert(kHistoryColumnCount <= (1 << kCellKeyColumnBits), "columns past CellKey's bits");
  static uint64_t CellKey(uint32_t id, int column) {
    assert(column >= 0 && column < (1 << kCellKeyColumnBits));
    return (uint64_t{id} << kCellKeyColumnBits) | static_cast<uint64_t>(column);
  }
  // Orders and snapshots are told apart by it, so it never comes back to a value it had.
  void NextOrderVersion() {
    assert(m_orderVersion + 1 > m_orderVersion);
    ++m_orderVersion;
  }

  std::shared_ptr<TextStore> m_store;
  RowList m_rows;
  std::vector<uint8_t> m_flags;
  DisplayOrder m_order;
  uint64_t m_orderVersion = 0;  // moves on at every reordering and emptying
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
