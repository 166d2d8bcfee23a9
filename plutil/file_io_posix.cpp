/*
 * Implements the input reader and the output file's primitives over POSIX descriptors. Output goes
 * from mkstemp through a write loop to close and rename, with the shared Commit and Discard
 * deciding when the last two run. Failures are reported as the text of errno.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "plutil/file_io.h"

bool ReadPlistInput(const std::string& path, std::unique_ptr<uint8_t[]>& data, size_t& size,
                    std::string& error) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = std::strerror(errno);
    return false;
  }
  struct stat st;
  // A folder can be opened for reading and would only fail at the first read, so it is caught here
  // with a clearer reason.
  bool ok = fstat(fd, &st) == 0;
  if (!ok) {
    error = std::strerror(errno);
  } else if (S_ISDIR(st.st_mode)) {
    error = "is a folder, not a file";
    ok = false;
  } else if (static_cast<uint64_t>(st.st_size) > UINT32_MAX) {
    error = "file too large";
    ok = false;
  }
  if (ok) {
    // Reads to the end whatever the reported size, so files that report none (pipes,
    // /proc) read as well as plain files.
    size_t capacity = st.st_size > 0 ? static_cast<size_t>(st.st_size) + 1 : 65536;
    std::unique_ptr<uint8_t[]> buffer(new uint8_t[capacity]);
    size_t used = 0;
    for (;;) {
      // A full buffer must grow before the next read, because a read of zero bytes returns 0 and
      // would look like the end of the file. The spare byte in `capacity` avoids that growth for
      // plain files: 100 bytes get 101, so the second read still has room and reports the end.
      if (used == capacity) {
        if (capacity > UINT32_MAX) {
          error = "file too large";
          ok = false;
          break;
        }
        std::unique_ptr<uint8_t[]> bigger(new uint8_t[capacity * 2]);
        std::memcpy(bigger.get(), buffer.get(), used);
        buffer = std::move(bigger);
        capacity *= 2;
      }
      const ssize_t n = read(fd, buffer.get() + used, capacity - used);
      if (n < 0) {
        if (errno == EINTR) continue;
        error = std::strerror(errno);
        ok = false;
        break;
      }
      if (n == 0) break;
      used += static_cast<size_t>(n);
    }
    if (ok) {
      // The caller's `data` and `size` change only on success.
      data = std::move(buffer);
      size = used;
    }
  }
  close(fd);
  return ok;
}

bool PlistOutputFile::Create(const std::string& target, std::string& error) {
  Discard();
  m_target = target;
  // mkstemp overwrites the six X's in place, so `m_temp` then holds the real name. Staying in the
  // target's folder keeps the later rename within one file system.
  m_temp = target + ".XXXXXX";
  const int fd = mkstemp(m_temp.data());
  if (fd < 0) {
    error = std::strerror(errno);
    // No file was created, so the name is dropped and Discard has nothing to delete.
    m_temp.clear();
    return false;
  }
  // mkstemp makes the file private; the result gets the mode any new file would get.
  const mode_t mask = umask(0);
  umask(mask);
  // With a mask of 022 this gives 0644.
  fchmod(fd, 0666 & ~mask);
  m_file.reset(fd);
  return true;
}

bool PlistOutputFile::Write(const char* data, size_t size, std::string& error) {
  // write may take fewer bytes than asked, so the loop continues from where it stopped.
  while (size) {
    const ssize_t n = write(static_cast<int>(m_file.get()), data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      error = std::strerror(errno);
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool PlistOutputFile::CloseFile(intptr_t file) { return close(static_cast<int>(file)) == 0; }

bool PlistOutputFile::MoveOver(const std::string& from, const std::string& to) {
  return rename(from.c_str(), to.c_str()) == 0;
}

void PlistOutputFile::RemoveTemporary(const std::string& path) { unlink(path.c_str()); }

// Must run before another call can change errno; Commit therefore asks for the text before it
// removes the temporary file.
std::string PlistOutputFile::LastErrorText() { return std::strerror(errno); }

void SetPlistStreamBinary(std::FILE*) {}
