// The history table: one row per web site of the history file, seven text cells per row; and
// in the same shape with other columns, one row per visit. The model is the one copy of the
// rows; the list view presents it. It belongs to the dialog's thread: a worker hands rows over
// in batches, which tasks file on that thread.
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

#include "history/row_record.h"
#include "history/row_store.h"

enum HistoryColumn : int {
  COL_URL = 0,
  COL_TITLE = 1,
  COL_VISITS = 2,
  COL_DATE = 3,
  COL_BLANK = 4,
  COL_BACK_COLOR = 5,
  COL_TEXT_COLOR = 6,
  // Shown only when a load gives rows of several sources, or recovered rows.
  COL_SOURCE = 7,
  COL_RECOVERED_FROM = 8,
};
inline constexpr int kHistoryColumnCount = 9;
// The columns a row is appended with; the others start empty or with the default colours.
inline constexpr int kHistoryTextColumns = 4;

// The columns of the Visits view's table: one row per visit.
enum VisitColumn : int {
  VCOL_TIME = 0,
  VCOL_URL = 1,
  VCOL_TITLE = 2,
  VCOL_FAILED = 3,
  VCOL_POST = 4,
  VCOL_SYNTHESIZED = 5,
  VCOL_REDIRECT_FROM = 6,
  VCOL_REDIRECT_TO = 7,
  VCOL_ORIGIN = 8,
  // The site's visit count, which the view does not show: the reports of visits write it.
  VCOL_SITE_VISITS = 9,
  VCOL_SOURCE = 13,
  VCOL_RECOVERED_FROM = 14,
};
inline constexpr int kVisitTextColumns = 10;

// How a table's rows are laid out: the text columns a row is appended with, then a blank column
// and the two colour columns, then the row's marks: the source it came from and, for a row
// recovered from deleted bytes, where they were found; and the column, if any, that holds a date
// in local time, whose UTC form each row has beside its cells (both kept as the row's moment
// where they follow from it).
struct TableShape {
  int text_columns;
  int date_column;  // -1: none
  constexpr int ColumnCount() const { return text_columns + 5; }
  constexpr int BlankColumn() const { return text_columns; }
  constexpr int BackColorColumn() const { return text_columns + 1; }
  constexpr int TextColorColumn() const { return text_columns + 2; }
  constexpr int SourceColumn() const { return text_columns + 3; }
  constexpr int RecoveredColumn() const { return text_columns + 4; }
  // The cells stored a row: the text columns, the UTC date after them, then the two marks.
  constexpr int StoredCells() const { return GivenCells() + 2; }
  // The cells a row is appended with: the text columns and the UTC date.
  constexpr int GivenCells() const { return text_columns + (date_column >= 0 ? 1 : 0); }
  constexpr int SourceCell() const { return GivenCells(); }
  constexpr int UtcCell() const { return date_column >= 0 ? text_columns : -1; }
  constexpr int RecoveredCell() const { return GivenCells() + 1; }
  constexpr bool operator==(const TableShape& other) const {
    return text_columns == other.text_columns && date_column == other.date_column;
  }
};
inline constexpr TableShape kWebsitesShape{kHistoryTextColumns, COL_DATE};
inline constexpr TableShape kVisitsShape{kVisitTextColumns, VCOL_TIME};
static_assert(kWebsitesShape.SourceColumn() == COL_SOURCE &&
                  kWebsitesShape.RecoveredColumn() == COL_RECOVERED_FROM &&
                  kVisitsShape.SourceColumn() == VCOL_SOURCE &&
                  kVisitsShape.RecoveredColumn() == VCOL_RECOVERED_FROM,
              "the marks' columns follow the colour columns");
static_assert(kVisitsShape.StoredCells() <= kMaxStoredCells, "room for every shape's cells");

class HistoryRowBatch;

// A mark's words as a cell holds text: with &, < and > written as references, which the screen
// and the search decode (a profile's name or a folder's may hold them).
std::string MarkCell(std::string_view words);

