#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

bool FileBytes::ReadAt(intptr_t file, uint64_t offset, void* out, size_t n) {
  uint8_t* to = static_cast<uint8_t*>(out);
  while (n) {
    const ssize_t got = pread(static_cast<int>(file), to, n, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    // A file that shrank while it was read ends early: that read fails, as past its end.
    if (got <= 0) return false;
    to += got;
    offset += static_cast<uint64_t>(got);
    n -= static_cast<size_t>(got);
  }
  return true;
}

void FileBytes::Close(intptr_t file) { close(static_cast<int>(file)); }
