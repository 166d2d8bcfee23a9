/*
 * Packs history rows into text records and shows them as a table that can be sorted, filtered and
 * edited. HistoryRowBatcher gathers rows into batches and hands them on, and
 * HistoryTable::AppendRows takes over a batch's buffer without copying its records. A row's id is
 * its place in order of arrival and stays the same until the table is emptied; a sort changes only
 * m_order, and a filter only the list of shown ids. A ColumnSnapshot shares the stored text, so
 * that sorting and picking can be done apart from the table. Its results carry an order version,
 * by which the table tells whether they still fit.
 */
#include "history/history_table.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <iterator>

#include "core/bytes.h"
#include "core/xml_refs.h"
#include "history/cell_value.h"

namespace {
// Never a null pointer, even for memcpy (a default string_view has none).
constexpr std::string_view kEmpty("");  // NOLINT(readability-redundant-string-init)
constexpr std::string_view kDefaultBackColor = "16777215";  // white as a COLORREF
constexpr std::string_view kDefaultTextColor = "0";         // black
// A recovered row stands apart from the live ones: brown on pale amber, as COLORREFs.
constexpr std::string_view kRecoveredBackColor = "14809087";  // RGB(255, 248, 225)
// A COLORREF keeps red in its lowest byte: 154 + 76 * 256 + 26 * 65536 = 1723546.
constexpr std::string_view kRecoveredTextColor = "1723546";   // RGB(154, 76, 26)
}  // namespace

std::string MarkCell(std::string_view words) { return XmlCellValue(words); }

// Unpacks a batch and gives its rows one by one to the sink's own row methods, by the batch's
// shape. The source and recovery marks are set before each row, since the row methods do not take
// them as arguments.
void HistoryRowSink::AddHistoryRows(HistoryRowBatch&& rows) {
  const TableShape& shape = rows.Shape();
  VisitDateFormatter dates;
  for (size_t row = 0; row < rows.size(); ++row) {
    const char* record = rows.m_text.get() + rows.m_starts[row];
    // Owns the cells that the views in `cells` look into: a date made on reading lives inside its
    // HistoryCell, so these must outlast the calls below.
    HistoryCell read[kMaxStoredCells];
    std::string_view cells[kMaxStoredCells];
    for (int c = 0; c < shape.StoredCells(); ++c)
      cells[c] = read[c] = ReadRecordCell(record, c, shape.UtcCell(), rows.m_times[row], dates);
    const std::string_view utc = shape.date_column >= 0 ? cells[shape.text_columns] : kEmpty;
    SetRowSource(DecodeXmlReferences(cells[shape.SourceCell()]));
    SetRowRecoveredFrom(DecodeXmlReferences(cells[shape.RecoveredCell()]));
    if (shape == kVisitsShape) AddVisitRow(cells, utc, rows.m_times[row]);
    else AddDatedRow(cells[0], cells[1], cells[2], cells[3], utc, rows.m_times[row]);
  }
  // Without this, rows added later one by one would carry the marks of the batch's last row.
  SetRowSource(kEmpty);
  SetRowRecoveredFrom(kEmpty);
}

// Room only grows. The records may move to a new buffer because m_starts holds offsets and not
// pointers. AddRow passes 0 rows to grow the text alone.
void HistoryRowBatch::Reserve(size_t rows, size_t bytes) {
  m_starts.reserve(rows);
  m_times.reserve(rows);
  m_marks.reserve(rows);
  if (bytes <= m_room) return;
  std::unique_ptr<char[]> text(new char[bytes]);
  if (m_used) std::memcpy(text.get(), m_text.get(), m_used);
  m_text = std::move(text);
  m_room = bytes;
}

// With room for 1000 bytes and 800 used, the 200 left over are under a quarter and the buffer
// stays; with 700 used, it is copied into one of 700.
void HistoryRowBatch::Fit() {
  // Rows' records are short, and the room is made for the most a batch may hold: the buffer is
  // copied when it would keep more room unused than the copy costs to make.
  if (m_room - m_used < m_room / 4) return;
  std::unique_ptr<char[]> text(new char[std::max<size_t>(m_used, 1)]);
  if (m_used) std::memcpy(text.get(), m_text.get(), m_used);
  m_text = std::move(text);
  m_room = m_used;
}

