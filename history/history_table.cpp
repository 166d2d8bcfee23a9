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
constexpr std::string_view kRecoveredTextColor = "1723546";   // RGB(154, 76, 26)
}  // namespace

std::string MarkCell(std::string_view words) { return XmlCellValue(words); }

void HistoryRowSink::AddHistoryRows(HistoryRowBatch&& rows) {
  const TableShape& shape = rows.Shape();
  const char* text = rows.m_text.get();
  const size_t stride = static_cast<size_t>(shape.StoredCells());
  for (size_t row = 0, at = 0; row < rows.size(); ++row, at += stride) {
    std::string_view cells[kMaxStoredCells];
    for (size_t c = 0; c < stride; ++c) {
      cells[c] = std::string_view(text, rows.m_sizes[at + c]);
      text += rows.m_sizes[at + c];
    }
    const std::string_view utc = shape.date_column >= 0 ? cells[shape.text_columns] : kEmpty;
    SetRowSource(DecodeXmlReferences(cells[shape.SourceCell()]));
    SetRowRecoveredFrom(DecodeXmlReferences(cells[shape.RecoveredCell()]));
    if (shape == kVisitsShape) AddVisitRow(cells, utc, rows.m_times[row]);
    else AddDatedRow(cells[0], cells[1], cells[2], cells[3], utc, rows.m_times[row]);
  }
  SetRowSource(kEmpty);
  SetRowRecoveredFrom(kEmpty);
}

void HistoryRowBatch::Reserve(size_t rows, size_t bytes) {
  m_sizes.reserve(rows * static_cast<size_t>(m_shape.StoredCells()));
  m_times.reserve(rows);
  if (bytes <= m_room) return;
  std::unique_ptr<char[]> text(new char[bytes]);
  if (m_used) std::memcpy(text.get(), m_text.get(), m_used);
  m_text = std::move(text);
  m_room = bytes;
}