// Where the scanner and the database reader hand their rows: the table itself, or a worker's
// batches bound for it. The cells are valid for the call only.
class HistoryRowSink {
 public:
  virtual ~HistoryRowSink() = default;
  virtual void AddHistoryRow(std::string_view url, std::string_view title, std::string_view visits,
                             std::string_view date) = 0;
  // A site's row with the moment of its last visit, and that moment's date in UTC beside the
  // local one. A sink that keeps no moments takes the row alone.
  virtual void AddDatedRow(std::string_view url, std::string_view title, std::string_view visits,
                           std::string_view date, std::string_view utc_date, VisitTime time) {
    (void)utc_date;
    (void)time;
    AddHistoryRow(url, title, visits, date);
  }
  // One visit: kVisitTextColumns cells in VisitColumn's order, the UTC form of its time cell and
  // its moment. A sink without visits drops it.
  virtual void AddVisitRow(const std::string_view* cells, std::string_view utc_date,
                           VisitTime time) {
    (void)cells;
    (void)utc_date;
    (void)time;
  }
  // Rows gathered elsewhere, behind every row added so far; one by one unless the sink can take
  // a batch whole.
  virtual void AddHistoryRows(HistoryRowBatch&& rows);
  // A reader keeps every visit only for a sink that takes them.
  virtual bool WantsVisits() const { return false; }
  // Rows added after this come from the source named (the Source column's words); empty for a
  // single file loaded on its own.
  virtual void SetRowSource(std::string_view source) { (void)source; }
  // Rows added after this were recovered from the bytes named (the "Recovered from" column's
  // words); empty again for live rows.
  virtual void SetRowRecoveredFrom(std::string_view place) { (void)place; }
};

// Told of every change, so that a view can redraw what changed.
class HistoryTableObserver {
 public:
  virtual ~HistoryTableObserver() = default;
  virtual void OnRowsAppended(int first, int count) = 0;
  virtual void OnRowsChanged(int first, int last) = 0;  // cells or order changed
  virtual void OnAllRowsDeleted() = 0;
  // The rows shown are others now, and as many as the table says (a filter changed).
  virtual void OnRowsReplaced() {}
};

// Rows gathered away from the table (on a load's worker) and filed into it in one step: their
// records lie packed in one buffer, which the table takes over whole, so the thread that files
// them copies no text.
class HistoryRowBatch : public HistoryRowSink {
 public:
  explicit HistoryRowBatch(TableShape shape = kWebsitesShape) : m_shape(shape) {}
  HistoryRowBatch(HistoryRowBatch&& other) noexcept { *this = std::move(other); }
  HistoryRowBatch& operator=(HistoryRowBatch&& other) noexcept {
    m_shape = other.m_shape;
    m_text = std::move(other.m_text);
    m_used = std::exchange(other.m_used, 0);
    m_room = std::exchange(other.m_room, 0);
    m_starts = std::move(other.m_starts);
    other.m_starts.clear();
    m_times = std::move(other.m_times);
    other.m_times.clear();
    m_marks = std::move(other.m_marks);
    other.m_marks.clear();
    m_writer = std::exchange(other.m_writer, RecordWriter());
    m_shared = std::move(other.m_shared);
    m_source = std::move(other.m_source);
    m_recovered = std::move(other.m_recovered);
    return *this;
  }

  const TableShape& Shape() const { return m_shape; }
  // A row of the batch's shape: GivenCells() cells (the UTC date last), with the marks given
  // last, unless its first cell is empty.
  void AddRow(const std::string_view* cells, VisitTime time) {
    AddRow(cells, time, m_source, m_recovered);
  }
  void AddRow(const std::string_view* cells, VisitTime time, std::string_view source,
              std::string_view recovered_from);
  void AddHistoryRow(std::string_view url, std::string_view title, std::string_view visits,
                     std::string_view date) override;
  void AddDatedRow(std::string_view url, std::string_view title, std::string_view visits,
                   std::string_view date, std::string_view utc_date, VisitTime time) override;
  void SetRowSource(std::string_view source) override { m_source = MarkCell(source); }
  void SetRowRecoveredFrom(std::string_view place) override { m_recovered = MarkCell(place); }
  size_t size() const { return m_times.size(); }
  bool empty() const { return m_times.empty(); }
  // Room for `rows` rows of `bytes` bytes of text in all, made at once: growing the buffer
  // step by step would copy it and touch fresh memory at every step.
  void Reserve(size_t rows, size_t bytes);
  size_t TextBytes() const { return m_used; }
  // Lets go of the room the rows did not take: a table keeps a batch's buffer whole.
  void Fit();