// Takes the shape's given cells and puts the two marks at their own places behind them. m_starts,
// m_times and m_marks each gain one entry per row, so that one index serves all three.
void HistoryRowBatch::AddRow(const std::string_view* cells, VisitTime time, std::string_view source,
                             std::string_view recovered_from) {
  // A site is its URL; a visit is listed whatever it lacks, its time included.
  if (m_shape == kWebsitesShape && cells[COL_URL].empty()) return;
  const int given = m_shape.GivenCells();
  std::string_view stored[kMaxStoredCells];
  std::copy(cells, cells + given, stored);
  stored[m_shape.SourceCell()] = source;
  stored[m_shape.RecoveredCell()] = recovered_from;
  // An upper bound, so Write cannot run past the buffer; m_used then moves on only by what was
  // written. Growth doubles the room or, for a large row, fits it: with 100 bytes of room, 90 used
  // and 150 needed, it becomes 240.
  const size_t bytes = RecordWriter::MostBytes(stored, m_shape.StoredCells());
  if (m_room - m_used < bytes) Reserve(0, std::max(m_room * 2, m_used + bytes));
  m_starts.push_back(static_cast<uint32_t>(m_used));
  const char* end = m_writer.Write(stored, m_shape.StoredCells(), m_shape.date_column,
                                   m_shape.UtcCell(), time, m_text.get() + m_used);
  m_used = static_cast<size_t>(end - m_text.get());
  m_times.push_back(time);
  m_marks.push_back(HistoryTable::MarkFlags(source, recovered_from));
}

void HistoryRowBatch::AddHistoryRow(std::string_view url, std::string_view title,
                                    std::string_view visits, std::string_view date) {
  AddDatedRow(url, title, visits, date, kEmpty, kNoVisitTime);
}

void HistoryRowBatch::AddDatedRow(std::string_view url, std::string_view title,
                                  std::string_view visits, std::string_view date,
                                  std::string_view utc_date, VisitTime time) {
  const std::string_view cells[] = {url, title, visits, date, utc_date};
  AddRow(cells, time);
}

// Called before a row is added, with the most bytes it can take. A batch that could pass
// kBytesPerBatch is handed on first; a single row larger than that finds an empty batch, whose
// AddRow then grows the buffer.
void HistoryRowBatcher::Room(HistoryRowBatch& batch, size_t bytes) {
  if (batch.TextBytes() + bytes > kBytesPerBatch) HandOn(batch);
  if (batch.empty()) {
    batch.Reserve(kRowsPerBatch, kBytesPerBatch);
    batch.m_writer = RecordWriter{true, &m_shared};
    // The batch keeps hold of the store its records may refer to, so that the table can keep it as
    // well once the batch arrives.
    batch.m_shared = m_shared.Store();
  }
}

// Leaves a new, empty batch of the same shape in place before the callback runs. That batch has no
// buffer or lending writer until Room prepares it for the next row.
void HistoryRowBatcher::HandOn(HistoryRowBatch& batch) {
  if (batch.empty()) return;
  HistoryRowBatch full = std::exchange(batch, HistoryRowBatch(batch.Shape()));
  full.m_writer = RecordWriter();  // what it lends stays here
  full.Fit();
  m_handOn(std::move(full));
}

void HistoryRowBatcher::AddHistoryRow(std::string_view url, std::string_view title,
                                      std::string_view visits, std::string_view date) {
  AddDatedRow(url, title, visits, date, kEmpty, kNoVisitTime);
}

void HistoryRowBatcher::AddDatedRow(std::string_view url, std::string_view title,
                                    std::string_view visits, std::string_view date,
                                    std::string_view utc_date, VisitTime time) {
  const std::string_view cells[] = {url, title, visits, date, utc_date, m_source, m_recovered};
  // Counts the marks too, as AddRow stores them with the row, so both work from the same bound.
  Room(m_sites, RecordWriter::MostBytes(cells, kWebsitesShape.StoredCells()));
  m_sites.AddRow(cells, time, m_source, m_recovered);
  if (m_sites.size() >= kRowsPerBatch) HandOn(m_sites);
}

