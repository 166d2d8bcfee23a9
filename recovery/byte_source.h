// Bytes that the recovery reads a database, its write-ahead log and its rollback journal from:
// bytes already in memory (a mapped file, a fuzzer's input) or a file opened for reading only.
// The reader asks for a page at a time, so a large file is never held whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual uint64_t Size() const = 0;
  // Copies n bytes from `offset`; false when any of them lies past the end or cannot be read.
  virtual bool Read(uint64_t offset, void* out, size_t n) const = 0;
};

// Bytes someone else holds for as long as this is used.
class MemoryBytes final : public ByteSource {
 public:
  MemoryBytes(const void* data, size_t size)
      : m_data(static_cast<const uint8_t*>(data)), m_size(size) {}
  uint64_t Size() const override { return m_size; }
  bool Read(uint64_t offset, void* out, size_t n) const override;

 private:
  const uint8_t* m_data;
  size_t m_size;
};

// A file opened for reading only, shared with any writer and never locked, read a window at a
// time: a walk over pages costs few system calls whatever the file's size, and never more of
// the file is held than the few windows kept.
class FileBytes final : public ByteSource {
 public:
  // Empty, with the system's reason in `error`, when the file cannot be opened or is a folder;
  // `missing` then tells whether it is not there at all.
  static std::unique_ptr<FileBytes> Open(const std::string& path, std::string& error,
                                         bool* missing = nullptr);
  ~FileBytes() override;
  FileBytes(const FileBytes&) = delete;
  FileBytes& operator=(const FileBytes&) = delete;

  uint64_t Size() const override { return m_size; }
  bool Read(uint64_t offset, void* out, size_t n) const override;

 private:
  static constexpr size_t kWindows = 8;

  struct Window {
    uint64_t index = UINT64_MAX;    // which window of the file, UINT64_MAX for none
    const uint8_t* data = nullptr;  // a buffer of its own
    size_t size = 0;
  };

  FileBytes(intptr_t file, uint64_t size);
  // The platform's halves (file_bytes_posix.cpp, file_bytes_win.cpp).
  static intptr_t OpenReadOnly(const std::string& path, uint64_t& size, std::string& error,
                               bool& missing);
  static void Close(intptr_t file);
  // Up to `n` bytes at `offset`: how many were read, 0 past the end, -1 on failure.
  static int64_t ReadAt(intptr_t file, uint64_t offset, uint8_t* out, size_t n);
  static size_t WindowSize() { return size_t{256} << 10; }
  // Reads window `index` into `w`.
  bool Load(uint64_t index, Window& w) const;
  void Drop(Window& w) const;

  const Window* Get(uint64_t index) const;

  intptr_t m_file;
  uint64_t m_size;
  mutable Window m_windows[kWindows];
};