 private:
  friend class HistoryTable;
  friend class HistoryRowSink;
  friend class HistoryRowBatcher;
  TableShape m_shape = kWebsitesShape;
  // Every row's record, one after another. Not a string, whose appends go through the C
  // library's memcpy for every cell (see core/bytes.h); the table takes the buffer over as it
  // stands.
  std::unique_ptr<char[]> m_text;
  size_t m_used = 0, m_room = 0;
  std::vector<uint32_t> m_starts;  // where each row's record starts
  std::vector<VisitTime> m_times;
  std::vector<uint8_t> m_marks;  // RowMark: what each row's marks hold
  // How the rows are written while the batch fills (what the batcher lends it), and where the
  // texts they share lie.
  RecordWriter m_writer;
  std::shared_ptr<const TextStore> m_shared;
  std::string m_source, m_recovered;  // the marks of rows added as a sink
};

// Rows gathered into batches of a size the dialog's thread can file in one step, each handed on
// as it fills: large enough that a big history costs few hand-overs, small enough that the
// dialog stays responsive while it files one. A batch's buffer is made once at its full size and
// never grows: the table keeps every buffer, and buffers that grew and shrank would leave the
// heap strewn with holes that later ones are searched past; one that its rows left mostly
// unused is copied to their size as it is handed on. The texts that rows share are kept once,
// for every batch of the load. Sites and visits gather in batches of their own.
class HistoryRowBatcher : public HistoryRowSink {
 public:
  static constexpr size_t kRowsPerBatch = 8000;
  static constexpr size_t kBytesPerBatch = size_t(1) << 20;

  explicit HistoryRowBatcher(std::function<void(HistoryRowBatch&&)> handOn)
      : m_handOn(std::move(handOn)) {}
  void AddHistoryRow(std::string_view url, std::string_view title, std::string_view visits,
                     std::string_view date) override;
  void AddDatedRow(std::string_view url, std::string_view title, std::string_view visits,
                   std::string_view date, std::string_view utc_date, VisitTime time) override;
  void AddVisitRow(const std::string_view* cells, std::string_view utc_date,
                   VisitTime time) override;
  // Hands on what has gathered, then the batch as it is.
  void AddHistoryRows(HistoryRowBatch&& rows) override;
  bool WantsVisits() const override { return true; }
  void SetRowSource(std::string_view source) override { m_source = MarkCell(source); }
  void SetRowRecoveredFrom(std::string_view place) override { m_recovered = MarkCell(place); }
  // Hands on what has gathered.
  void Flush();

 private:
  // Makes room in `batch` for a row of at most `bytes` bytes, handing it on first when it is
  // full.
  void Room(HistoryRowBatch& batch, size_t bytes);
  void HandOn(HistoryRowBatch& batch);

  std::function<void(HistoryRowBatch&&)> m_handOn;
  // What every batch's rows share.
  SharedTexts m_shared;
  HistoryRowBatch m_sites{kWebsitesShape};
  HistoryRowBatch m_visits{kVisitsShape};
  std::string m_source, m_recovered;
};

class HistoryTable : public HistoryRowSink {
 private:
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
  explicit HistoryTable(TableShape shape = kWebsitesShape);
  ~HistoryTable() override;
  // A copy shares the texts, which never change once written.
  HistoryTable(const HistoryTable&) = default;
  HistoryTable& operator=(const HistoryTable&) = default;
  HistoryTable(HistoryTable&&) = default;
  HistoryTable& operator=(HistoryTable&&) = default;

  const TableShape& Shape() const { return m_shape; }
  int ColumnCount() const { return m_shape.ColumnCount(); }

