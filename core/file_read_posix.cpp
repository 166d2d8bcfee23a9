#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "core/file_read.h"

namespace {

constexpr size_t kChunkSize = 1 << 20;

int OpenForReading(const std::string& path) {
  // Non-blocking, so that a pipe found under a history's name cannot stall the open; the file's
  // last-access time is left alone where the system lets its owner ask for that.
  constexpr int kFlags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
#ifdef O_NOATIME
  const int fd = open(path.c_str(), kFlags | O_NOATIME);
  if (fd >= 0 || errno != EPERM) return fd;
#endif
  return open(path.c_str(), kFlags);
}

}  // namespace

bool ReadFileChunks(const std::string& path, const FileChunkHandler& handle_chunk,
                    std::string& error) {
  const int fd = OpenForReading(path);
  if (fd < 0) {
    error = std::strerror(errno);
    return false;
  }
  struct stat st;
  bool ok = fstat(fd, &st) == 0;
  if (!ok) {
    error = std::strerror(errno);
  } else if (!S_ISREG(st.st_mode)) {
    error = "not a regular file";
    ok = false;
  }
  const std::unique_ptr<uint8_t[]> buffer(ok ? new uint8_t[kChunkSize] : nullptr);
  while (ok) {
    const ssize_t got = read(fd, buffer.get(), kChunkSize);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      error = std::strerror(errno);
      ok = false;
    }
    if (got <= 0 || !handle_chunk(buffer.get(), static_cast<size_t>(got))) break;
  }
  close(fd);
  return ok;
}
