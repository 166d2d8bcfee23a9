#include "recovery/byte_source.h"

#include <algorithm>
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

FileBytes::FileBytes(intptr_t file, uint64_t size) : m_file(file), m_size(size) {}

FileBytes::~FileBytes() {
  for (Window& w : m_windows) Drop(w);
  Close(m_file);
}

// Windows are read, not mapped: on the machines measured a mapped file cost more in page
// faults than reading costs in copies (bench/README.md), and on Windows a mapped view would keep
// another program (the browser whose file it is) from truncating the file while it is carved.
bool FileBytes::Load(uint64_t index, Window& w) const {
  const uint64_t start = index * WindowSize();
  if (start >= m_size) return false;
  const size_t size = static_cast<size_t>(std::min<uint64_t>(WindowSize(), m_size - start));
  uint8_t* buffer = new uint8_t[size];
  w.data = buffer;
  w.size = size;
  for (size_t done = 0; done < size;) {
    const int64_t got = ReadAt(m_file, start + done, buffer + done, size - done);
    // A file that shrank while it was read ends early: that read fails, as past its end.
    if (got <= 0) return false;
    done += static_cast<size_t>(got);
  }
  return true;
}

void FileBytes::Drop(Window& w) const {
  delete[] w.data;
  w = Window();
}

// One slot a window, chosen by the window's number: reads walk mostly forward, and a b-tree's
// pages sit mostly in the order they are visited.
const FileBytes::Window* FileBytes::Get(uint64_t index) const {
  Window& w = m_windows[index % kWindows];
  if (w.index == index) return &w;
  Drop(w);
  if (!Load(index, w)) {
    Drop(w);
    return nullptr;
  }
  w.index = index;
  return &w;
}

bool FileBytes::Read(uint64_t offset, void* out, size_t n) const {
  if (offset > m_size || n > m_size - offset) return false;
  const size_t window = WindowSize();
  uint8_t* to = static_cast<uint8_t*>(out);
  while (n) {
    const Window* w = Get(offset / window);
    const size_t within = static_cast<size_t>(offset % window);
    if (!w || within >= w->size) return false;
    const size_t take = std::min(n, w->size - within);
    std::memcpy(to, w->data + within, take);
    to += take;
    offset += take;
    n -= take;
  }
  return true;
}