  // One row's cells as the table holds them; valid while the row is unchanged.
  class Row {
   public:
    HistoryCell operator[](int column) const { return m_table->CellOf(m_id, column); }
    VisitTime Time() const { return m_table->m_rows[m_id].time; }
    bool Recovered() const { return (m_table->m_flags[m_id] & kRecoveredRow) != 0; }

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
  void AddDatedRow(std::string_view url, std::string_view title, std::string_view visits,
                   std::string_view date, std::string_view utc_date, VisitTime time) override;
  void AddHistoryRows(HistoryRowBatch&& batch) override { AppendRows(std::move(batch)); }
  void SetRowSource(std::string_view source) override { m_source = MarkCell(source); }
  void SetRowRecoveredFrom(std::string_view place) override { m_recovered = MarkCell(place); }
  // Rows that name a source, and rows recovered from deleted bytes, among every row.
  size_t RowsWithSource() const { return m_nWithSource; }
  size_t RecoveredRows() const { return m_nRecovered; }
  // Appends every row of the batch (whose first cells are not empty), as AddHistoryRow would
  // one by one, telling the observer once. The batch's texts are taken over, not copied; a
  // batch of another shape than the table's is dropped.
  void AppendRows(HistoryRowBatch&& batch);

  // The colour columns hold each row's colours; while they are off, rows carry none.
  void EnableRowColors(bool enable) { m_bRowColors = enable; }
  bool RowColorsEnabled() const { return m_bRowColors; }
  void SetDefaultRowColors(int row);

  // The rows shown: every row, or those the filter lets through.
  int GetItemCount() const { return static_cast<int>(m_pShown ? m_pShown->size() : m_rows.size()); }
  // Every row, shown or not.
  int RowCount() const { return static_cast<int>(m_rows.size()); }

  // Copies the cell into `buffer`, cut to size - 1 bytes and terminated; gives the bytes copied.
  // An index out of range reads as the empty text.
  int GetItemText(int row, int column, char* buffer, int size) const;
  // The whole cell, as a copy.
  std::string GetItemText(int row, int column) const { return std::string(CellText(row, column)); }
  // The whole cell; where it lies, its text is valid until the cell changes or the table is
  // emptied.
  HistoryCell CellText(int row, int column) const {
    return InRange(row, column) ? CellOf(IdAt(row), column) : HistoryCell();
  }
  // The moment of a row's visit, or kNoVisitTime.
  VisitTime RowTime(int row) const {
    return InRange(row, 0) ? m_rows[IdAt(row)].time : kNoVisitTime;
  }
  bool SetItemText(int row, int column, std::string text);
  // Every row, shown or not, stands after the rows of later visits.
  bool NewestFirst() const;

  // What an emptied table held. Freeing millions of rows keeps a thread busy for a tenth of a
  // second and more: a caller that must stay responsive lets go of it on another thread.
  class Released;
  Released DeleteAllItems();

  // The date column shows UTC instead of local time (every row has both).
  void ShowUtc(bool utc);
  bool ShowsUtc() const { return m_bUtc; }

  // Shows only the rows whose ids are marked in `shown` (indexed by the order rows were
  // appended in), in the table's order; rows appended later show when `test` lets them
  // through. A null mark shows every row again.
  // `picked`, when a snapshot picked it from the same marks and the rows have not been
  // reordered or emptied since, gives the shown rows without a walk over every row here.
  using RowTest = std::function<bool(const Row&)>;
  class ShownIds;
  void SetFilter(std::shared_ptr<const std::vector<bool>> shown, RowTest test);
  void SetFilter(std::shared_ptr<const std::vector<bool>> shown, RowTest test, ShownIds&& picked);
  bool Filtered() const { return static_cast<bool>(m_pShown); }
  // Rows ever appended: a filter computed away from the table saw the rows below this count,
  // until the table was emptied (which moves Generation on).
  uint64_t Generation() const { return m_generation; }

  // A shown row's id: the order it was appended in, which stays while the rows are reordered
  // and filtered (a view's selection follows its row by it). kNoRowId for a row not shown.
  static constexpr uint32_t kNoRowId = UINT32_MAX;
  uint32_t RowIdAt(int row) const { return InRange(row, 0) ? IdAt(row) : kNoRowId; }
  // Where the row of that id is shown now, or -1.
  int ShownRowOf(uint32_t id) const;

  // Puts the rows in the order given by `less`, keeping equal rows in their order.
  template <typename Less>
  void StableSort(Less less);

