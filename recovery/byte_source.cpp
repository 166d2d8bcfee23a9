#include "recovery/byte_source.h"

#include <cstring>

bool MemoryBytes::Read(uint64_t offset, void* out, size_t n) const {
  if (offset > m_size || n > m_size - offset) return false;
  if (n) std::memcpy(out, m_data + offset, n);
  return true;
}

std::unique_ptr<FileBytes> FileBytes::Open(const std::string& path, std::string& error,
                                           bool* missing) {
  uint64_t size = 0;
  bool absent = false;
  const intptr_t file = OpenReadOnly(path, size, error, absent);
  if (missing) *missing = absent;
  if (file == -1) return nullptr;
  return std::unique_ptr<FileBytes>(new FileBytes(file, size));
}

FileBytes::FileBytes(intptr_t file, uint64_t size)
    : m_file(file), m_size(size), m_cache(new uint8_t[kBlockSize * kBlocks]) {
  for (uint64_t& tag : m_tags) tag = 0;
}

FileBytes::~FileBytes() { Close(m_file); }

// One slot a block, chosen by the block's number: reads walk mostly forward, and a b-tree's
// pages sit mostly in the order they are visited.
const uint8_t* FileBytes::Block(uint64_t index) const {
  const size_t slot = static_cast<size_t>(index % kBlocks);
  uint8_t* data = m_cache.get() + slot * kBlockSize;
  if (m_tags[slot] == index + 1) return data;
  const uint64_t start = index * kBlockSize;
  const size_t n = static_cast<size_t>(m_size - start < kBlockSize ? m_size - start : kBlockSize);
  m_tags[slot] = 0;
  if (!ReadAt(m_file, start, data, n)) return nullptr;
  m_tags[slot] = index + 1;
  return data;
}

bool FileBytes::Read(uint64_t offset, void* out, size_t n) const {
  if (offset > m_size || n > m_size - offset) return false;
  uint8_t* to = static_cast<uint8_t*>(out);
  while (n) {
    const uint64_t index = offset / kBlockSize;
    const size_t within = static_cast<size_t>(offset % kBlockSize);
    const size_t take = n < kBlockSize - within ? n : kBlockSize - within;
    const uint8_t* block = Block(index);
    if (!block) return false;
    std::memcpy(to, block + within, take);
    to += take;
    offset += take;
    n -= take;
  }
  return true;
}