void HistoryRowBatcher::AddVisitRow(const std::string_view* cells, std::string_view utc_date,
                                    VisitTime time) {
  std::string_view stored[kMaxStoredCells];
  std::copy(cells, cells + kVisitTextColumns, stored);
  stored[kVisitTextColumns] = utc_date;
  stored[kVisitsShape.SourceCell()] = m_source;
  stored[kVisitsShape.RecoveredCell()] = m_recovered;
  Room(m_visits, RecordWriter::MostBytes(stored, kVisitsShape.StoredCells()));
  m_visits.AddRow(stored, time, m_source, m_recovered);
  if (m_visits.size() >= kRowsPerBatch) HandOn(m_visits);
}

// Rows gathered earlier go out first, so that they stay ahead of this batch; the batch itself
// passes on without being copied or merged.
void HistoryRowBatcher::AddHistoryRows(HistoryRowBatch&& rows) {
  Flush();
  if (!rows.empty()) m_handOn(std::move(rows));
}

// Hands on batches that are not yet full; after the last row, these would otherwise stay here.
// Sites go before visits.
void HistoryRowBatcher::Flush() {
  HandOn(m_sites);
  HandOn(m_visits);
}

HistoryTable::HistoryTable(TableShape shape)
    : m_shape(shape), m_store(std::make_shared<TextStore>()) {}
HistoryTable::~HistoryTable() = default;

void HistoryTable::AddHistoryRow(std::string_view url, std::string_view title,
                                 std::string_view visits, std::string_view date) {
  AddDatedRow(url, title, visits, date, kEmpty, kNoVisitTime);
}

// Adds one site straight to the table's store, without a batch. A row without a URL, or a table of
// another shape, is passed over silently.
void HistoryTable::AddDatedRow(std::string_view url, std::string_view title,
                               std::string_view visits, std::string_view date,
                               std::string_view utc_date, VisitTime time) {
  if (url.empty() || !(m_shape == kWebsitesShape)) return;
  const std::string_view cells[] = {url, title, visits, date, utc_date, m_source, m_recovered};
  static_assert(std::size(cells) == kWebsitesShape.StoredCells(), "a site's stored cells");
  // Written aside first: the store keeps exactly the bytes the record takes.
  std::vector<char> written(RecordWriter::MostBytes(cells, kWebsitesShape.StoredCells()));
  // Given no shared store, the writer makes a record that depends on nothing beyond the table's
  // own store.
  const RecordWriter writer{true, nullptr};
  const size_t bytes = static_cast<size_t>(
      writer.Write(cells, kWebsitesShape.StoredCells(), kWebsitesShape.date_column,
                   kWebsitesShape.UtcCell(), time, written.data()) -
      written.data());
  char* record = m_store->Reserve(bytes);
  CopyBytes(record, written.data(), bytes);
  // Under a filter the new row may stay hidden; the count then does not change, and the observer
  // hears nothing.
  const int shown = GetItemCount();
  AppendStored(record, time, MarkFlags(m_source, m_recovered));
  if (m_pObserver && GetItemCount() > shown) {
    if (m_bRowColors) m_pObserver->OnRowsChanged(shown, shown);
    m_pObserver->OnRowsAppended(shown, 1);
  }
}

// The store adopts the whole buffer, and each record's address is the buffer plus its start. A
// batch of another shape is ignored. The observer gets one call for all the rows that became
// visible.
void HistoryTable::AppendRows(HistoryRowBatch&& batch) {
  if (batch.empty() || !(batch.Shape() == m_shape)) return;
  const int first = GetItemCount();
  // Records may point to text in this store, so the table must hold it as long as the rows.
  // Batches from one batcher can share a store, which is listed once.
  if (batch.m_shared &&
      std::find(m_shared.begin(), m_shared.end(), batch.m_shared) == m_shared.end())
    m_shared.push_back(batch.m_shared);
  const char* text = m_store->Adopt(std::move(batch.m_text), std::exchange(batch.m_used, 0));
  batch.m_room = 0;
  for (size_t i = 0; i < batch.size(); ++i)
    AppendStored(text + batch.m_starts[i], batch.m_times[i], batch.m_marks[i]);
  if (m_pObserver && GetItemCount() > first)
    m_pObserver->OnRowsAppended(first, GetItemCount() - first);
}