  Row GetRow(int row) const { return Row(this, IdAt(row)); }
  // A row by the order it was appended in, shown or not.
  Row RowById(uint32_t id) const { return Row(this, id); }

  // Sorting away from the table's thread. Taking a snapshot of a column copies no text and
  // visits no row, so that it costs the table's thread next to nothing however many rows
  // there are; the snapshot's cells are read later, on any thread, while the table goes on
  // changing. What its rows were sorted into goes back to the table as a RowOrder. A snapshot
  // holds every row, shown or not: a sort orders them all, and the filter then picks.
  class RowOrder;
  class ColumnSnapshot {
   public:
    size_t size() const { return m_count; }
    // The column's cells in the rows' order when the snapshot was taken. Dates made from the
    // rows' moments lie in the snapshot, until the next call.
    std::vector<std::string_view> Cells() const;
    // The snapshot's rows arranged so that position i takes the row that stood at order[i].
    RowOrder Arrange(const std::vector<uint32_t>& order) const;
    int Column() const { return m_column; }
    // The cell of the row appended `id`-th (below size()), its date made with `dates`.
    HistoryCell CellOfId(uint32_t id, VisitDateFormatter& dates) const;
    // Has the processor fetch the text of the cell of the row appended `id`-th when it lies
    // away from the row (shared with other rows), for a walk over many rows that reads it soon:
    // the rows' shared texts lie in no order of theirs, and each read would wait on memory.
    void Prefetch(uint32_t id) const;
    // The ids that `marks` (indexed by id) lets through, in the rows' order when the snapshot
    // was taken: for a filter's worker to hand to SetFilter.
    ShownIds PickShown(const std::vector<bool>& marks) const;

   private:
    friend class HistoryTable;
    std::shared_ptr<const TextStore> m_store;  // what the cells point into
    std::vector<std::shared_ptr<const TextStore>> m_shared;
    std::vector<std::shared_ptr<const StoredRow[]>> m_chunks;
    mutable std::unique_ptr<char[]> m_made;  // the dates Cells() made
    size_t m_count = 0;
    DisplayOrder m_order;                                 // the table's, as it stood
    std::vector<uint8_t> m_flags;                         // taken only for the colour columns
    std::unordered_map<uint32_t, std::string> m_changed;  // this column's changed cells
    TableShape m_shape = kWebsitesShape;
    int m_column = 0;
    bool m_bUtc = false;
    uint64_t m_orderVersion = 0;
  };
  class RowOrder {
    friend class HistoryTable;
    std::vector<uint32_t> m_ids;
    uint64_t m_orderVersion = 0;
  };
  class Released {
    friend class HistoryTable;
    std::shared_ptr<TextStore> m_store;
    std::vector<std::shared_ptr<const TextStore>> m_shared;
    RowList m_rows;
    std::vector<uint8_t> m_flags;
    DisplayOrder m_order;
    std::unordered_map<uint64_t, std::string> m_changed;
    std::shared_ptr<const std::vector<bool>> m_marks;
    std::shared_ptr<std::vector<uint32_t>> m_shown;
  };
  class ShownIds {
   public:
    size_t size() const { return m_ids.size(); }

   private:
    friend class HistoryTable;
    std::vector<uint32_t> m_ids;
    size_t m_seen = 0;                       // the rows the snapshot held
    uint64_t m_orderVersion = ~uint64_t{0};  // of no order: a default is never taken
  };
  ColumnSnapshot SnapshotColumn(int column) const;
  // Puts the rows in the order a snapshot's rows were arranged in; rows appended since stay
  // behind them, as they came. False, with nothing changed, when the rows were reordered or
  // emptied after the snapshot was taken.
  bool Reorder(RowOrder&& order);
  // Puts the first `order.size()` rows in the given order: position i takes the row that
  // stood at order[i]. The rows after them stay as they are. (Unfiltered tables only.)
  void Reorder(const std::vector<uint32_t>& order);

 private:
  enum RowFlag : uint8_t {
    kDefaultColors = 1,
    kChangedCells = 2,
    kFromSource = 4,    // names a source
    kRecoveredRow = 8,  // found in deleted bytes
  };
  friend class HistoryRowBatch;

