#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "recovery/byte_source.h"

intptr_t FileBytes::OpenReadOnly(const std::string& path, uint64_t& size, std::string& error,
                                 bool& missing) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    missing = errno == ENOENT;
    error = std::strerror(errno);
    return -1;
  }
  struct stat st;
  if (fstat(fd, &st) != 0) {
    error = std::strerror(errno);
  } else if (S_ISDIR(st.st_mode)) {
    error = "is a folder, not a file";
  } else if (!S_ISREG(st.st_mode) && !S_ISBLK(st.st_mode)) {
    error = "is not a file that can be read at any place";
  } else {
    size = static_cast<uint64_t>(st.st_size);
    if (S_ISBLK(st.st_mode)) {
      const off_t end = lseek(fd, 0, SEEK_END);
      size = end > 0 ? static_cast<uint64_t>(end) : 0;
    }
    return fd;
  }
  close(fd);
  return -1;
}

size_t FileBytes::WindowSize() { return size_t{256} << 10; }

// Windows are read (pread), not mapped: on the machines measured a mapped file cost more in
// page faults than reading costs in copies (bench/README.md).
bool FileBytes::Load(uint64_t index, Window& w) const {
  const uint64_t start = index * WindowSize();
  if (start >= m_size) return false;
  const size_t size = static_cast<size_t>(std::min<uint64_t>(WindowSize(), m_size - start));
  uint8_t* buffer = new uint8_t[size];
  w.data = buffer;
  w.size = size;
  uint64_t offset = start;
  for (size_t done = 0; done < size;) {
    const ssize_t got =
        pread(static_cast<int>(m_file), buffer + done, size - done, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    // A file that shrank while it was read ends early: that read fails, as past its end.
    if (got <= 0) return false;
    done += static_cast<size_t>(got);
    offset += static_cast<uint64_t>(got);
  }
  return true;
}

void FileBytes::Drop(Window& w) const {
  delete[] w.data;
  w = Window();
}

void FileBytes::Close(intptr_t file) { close(static_cast<int>(file)); }