// Every stored row comes through here, which keeps m_rows, m_flags and the counters in step. The
// record must already lie in memory the table holds, as only its pointer is kept.
void HistoryTable::AppendStored(const char* record, VisitTime time, uint8_t marks) {
  const uint32_t id = static_cast<uint32_t>(m_rows.size());
  if (marks & kFromSource) ++m_nWithSource;
  if (marks & kRecoveredRow) ++m_nRecovered;
  // Counts the rows later than the one that came just before: times 9, 5, 7 count one, for 7.
  // While it is zero, NewestFirst can answer without a walk.
  if (!m_rows.empty() && m_rows[m_rows.size() - 1].time < time) ++m_nLaterAppends;
  m_rows.push_back(StoredRow{record, time});
  m_flags.push_back(static_cast<uint8_t>((m_bRowColors ? kDefaultColors : 0) | marks));
  if (m_order.sorted) m_order.appended.push_back(id);
  // The test reads the row through its id, so the row and its flags must be in place before it
  // runs.
  if (m_pShown && m_filterTest && m_filterTest(Row(this, id))) m_pShown->push_back(id);
}

std::string_view HistoryTable::DefaultColor(const TableShape& shape, uint8_t flags, int column) {
  const bool recovered = (flags & kRecoveredRow) != 0;
  if (column == shape.BackColorColumn()) return recovered ? kRecoveredBackColor : kDefaultBackColor;
  if (column == shape.TextColorColumn()) return recovered ? kRecoveredTextColor : kDefaultTextColor;
  return kEmpty;
}

HistoryCell HistoryTable::StoredCell(const TableShape& shape, const StoredRow& row, int cell,
                                     VisitDateFormatter& dates) {
  return ReadRecordCell(row.record, cell, shape.UtcCell(), row.time, dates);
}

// Gives the cell as stored, before any change by SetItemText; callers look for changed cells
// first. A colour column is empty unless the row has kDefaultColors.
HistoryCell HistoryTable::RowCell(const TableShape& shape, const StoredRow& row, uint8_t flags,
                                  int column, bool utc, VisitDateFormatter& dates) {
  if (column < shape.text_columns) {
    // A row appended without its UTC date shows the local one.
    if (utc && column == shape.date_column) {
      HistoryCell cell = StoredCell(shape, row, shape.UtcCell(), dates);
      if (!cell.empty()) return cell;
    }
    return StoredCell(shape, row, column, dates);
  }
  if (column == shape.SourceColumn()) return StoredCell(shape, row, shape.SourceCell(), dates);
  if (column == shape.RecoveredColumn())
    return StoredCell(shape, row, shape.RecoveredCell(), dates);
  if (flags & kDefaultColors) return DefaultColor(shape, flags, column);
  return HistoryCell();
}

uint8_t HistoryTable::MarkFlags(std::string_view source, std::string_view recovered_from) {
  return static_cast<uint8_t>((source.empty() ? 0 : kFromSource) |
                              (recovered_from.empty() ? 0 : kRecoveredRow));
}

HistoryCell HistoryTable::CellOf(uint32_t id, int column) const {
  assert(id < m_rows.size() && m_flags.size() == m_rows.size());
  assert(column >= 0 && column < ColumnCount());
  const uint8_t flags = m_flags[id];
  // The flag spares rows that were never changed a lookup in the map. A changed text wins over the
  // stored one, and over the UTC date too.
  if (flags & kChangedCells) {
    const auto it = m_changed.find(CellKey(id, column));
    if (it != m_changed.end()) return HistoryCell(it->second);
  }
  return RowCell(m_shape, m_rows[id], flags, column, m_bUtc, m_dates);
}

void HistoryTable::SetDefaultRowColors(int row) {
  if (!m_bRowColors || !InRange(row, 0)) return;
  const uint32_t id = IdAt(row);
  // Colours set by SetItemText would hide the defaults, so they are erased as well. kChangedCells
  // stays set, since other cells of the row may still be changed.
  m_flags[id] |= kDefaultColors;
  if (m_flags[id] & kChangedCells) {
    m_changed.erase(CellKey(id, m_shape.TextColorColumn()));
    m_changed.erase(CellKey(id, m_shape.BackColorColumn()));
  }
  if (m_pObserver) m_pObserver->OnRowsChanged(row, row);
}

