#include "history/history_table.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "core/bytes.h"

namespace {
constexpr std::string_view kEmpty("", 0);  // never a null pointer, even for memcpy
constexpr std::string_view kDefaultBackColor = "16777215";  // white as a COLORREF
constexpr std::string_view kDefaultTextColor = "0";         // black
}  // namespace

void HistoryRowSink::AddHistoryRows(HistoryRowBatch&& rows) {
  rows.ForEachRow([this](std::string_view url, std::string_view title, std::string_view visits,
                         std::string_view date) { AddHistoryRow(url, title, visits, date); });
}

void HistoryRowBatch::Reserve(size_t rows, size_t bytes) {
  m_sizes.reserve(rows * kHistoryTextColumns);
  if (bytes <= m_room) return;
  std::unique_ptr<char[]> text(new char[bytes]);
  if (m_used) std::memcpy(text.get(), m_text.get(), m_used);
  m_text = std::move(text);
  m_room = bytes;
}

void HistoryRowBatch::AddHistoryRow(std::string_view url, std::string_view title,
                                    std::string_view visits, std::string_view date) {
  if (url.empty()) return;
  const size_t bytes = url.size() + title.size() + visits.size() + date.size();
  if (m_room - m_used < bytes) Reserve(0, std::max(m_room * 2, m_used + bytes));
  for (const std::string_view cell : {url, title, visits, date}) {
    CopyBytes(m_text.get() + m_used, cell.data(), cell.size());
    m_used += cell.size();
    m_sizes.push_back(static_cast<uint32_t>(cell.size()));
  }
}

void HistoryRowBatcher::AddHistoryRow(std::string_view url, std::string_view title,
                                      std::string_view visits, std::string_view date) {
  const size_t bytes = url.size() + title.size() + visits.size() + date.size();
  if (m_rows.TextBytes() + bytes > kBytesPerBatch) Flush();
  if (m_rows.empty()) m_rows.Reserve(kRowsPerBatch, kBytesPerBatch);
  m_rows.AddHistoryRow(url, title, visits, date);
  if (m_rows.size() >= kRowsPerBatch) Flush();
}

void HistoryRowBatcher::AddHistoryRows(HistoryRowBatch&& rows) {
  Flush();
  if (!rows.empty()) m_handOn(std::move(rows));
}

void HistoryRowBatcher::Flush() {
  if (!m_rows.empty()) m_handOn(std::exchange(m_rows, HistoryRowBatch()));
}

// The rows' texts, in blocks that never move: a row's cells stay where they were written until
// the whole store goes, and a sort running away from the table keeps the store alive.
class HistoryTable::TextStore {
 public:
  // Keeps a batch's buffer as it is: its bytes stay put. A small one is copied instead, so
  // that the last rows of a load do not keep a buffer made for many more.
  const char* Adopt(std::unique_ptr<char[]> text, size_t size) {
    if (size < kAdoptFrom) {
      char* at = Reserve(size);
      if (size) std::memcpy(at, text.get(), size);
      return at;
    }
    m_adopted.push_back(std::move(text));
    return m_adopted.back().get();
  }

  // Room for `n` bytes that stays put.
  char* Reserve(size_t n) {
    if (static_cast<size_t>(m_end - m_pos) < n) {
      const size_t size = n > kBlockSize ? n : kBlockSize;
      m_blocks.emplace_back(new char[size]);
      m_pos = m_blocks.back().get();
      m_end = m_pos + size;
    }
    char* at = m_pos;
    m_pos += n;
    assert(m_pos <= m_end);
    return at;
  }

 private:
  // Large enough that a million rows take a hundred or so blocks, small enough that the last
  // block's unused end does not matter.
  static constexpr size_t kBlockSize = size_t(1) << 20;
  static constexpr size_t kAdoptFrom = 4096;
  std::vector<std::unique_ptr<char[]>> m_blocks;
  std::vector<std::unique_ptr<char[]>> m_adopted;
  char* m_pos = nullptr;
  char* m_end = nullptr;
};

HistoryTable::RowList::RowList(const RowList& other) { *this = other; }

