// Where a table's rows lie: their texts in blocks that never move, and the rows themselves in
// chunks that never move, so that a snapshot read on another thread stays valid while rows are
// appended behind it.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

// A moment, in microseconds since 1970-01-01 00:00:00 UTC.
using VisitTime = int64_t;
inline constexpr VisitTime kNoVisitTime = INT64_MIN;

// The most cells a row keeps (the visits' shape has the most).
inline constexpr int kMaxStoredCells = 14;

// The rows' texts, in blocks that never move: a row's cells stay where they were written until
// the whole store goes, and a sort running away from the table keeps the store alive.
class TextStore {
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

// A row: where its record of cells lies in the store (see row_record.h), and its moment.
struct StoredRow {
  const char* record;
  VisitTime time;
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
    return m_chunks[id / kChunkRows][static_cast<std::ptrdiff_t>(id % kChunkRows)];
  }
  void push_back(const StoredRow& row);
  std::vector<std::shared_ptr<const StoredRow[]>> Share() const {
    return {m_chunks.begin(), m_chunks.end()};
  }

 private:
  std::vector<std::shared_ptr<StoredRow[]>> m_chunks;
  size_t m_size = 0;
};
