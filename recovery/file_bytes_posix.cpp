/*
 * Opens a regular file or block device for reading only and reads it at offsets the caller gives;
 * the descriptor travels as an intptr_t until Close.
 */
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
    // st_size does not give a block device's capacity, so the end position does. Moving the offset
    // is harmless, as pread takes its own.
    if (S_ISBLK(st.st_mode)) {
      const off_t end = lseek(fd, 0, SEEK_END);
      size = end > 0 ? static_cast<uint64_t>(end) : 0;
    }
    return fd;
  }
  close(fd);
  return -1;
}

int64_t FileBytes::ReadAt(intptr_t file, uint64_t offset, uint8_t* out, size_t n) {
  for (;;) {
    const ssize_t got = pread(static_cast<int>(file), out, n, static_cast<off_t>(offset));
    // Only a read interrupted by a signal is repeated; 0 means the end.
    if (got >= 0 || errno != EINTR) return got;
  }
}

void FileBytes::Close(intptr_t file) { close(static_cast<int>(file)); }
