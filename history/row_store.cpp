#include "history/row_store.h"

RowList::RowList(const RowList& other) { *this = other; }

RowList& RowList::operator=(const RowList& other) {
  if (this == &other) return *this;
  RowList copy;
  for (size_t id = 0; id < other.size(); ++id) copy.push_back(other[id]);
  return *this = std::move(copy);
}

void RowList::push_back(const StoredRow& row) {
  // A snapshot on another thread reads rows through the chunks it shares: a chunk is made
  // once, full size, and rows are only ever written behind the last one read.
  [[maybe_unused]] const StoredRow* last = m_size ? &(*this)[m_size - 1] : nullptr;
  if (m_size == m_chunks.size() * kChunkRows) m_chunks.emplace_back(new StoredRow[kChunkRows]);
  assert(m_size < m_chunks.size() * kChunkRows);
  m_chunks.back()[static_cast<std::ptrdiff_t>(m_size % kChunkRows)] = row;
  ++m_size;
  assert(!last || last == &(*this)[m_size - 2]);
}