HistoryTable::RowList& HistoryTable::RowList::operator=(const RowList& other) {
  if (this == &other) return *this;
  RowList copy;
  for (size_t id = 0; id < other.size(); ++id) copy.push_back(other[id]);
  return *this = std::move(copy);
}

void HistoryTable::RowList::push_back(const StoredRow& row) {
  // A snapshot on another thread reads rows through the chunks it shares: a chunk is made
  // once, full size, and rows are only ever written behind the last one read.
  [[maybe_unused]] const StoredRow* last = m_size ? &(*this)[m_size - 1] : nullptr;
  if (m_size == m_chunks.size() * kChunkRows)
    m_chunks.emplace_back(new StoredRow[kChunkRows]);
  assert(m_size < m_chunks.size() * kChunkRows);
  m_chunks.back()[m_size % kChunkRows] = row;
  ++m_size;
  assert(!last || last == &(*this)[m_size - 2]);
}

HistoryTable::HistoryTable() : m_store(std::make_shared<TextStore>()) {}
HistoryTable::~HistoryTable() = default;

void HistoryTable::AddHistoryRow(std::string_view url, std::string_view title,
                                 std::string_view visits, std::string_view date) {
  if (url.empty()) return;
  const uint32_t sizes[kHistoryTextColumns] = {
      static_cast<uint32_t>(url.size()), static_cast<uint32_t>(title.size()),
      static_cast<uint32_t>(visits.size()), static_cast<uint32_t>(date.size())};
  char* text = m_store->Reserve(url.size() + title.size() + visits.size() + date.size());
  char* p = text;
  for (const std::string_view cell : {url, title, visits, date}) {
    CopyBytes(p, cell.data(), cell.size());
    p += cell.size();
  }
  AppendStored(text, sizes);
  const int index = GetItemCount() - 1;
  if (m_pObserver) {
    if (m_bRowColors) m_pObserver->OnRowsChanged(index, index);
    m_pObserver->OnRowsAppended(index, 1);
  }
}

void HistoryTable::AppendRows(HistoryRowBatch&& batch) {
  if (batch.empty()) return;
  const int first = GetItemCount();
  const char* text = m_store->Adopt(std::move(batch.m_text), std::exchange(batch.m_used, 0));
  batch.m_room = 0;
  const uint32_t* sizes = batch.m_sizes.data();
  for (size_t i = 0; i < batch.size(); ++i, sizes += kHistoryTextColumns) {
    AppendStored(text, sizes);
    for (int c = 0; c < kHistoryTextColumns; ++c) text += sizes[c];
  }
  if (m_pObserver) m_pObserver->OnRowsAppended(first, GetItemCount() - first);
}

void HistoryTable::AppendStored(const char* text, const uint32_t* sizes) {
  StoredRow row;
  row.text = text;
  std::memcpy(row.size, sizes, sizeof row.size);
  const uint32_t id = static_cast<uint32_t>(m_rows.size());
  m_rows.push_back(row);
  m_flags.push_back(m_bRowColors ? kDefaultColors : 0);
  if (m_order.sorted) m_order.appended.push_back(id);
}

std::string_view HistoryTable::CellOf(uint32_t id, int column) const {
  assert(id < m_rows.size() && m_flags.size() == m_rows.size());
  assert(column >= 0 && column < kHistoryColumnCount);
  const uint8_t flags = m_flags[id];
  if (flags & kChangedCells) {
    const auto it = m_changed.find(CellKey(id, column));
    if (it != m_changed.end()) return it->second;
  }
  if (column < kHistoryTextColumns) {
    const StoredRow& row = m_rows[id];
    const char* text = row.text;
    for (int c = 0; c < column; ++c) text += row.size[c];
    return std::string_view(text, row.size[column]);
  }
  if (flags & kDefaultColors) {
    if (column == COL_BACK_COLOR) return kDefaultBackColor;
    if (column == COL_TEXT_COLOR) return kDefaultTextColor;
  }
  return kEmpty;
}