void HistoryRowBatch::AddRow(const std::string_view* cells, VisitTime time, std::string_view source,
                             std::string_view recovered_from) {
  if (cells[0].empty()) return;
  const int given = m_shape.GivenCells();
  size_t bytes = source.size() + recovered_from.size();
  for (int c = 0; c < given; ++c) bytes += cells[c].size();
  if (m_room - m_used < bytes) Reserve(0, std::max(m_room * 2, m_used + bytes));
  auto store = [this](std::string_view cell) {
    CopyBytes(m_text.get() + m_used, cell.data(), cell.size());
    m_used += cell.size();
    m_sizes.push_back(static_cast<uint32_t>(cell.size()));
  };
  for (int c = 0; c < given; ++c) store(cells[c]);
  store(source);
  store(recovered_from);
  m_times.push_back(time);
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

void HistoryRowBatcher::Room(HistoryRowBatch& batch, size_t bytes) {
  if (batch.TextBytes() + bytes > kBytesPerBatch) HandOn(batch);
  if (batch.empty()) batch.Reserve(kRowsPerBatch, kBytesPerBatch);
}

void HistoryRowBatcher::HandOn(HistoryRowBatch& batch) {
  if (!batch.empty()) m_handOn(std::exchange(batch, HistoryRowBatch(batch.Shape())));
}

void HistoryRowBatcher::AddHistoryRow(std::string_view url, std::string_view title,
                                      std::string_view visits, std::string_view date) {
  AddDatedRow(url, title, visits, date, kEmpty, kNoVisitTime);
}

void HistoryRowBatcher::AddDatedRow(std::string_view url, std::string_view title,
                                    std::string_view visits, std::string_view date,
                                    std::string_view utc_date, VisitTime time) {
  Room(m_sites, url.size() + title.size() + visits.size() + date.size() + utc_date.size() +
                    m_source.size() + m_recovered.size());
  const std::string_view cells[] = {url, title, visits, date, utc_date};
  m_sites.AddRow(cells, time, m_source, m_recovered);
  if (m_sites.size() >= kRowsPerBatch) HandOn(m_sites);
}

void HistoryRowBatcher::AddVisitRow(const std::string_view* cells, std::string_view utc_date,
                                    VisitTime time) {
  std::string_view stored[kMaxStoredCells];
  size_t bytes = utc_date.size() + m_source.size() + m_recovered.size();
  for (int c = 0; c < kVisitTextColumns; ++c) bytes += (stored[c] = cells[c]).size();
  stored[kVisitTextColumns] = utc_date;
  Room(m_visits, bytes);
  m_visits.AddRow(stored, time, m_source, m_recovered);
  if (m_visits.size() >= kRowsPerBatch) HandOn(m_visits);
}

void HistoryRowBatcher::AddHistoryRows(HistoryRowBatch&& rows) {
  Flush();
  if (!rows.empty()) m_handOn(std::move(rows));
}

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

void HistoryTable::AddDatedRow(std::string_view url, std::string_view title,
                               std::string_view visits, std::string_view date,
                               std::string_view utc_date, VisitTime time) {
  if (url.empty() || !(m_shape == kWebsitesShape)) return;
  const std::string_view cells[] = {url, title, visits, date, utc_date, m_source, m_recovered};
  static_assert(std::size(cells) == kWebsitesShape.StoredCells(), "a site's stored cells");
  uint32_t sizes[kMaxStoredCells];
  size_t bytes = 0;
  for (int c = 0; c < 7; ++c) bytes += (sizes[c] = static_cast<uint32_t>(cells[c].size()));
  char* text = m_store->Reserve(bytes);
  char* p = text;
  for (const std::string_view cell : cells) {
    CopyBytes(p, cell.data(), cell.size());
    p += cell.size();
  }
  const int shown = GetItemCount();
  AppendStored(text, sizes, time);
  if (m_pObserver && GetItemCount() > shown) {
    if (m_bRowColors) m_pObserver->OnRowsChanged(shown, shown);
    m_pObserver->OnRowsAppended(shown, 1);
  }
}

void HistoryTable::AppendRows(HistoryRowBatch&& batch) {
  if (batch.empty() || !(batch.Shape() == m_shape)) return;
  const int first = GetItemCount();
  const char* text = m_store->Adopt(std::move(batch.m_text), std::exchange(batch.m_used, 0));
  batch.m_room = 0;
  const int stored = m_shape.StoredCells();
  const uint32_t* sizes = batch.m_sizes.data();
  for (size_t i = 0; i < batch.size(); ++i, sizes += stored) {
    AppendStored(text, sizes, batch.m_times[i]);
    for (int c = 0; c < stored; ++c) text += sizes[c];
  }
  if (m_pObserver && GetItemCount() > first)
    m_pObserver->OnRowsAppended(first, GetItemCount() - first);
}

void HistoryTable::AppendStored(const char* text, const uint32_t* sizes, VisitTime time) {
  StoredRow row;
  row.text = text;
  row.time = time;
  const int stored = m_shape.StoredCells();
  for (int c = 0; c < stored; ++c)
    row.size[c] = static_cast<uint16_t>(std::min<uint32_t>(sizes[c], 0xFFFF));
  const uint32_t id = static_cast<uint32_t>(m_rows.size());
  if (row.size[m_shape.SourceCell()]) ++m_nWithSource;
  if (row.size[m_shape.RecoveredCell()]) ++m_nRecovered;
  m_rows.push_back(row);
  m_flags.push_back(m_bRowColors ? kDefaultColors : 0);
  if (m_order.sorted) m_order.appended.push_back(id);
  if (m_pShown && m_filterTest && m_filterTest(Row(this, id))) m_pShown->push_back(id);
}

std::string_view HistoryTable::DefaultColor(const TableShape& shape, const StoredRow& row,
                                            int column) {
  const bool recovered = row.size[shape.RecoveredCell()] != 0;
  if (column == shape.BackColorColumn()) return recovered ? kRecoveredBackColor : kDefaultBackColor;
  if (column == shape.TextColorColumn()) return recovered ? kRecoveredTextColor : kDefaultTextColor;
  return kEmpty;
}

std::string_view HistoryTable::StoredCell(const StoredRow& row, int cell) {
  const char* text = row.text;
  for (int c = 0; c < cell; ++c) text += row.size[c];
  return std::string_view(text, row.size[cell]);
}

std::string_view HistoryTable::CellOf(uint32_t id, int column) const {
  assert(id < m_rows.size() && m_flags.size() == m_rows.size());
  assert(column >= 0 && column < ColumnCount());
  const uint8_t flags = m_flags[id];
  if (flags & kChangedCells) {
    const auto it = m_changed.find(CellKey(id, column));
    if (it != m_changed.end()) return it->second;
  }
  if (column < m_shape.text_columns) {
    const StoredRow& row = m_rows[id];
    // A row appended without its UTC date shows the local one.
    if (m_bUtc && column == m_shape.date_column && row.size[m_shape.text_columns] != 0)
      return StoredCell(row, m_shape.text_columns);
    return StoredCell(row, column);
  }
  if (column == m_shape.SourceColumn()) return StoredCell(m_rows[id], m_shape.SourceCell());
  if (column == m_shape.RecoveredColumn()) return StoredCell(m_rows[id], m_shape.RecoveredCell());
  if (flags & kDefaultColors) return DefaultColor(m_shape, m_rows[id], column);
  return kEmpty;
}

void HistoryTable::SetDefaultRowColors(int row) {
  if (!m_bRowColors || !InRange(row, 0)) return;
  const uint32_t id = IdAt(row);
  m_flags[id] |= kDefaultColors;
  if (m_flags[id] & kChangedCells) {
    m_changed.erase(CellKey(id, m_shape.TextColorColumn()));
    m_changed.erase(CellKey(id, m_shape.BackColorColumn()));
  }
  if (m_pObserver) m_pObserver->OnRowsChanged(row, row);
}

int HistoryTable::GetItemText(int row, int column, char* buffer, int size) const {
  if (!buffer || size <= 0) return 0;
  const std::string_view text = CellText(row, column);
  const size_t n = std::min(text.size(), static_cast<size_t>(size - 1));
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
  return static_cast<int>(n);
}

bool HistoryTable::SetItemText(int row, int column, std::string text) {
  if (!InRange(row, column)) return false;
  const uint32_t id = IdAt(row);
  m_changed[CellKey(id, column)] = std::move(text);
  m_flags[id] |= kChangedCells;
  if (m_pObserver) m_pObserver->OnRowsChanged(row, row);
  return true;
}

HistoryTable::Released HistoryTable::DeleteAllItems() {
  Released old;
  // Whatever a sort elsewhere still reads keeps the old store; the table starts a new one.
  old.m_store = std::exchange(m_store, std::make_shared<TextStore>());
  old.m_rows = std::exchange(m_rows, RowList());
  m_nWithSource = m_nRecovered = 0;
  NextOrderVersion();
  ++m_generation;
  // A filter stays, for the rows to come: they are tested as they are appended.
  if (m_pShown) {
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

void HistoryTable::SetFilter(std::shared_ptr<const std::vector<bool>> shown, RowTest test,
                             ShownIds&& picked) {
  m_pFilterMarks = std::move(shown);
  m_filterTest = m_pFilterMarks ? std::move(test) : RowTest();
  if (m_pFilterMarks && picked.m_orderVersion == m_orderVersion && picked.m_seen <= m_rows.size()) {
    // The order is the one the snapshot saw: the rows appended since stand behind its rows.
    auto ids = std::make_shared<std::vector<uint32_t>>(std::move(picked.m_ids));
    for (size_t row = picked.m_seen; row < m_rows.size(); ++row)
      if (FilterPasses(m_order.IdAt(row))) ids->push_back(m_order.IdAt(row));
    m_pShown = std::move(ids);
  } else {
    PickShown();
  }
  if (m_pObserver) m_pObserver->OnRowsReplaced();
}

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

HistoryTable::ColumnSnapshot HistoryTable::SnapshotColumn(int column) const {
  ColumnSnapshot snapshot;
  snapshot.m_store = m_store;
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
  for (const auto& [key, text] : m_changed)
    if (static_cast<int>(key & kColumnMask) == column)
      snapshot.m_changed.emplace(uint32_t(key >> kCellKeyColumnBits), text);
  return snapshot;
}

std::string_view HistoryTable::ColumnSnapshot::CellOfId(uint32_t id) const {
  assert(id < m_count);
  if (!m_changed.empty()) {
    const auto it = m_changed.find(id);
    if (it != m_changed.end()) return it->second;
  }
  if (m_column < m_shape.text_columns) {
    const StoredRow& stored =
        m_chunks[id / RowList::kChunkRows][static_cast<std::ptrdiff_t>(id % RowList::kChunkRows)];
    if (m_bUtc && m_column == m_shape.date_column && stored.size[m_shape.text_columns] != 0)
      return StoredCell(stored, m_shape.text_columns);
    return StoredCell(stored, m_column);
  }
  const StoredRow& stored =
      m_chunks[id / RowList::kChunkRows][static_cast<std::ptrdiff_t>(id % RowList::kChunkRows)];
  if (m_column == m_shape.SourceColumn()) return StoredCell(stored, m_shape.SourceCell());
  if (m_column == m_shape.RecoveredColumn()) return StoredCell(stored, m_shape.RecoveredCell());
  if (m_flags[id] & kDefaultColors) return DefaultColor(m_shape, stored, m_column);
  return kEmpty;
}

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

std::vector<std::string_view> HistoryTable::ColumnSnapshot::Cells() const {
  std::vector<std::string_view> cells(m_count, kEmpty);
  if (m_column < 0 || m_column >= m_shape.ColumnCount()) return cells;
  for (size_t row = 0; row < m_count; ++row) cells[row] = CellOfId(m_order.IdAt(row));
  return cells;
}

std::vector<std::string_view> HistoryTable::ColumnSnapshot::CellsById() const {
  std::vector<std::string_view> cells(m_count, kEmpty);
  if (m_column < 0 || m_column >= m_shape.ColumnCount()) return cells;
  for (size_t id = 0; id < m_count; ++id) cells[id] = CellOfId(static_cast<uint32_t>(id));
  return cells;
}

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

bool HistoryTable::Reorder(RowOrder&& order) {
  if (order.m_orderVersion != m_orderVersion || order.m_ids.size() > m_rows.size()) return false;
  std::vector<uint32_t> ids = std::move(order.m_ids);
  // Rows appended since the snapshot keep their places behind the sorted ones.
  for (size_t row = ids.size(); row < m_rows.size(); ++row) ids.push_back(m_order.IdAt(row));
  SetOrder(std::move(ids));
  return true;
}

void HistoryTable::Reorder(const std::vector<uint32_t>& order) {
  const size_t n = order.size();
  if (n > m_rows.size()) return;
  std::vector<uint32_t> ids(m_rows.size());
  for (size_t i = 0; i < n; ++i) ids[i] = m_order.IdAt(order[i]);
  for (size_t i = n; i < ids.size(); ++i) ids[i] = m_order.IdAt(i);
  SetOrder(std::move(ids));
}

void HistoryTable::SetOrder(std::vector<uint32_t> ids) {
  assert(ids.size() == m_rows.size());
  assert(std::all_of(ids.begin(), ids.end(), [&](uint32_t id) { return id < m_rows.size(); }));
  m_order.sorted = std::make_shared<const std::vector<uint32_t>>(std::move(ids));
  std::vector<uint32_t>().swap(m_order.appended);
  NextOrderVersion();
  PickShown();
  if (m_pObserver && GetItemCount() > 0) m_pObserver->OnRowsChanged(0, GetItemCount() - 1);
}

int HistoryTable::ShownRowOf(uint32_t id) const {
  if (id == kNoRowId) return -1;
  for (int row = 0, n = GetItemCount(); row < n; ++row)
    if (IdAt(row) == id) return row;
  return -1;
}

bool HistoryTable::NewestFirst() const {
  for (size_t i = 1; i < m_rows.size(); ++i)
    if (m_rows[m_order.IdAt(i - 1)].time < m_rows[m_order.IdAt(i)].time) return false;
  return true;
}