  bool InRange(int row, int column) const {
    return row >= 0 && row < GetItemCount() && column >= 0 && column < ColumnCount();
  }
  // Rows keep the place they were appended at; the display order maps positions to them
  // (empty while it is the order of appending), so a sort moves four bytes a row. A filter
  // picks positions of that order.
  uint32_t IdAt(int row) const {
    assert(row >= 0 && row < GetItemCount());
    return m_pShown ? (*m_pShown)[static_cast<size_t>(row)]
                    : m_order.IdAt(static_cast<size_t>(row));
  }
  HistoryCell CellOf(uint32_t id, int column) const;
  static HistoryCell StoredCell(const TableShape& shape, const StoredRow& row, int cell,
                                VisitDateFormatter& dates);
  // A column's cell as the row keeps it (not as changed since), the date in UTC when `utc` (and
  // the row has one); `flags` matter only past the text columns.
  static HistoryCell RowCell(const TableShape& shape, const StoredRow& row, uint8_t flags,
                             int column, bool utc, VisitDateFormatter& dates);
  // The RowFlag bits of a row with these marks.
  static uint8_t MarkFlags(std::string_view source, std::string_view recovered_from);
  static std::string_view DefaultColor(const TableShape& shape, uint8_t flags, int column);
  void SetOrder(std::vector<uint32_t> ids);
  // `marks`: the RowFlag bits of what the row's marks hold.
  void AppendStored(const char* record, VisitTime time, uint8_t marks);
  // The shown rows anew from the order and the filter.
  void PickShown();
  // Whether the filter lets the row through: by its mark, or by the test for a row appended
  // after the marks were made.
  bool FilterPasses(uint32_t id) const {
    const std::vector<bool>& marks = *m_pFilterMarks;
    return id < marks.size() ? marks[id] : (m_filterTest && m_filterTest(Row(this, id)));
  }
  // A changed cell's key: the row's id above the column's bits.
  static constexpr int kCellKeyColumnBits = 4;
  static_assert(kWebsitesShape.ColumnCount() <= (1 << kCellKeyColumnBits) &&
                    kVisitsShape.ColumnCount() <= (1 << kCellKeyColumnBits),
                "columns past CellKey's bits");
  static uint64_t CellKey(uint32_t id, int column) {
    assert(column >= 0 && column < (1 << kCellKeyColumnBits));
    return (uint64_t{id} << kCellKeyColumnBits) | static_cast<uint64_t>(column);
  }
  // Orders and snapshots are told apart by it, so it never comes back to a value it had.
  void NextOrderVersion() {
    assert(m_orderVersion + 1 > m_orderVersion);
    ++m_orderVersion;
  }

  TableShape m_shape;
  std::shared_ptr<TextStore> m_store;
  std::vector<std::shared_ptr<const TextStore>> m_shared;  // what the rows' shared texts lie in
  RowList m_rows;
  std::vector<uint8_t> m_flags;
  DisplayOrder m_order;
  uint64_t m_orderVersion = 0;                          // moves on at every reordering and emptying
  uint64_t m_generation = 0;                            // moves on at every emptying
  std::unordered_map<uint64_t, std::string> m_changed;  // cells set after appending
  bool m_bRowColors = false;
  bool m_bUtc = false;
  mutable VisitDateFormatter m_dates;  // makes the dates the rows keep as moments
  std::string m_source, m_recovered;   // the marks of rows added one by one
  size_t m_nWithSource = 0, m_nRecovered = 0;
  // Rows appended after a row of an earlier visit.
  size_t m_nLaterAppends = 0;
  // The filter: which ids show, the test of rows appended since, and the shown ids in order.
  std::shared_ptr<const std::vector<bool>> m_pFilterMarks;
  RowTest m_filterTest;
  std::shared_ptr<std::vector<uint32_t>> m_pShown;
  HistoryTableObserver* m_pObserver = nullptr;
};

#include <algorithm>

template <typename Less>
void HistoryTable::StableSort(Less less) {
  if (m_rows.size() < 2) return;
  std::vector<uint32_t> order(m_rows.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<uint32_t>(i);
  std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
    return less(Row(this, m_order.IdAt(a)), Row(this, m_order.IdAt(b)));
  });
  Reorder(order);
}