void HistoryTable::SetDefaultRowColors(int row) {
  if (!m_bRowColors || !InRange(row, 0)) return;
  const uint32_t id = IdAt(row);
  m_flags[id] |= kDefaultColors;
  if (m_flags[id] & kChangedCells) {
    m_changed.erase(CellKey(id, COL_TEXT_COLOR));
    m_changed.erase(CellKey(id, COL_BACK_COLOR));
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

void HistoryTable::DeleteAllItems() {
  // Whatever a sort elsewhere still reads keeps the old store; the table starts a new one.
  m_store = std::make_shared<TextStore>();
  m_rows = RowList();
  NextOrderVersion();
  std::vector<uint8_t>().swap(m_flags);
  m_order = DisplayOrder();
  std::unordered_map<uint64_t, std::string>().swap(m_changed);
  m_nSelected = -1;
  if (m_pObserver) m_pObserver->OnAllRowsDeleted();
}

HistoryTable::ColumnSnapshot HistoryTable::SnapshotColumn(int column) const {
  ColumnSnapshot snapshot;
  snapshot.m_store = m_store;
  snapshot.m_chunks = m_rows.Share();
  snapshot.m_count = m_rows.size();
  snapshot.m_order = m_order;
  snapshot.m_column = column;
  snapshot.m_orderVersion = m_orderVersion;
  if (column >= kHistoryTextColumns) snapshot.m_flags = m_flags;
  // Changed cells live in the table's map, which changes meanwhile: copies of them go along.
  constexpr uint64_t kColumnMask = (1u << kCellKeyColumnBits) - 1;
  for (const auto& [key, text] : m_changed)
    if (static_cast<int>(key & kColumnMask) == column)
      snapshot.m_changed.emplace(uint32_t(key >> kCellKeyColumnBits), text);
  return snapshot;
}

std::vector<std::string_view> HistoryTable::ColumnSnapshot::Cells() const {
  std::vector<std::string_view> cells(m_count, kEmpty);
  if (m_column < 0 || m_column >= kHistoryColumnCount) return cells;
  for (size_t row = 0; row < m_count; ++row) {
    const uint32_t id = m_order.IdAt(row);
    assert(id < m_count);
    if (!m_changed.empty()) {
      const auto it = m_changed.find(id);
      if (it != m_changed.end()) {
        cells[row] = it->second;
        continue;
      }
    }
    if (m_column < kHistoryTextColumns) {
      const StoredRow& stored = m_chunks[id / RowList::kChunkRows][id % RowList::kChunkRows];
      const char* text = stored.text;
      for (int c = 0; c < m_column; ++c) text += stored.size[c];
      cells[row] = std::string_view(text, stored.size[m_column]);
    } else if (m_flags[id] & kDefaultColors) {
      cells[row] = m_column == COL_BACK_COLOR ? kDefaultBackColor : kDefaultTextColor;
    }
  }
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
  for (size_t row = ids.size(); row < m_rows.size(); ++row) ids.push_back(IdAt(static_cast<int>(row)));
  SetOrder(std::move(ids));
  return true;
}

void HistoryTable::Reorder(const std::vector<uint32_t>& order) {
  const size_t n = order.size();
  if (n > m_rows.size()) return;
  std::vector<uint32_t> ids(m_rows.size());
  for (size_t i = 0; i < n; ++i) ids[i] = IdAt(static_cast<int>(order[i]));
  for (size_t i = n; i < ids.size(); ++i) ids[i] = IdAt(static_cast<int>(i));
  SetOrder(std::move(ids));
}

void HistoryTable::SetOrder(std::vector<uint32_t> ids) {
  int selected = -1;
  if (m_nSelected >= 0) {
    const uint32_t id = IdAt(m_nSelected);
    for (size_t i = 0; i < ids.size(); ++i)
      if (ids[i] == id) selected = static_cast<int>(i);
  }
  assert(ids.size() == m_rows.size());
  assert(std::all_of(ids.begin(), ids.end(), [&](uint32_t id) { return id < m_rows.size(); }));
  m_order.sorted = std::make_shared<const std::vector<uint32_t>>(std::move(ids));
  std::vector<uint32_t>().swap(m_order.appended);
  NextOrderVersion();
  m_nSelected = selected;
  if (m_pObserver && !m_rows.empty()) m_pObserver->OnRowsChanged(0, GetItemCount() - 1);
}