// Copies at most size - 1 bytes and ends them with a zero: "history" in a buffer of 4 gives "his"
// and returns 3.
int HistoryTable::GetItemText(int row, int column, char* buffer, int size) const {
  if (!buffer || size <= 0) return 0;
  const HistoryCell text = CellText(row, column);
  const size_t n = std::min(text.size(), static_cast<size_t>(size - 1));
  std::memcpy(buffer, text.View().data(), n);
  buffer[n] = '\0';
  return static_cast<int>(n);
}

// The new text is kept beside the record, which is never written to, because snapshots may be
// reading it.
bool HistoryTable::SetItemText(int row, int column, std::string text) {
  if (!InRange(row, column)) return false;
  const uint32_t id = IdAt(row);
  m_changed[CellKey(id, column)] = std::move(text);
  m_flags[id] |= kChangedCells;
  if (m_pObserver) m_pObserver->OnRowsChanged(row, row);
  return true;
}

// Moves the old contents into the result instead of freeing them, so their memory goes when and
// where the caller drops it. The observer is told once the table is empty.
HistoryTable::Released HistoryTable::DeleteAllItems() {
  Released old;
  // Whatever a sort elsewhere still reads keeps the old store; the table starts a new one.
  old.m_store = std::exchange(m_store, std::make_shared<TextStore>());
  old.m_shared = std::exchange(m_shared, {});
  // A new formatter asks the system afresh, so that a change of the zone shows from here on.
  m_dates = VisitDateFormatter();
  old.m_rows = std::exchange(m_rows, RowList());
  m_nWithSource = m_nRecovered = m_nLaterAppends = 0;
  // Sorts and picks begun before the emptying carry the old version and will not be applied to the
  // rows that follow.
  NextOrderVersion();
  ++m_generation;
  // A filter stays, for the rows to come: they are tested as they are appended.
  if (m_pShown) {
    // Both are replaced by empty lists, not by null, because null would mean that no filter is
    // set.
    old.m_marks = std::exchange(m_pFilterMarks, std::make_shared<const std::vector<bool>>());
    old.m_shown = std::exchange(m_pShown, std::make_shared<std::vector<uint32_t>>());
  }
  old.m_flags = std::exchange(m_flags, std::vector<uint8_t>());
  old.m_order = std::exchange(m_order, DisplayOrder());
  old.m_changed = std::exchange(m_changed, std::unordered_map<uint64_t, std::string>());
  if (m_pObserver) m_pObserver->OnAllRowsDeleted();
  return old;
}

void HistoryTable::ShowUtc(bool utc) {
  if (utc == m_bUtc) return;
  m_bUtc = utc;
  if (m_pObserver && GetItemCount() > 0) m_pObserver->OnRowsChanged(0, GetItemCount() - 1);
}

void HistoryTable::SetFilter(std::shared_ptr<const std::vector<bool>> shown, RowTest test) {
  SetFilter(std::move(shown), std::move(test), ShownIds());
}

// Null marks lift the filter and drop its test. Otherwise ids picked from a snapshot are taken
// over if the order has not changed since, which saves a walk over all the rows.
void HistoryTable::SetFilter(std::shared_ptr<const std::vector<bool>> shown, RowTest test,
                             ShownIds&& picked) {
  m_pFilterMarks = std::move(shown);
  m_filterTest = m_pFilterMarks ? std::move(test) : RowTest();
  if (m_pFilterMarks && picked.m_orderVersion == m_orderVersion && picked.m_seen <= m_rows.size()) {
    // The order is the one the snapshot saw: the rows appended since stand behind its rows.
    auto ids = std::make_shared<std::vector<uint32_t>>(std::move(picked.m_ids));
    // Only rows the snapshot did not see are tested: if it saw 1000 and the table now has 1010,
    // these are rows 1000 to 1009.
    for (size_t row = picked.m_seen; row < m_rows.size(); ++row)
      if (FilterPasses(m_order.IdAt(row))) ids->push_back(m_order.IdAt(row));
    m_pShown = std::move(ids);
  } else {
    PickShown();
  }
  if (m_pObserver) m_pObserver->OnRowsReplaced();
}

// Walks the rows in display order, so the shown ids come out sorted like the table. A null
// m_pShown means that every row is shown, an empty one that none passes.
void HistoryTable::PickShown() {
  if (!m_pFilterMarks) {
    m_pShown.reset();
    return;
  }
  auto shown = std::make_shared<std::vector<uint32_t>>();
  for (size_t row = 0; row < m_rows.size(); ++row)
    if (FilterPasses(m_order.IdAt(row))) shown->push_back(m_order.IdAt(row));
  m_pShown = std::move(shown);
}

// Shares the text and the row chunks and fixes the count, so rows appended later lie outside the
// snapshot. Holding the stores keeps the text alive even if the table is emptied meanwhile.
HistoryTable::ColumnSnapshot HistoryTable::SnapshotColumn(int column) const {
  ColumnSnapshot snapshot;
  snapshot.m_store = m_store;
  snapshot.m_shared = m_shared;
  snapshot.m_chunks = m_rows.Share();
  snapshot.m_count = m_rows.size();
  snapshot.m_order = m_order;
  snapshot.m_column = column;
  snapshot.m_shape = m_shape;
  snapshot.m_bUtc = m_bUtc;
  snapshot.m_orderVersion = m_orderVersion;
  if (column >= m_shape.text_columns) snapshot.m_flags = m_flags;
  // Changed cells live in the table's map, which changes meanwhile: copies of them go along.
  constexpr uint64_t kColumnMask = (1u << kCellKeyColumnBits) - 1;
  // A key holds the column in its low bits and the row's id above them; the snapshot has one
  // column, so it keeps the id alone.
  for (const auto& [key, text] : m_changed)
    if (static_cast<int>(key & kColumnMask) == column)
      snapshot.m_changed.emplace(uint32_t(key >> kCellKeyColumnBits), text);
  return snapshot;
}

HistoryCell HistoryTable::ColumnSnapshot::CellOfId(uint32_t id, VisitDateFormatter& dates) const {
  assert(id < m_count);
  if (!m_changed.empty()) {
    const auto it = m_changed.find(id);
    if (it != m_changed.end()) return HistoryCell(it->second);
  }
  // The quotient picks the chunk and the remainder the place in it: with chunks of 1000 rows, id
  // 2345 would be row 345 of chunk 2.
  const StoredRow& stored =
      m_chunks[id / RowList::kChunkRows][static_cast<std::ptrdiff_t>(id % RowList::kChunkRows)];
  // The flags are taken only for the columns past the text ones, which alone need them.
  const uint8_t flags = m_flags.empty() ? 0 : m_flags[id];
  return RowCell(m_shape, stored, flags, m_column, m_bUtc, dates);
}

// Only a hint to the processor, with no effect on any result. An id past the end is allowed, so a
// caller may ask ahead of its loop without a check.
void HistoryTable::ColumnSnapshot::Prefetch(uint32_t id) const {
  if (id >= m_count || m_column >= m_shape.text_columns || m_column == m_shape.date_column) return;
  const StoredRow& stored =
      m_chunks[id / RowList::kChunkRows][static_cast<std::ptrdiff_t>(id % RowList::kChunkRows)];
  if (const char* text = SharedCellAt(stored.record, m_column)) __builtin_prefetch(text);
}

// Marks are indexed by id, while the picked ids follow the display order: with order 2, 0, 1 and
// marks on 0 and 2, the pick is 2, 0.
HistoryTable::ShownIds HistoryTable::ColumnSnapshot::PickShown(
    const std::vector<bool>& marks) const {
  ShownIds picked;
  // Marks of other rows than these: the table picks for itself.
  if (marks.size() != m_count) return picked;
  picked.m_seen = m_count;
  picked.m_orderVersion = m_orderVersion;
  for (size_t row = 0; row < m_count; ++row)
    if (marks[m_order.IdAt(row)]) picked.m_ids.push_back(m_order.IdAt(row));
  return picked;
}

// One view for each row in display order. Stored texts are viewed where they lie, so the snapshot
// must outlive the views; another call to Cells ends the views of made dates.
std::vector<std::string_view> HistoryTable::ColumnSnapshot::Cells() const {
  std::vector<std::string_view> cells(m_count, kEmpty);
  m_made.reset();
  if (m_column < 0 || m_column >= m_shape.ColumnCount()) return cells;
  constexpr size_t kLength = VisitDateFormatter::kVisitDateLength;
  VisitDateFormatter dates;
  for (size_t row = 0; row < m_count; ++row) {
    const HistoryCell cell = CellOfId(m_order.IdAt(row), dates);
    if (!cell.Made()) {
      cells[row] = cell;
      continue;
    }
    // Made once, with a slot for every row, and never grown, as growing it would move the dates
    // that earlier views point to.
    if (!m_made) m_made.reset(new char[m_count * kLength]);
    char* at = m_made.get() + row * kLength;
    std::copy(cell.View().begin(), cell.View().end(), at);
    cells[row] = std::string_view(at, cell.size());
  }
  return cells;
}

// Turns places in the snapshot into row ids: with ids 2, 0, 1 on display, the order 1, 2, 0
// becomes 0, 1, 2. Length and range are checked here; naming each row just once is up to the
// caller.
HistoryTable::RowOrder HistoryTable::ColumnSnapshot::Arrange(
    const std::vector<uint32_t>& order) const {
  RowOrder arranged;
  arranged.m_orderVersion = m_orderVersion;
  if (order.size() != m_count) {
    arranged.m_orderVersion = ~uint64_t{0};  // not an order of these rows: refused
    return arranged;
  }
  arranged.m_ids.resize(m_count);
  for (size_t i = 0; i < m_count; ++i) {
    const uint32_t row = order[i];
    if (row >= m_count) {
      arranged.m_orderVersion = ~uint64_t{0};
      return arranged;
    }
    arranged.m_ids[i] = m_order.IdAt(row);
  }
  return arranged;
}

// Refuses an order made before another sort or an emptying of the table, and then changes nothing.
// Appending rows does not make it stale.
bool HistoryTable::Reorder(RowOrder&& order) {
  if (order.m_orderVersion != m_orderVersion || order.m_ids.size() > m_rows.size()) return false;
  std::vector<uint32_t> ids = std::move(order.m_ids);
  // Rows appended since the snapshot keep their places behind the sorted ones.
  for (size_t row = ids.size(); row < m_rows.size(); ++row) ids.push_back(m_order.IdAt(row));
  SetOrder(std::move(ids));
  return true;
}

// Takes places in the current display order, each below the row count. A shorter order sorts only
// the front: 1, 0 applied to rows 0, 1, 2 gives 1, 0, 2.
void HistoryTable::Reorder(const std::vector<uint32_t>& order) {
  const size_t n = order.size();
  if (n > m_rows.size()) return;
  std::vector<uint32_t> ids(m_rows.size());
  for (size_t i = 0; i < n; ++i) ids[i] = m_order.IdAt(order[i]);
  for (size_t i = n; i < ids.size(); ++i) ids[i] = m_order.IdAt(i);
  SetOrder(std::move(ids));
}

// Puts a new list in place of the old one, so snapshots keep the order they hold. The ids appended
// since the last sort are already in the new list, hence the emptying. PickShown comes after,
// because it reads m_order.
void HistoryTable::SetOrder(std::vector<uint32_t> ids) {
  assert(ids.size() == m_rows.size());
  assert(std::all_of(ids.begin(), ids.end(), [&](uint32_t id) { return id < m_rows.size(); }));
  m_order.sorted = std::make_shared<const std::vector<uint32_t>>(std::move(ids));
  std::vector<uint32_t>().swap(m_order.appended);
  NextOrderVersion();
  PickShown();
  if (m_pObserver && GetItemCount() > 0) m_pObserver->OnRowsChanged(0, GetItemCount() - 1);
}

// Searches the shown rows one by one, so its cost grows with the table. A row hidden by the filter
// gives -1, as an unknown id does.
int HistoryTable::ShownRowOf(uint32_t id) const {
  if (id == kNoRowId) return -1;
  for (int row = 0, n = GetItemCount(); row < n; ++row)
    if (IdAt(row) == id) return row;
  return -1;
}

// Judges all the rows, those hidden by a filter included. Equal times count as in order, and a
// table with no rows or one is newest first.
bool HistoryTable::NewestFirst() const {
  // Rows in the order they came, each no later than the one before: known without a look.
  if (!m_order.sorted && m_nLaterAppends == 0) return true;
  for (size_t i = 1; i < m_rows.size(); ++i)
    if (m_rows[m_order.IdAt(i - 1)].time < m_rows[m_order.IdAt(i)].time) return false;
  return true;
}
