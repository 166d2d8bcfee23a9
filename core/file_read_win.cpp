/*
 * Opens a file, makes sure it is on a disk, then passes it to the handler through one reused
 * buffer of 1 MiB.
 */
#include <windows.h>

#include <memory>

#include "core/file_read.h"
#include "core/handle_win.h"
#include "core/path_win.h"
#include "core/system_error_win.h"

namespace {

constexpr DWORD kChunkSize = 1 << 20;

// Call it straight after the failed call, before another one replaces the thread's last error.
bool Fail(std::string& error) {
  error = SystemErrorText(GetLastError());
  return false;
}

}  // namespace

bool ReadFileChunks(const std::string& path, const FileChunkHandler& handle_chunk,
                    std::string& error) {
  const std::wstring wide = WidePath(path);
  if (wide.empty()) {
    error = "the path is not valid UTF-8";
    return false;
  }
  // Shared for everything: the browser may go on writing, renaming or deleting its file.
  const CFileHandle file(CreateFileW(wide.c_str(), GENERIC_READ,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!file) return Fail(error);
  // Checked before the first read, which on a pipe or console could wait for input.
  if (GetFileType(file.get()) != FILE_TYPE_DISK) {
    error = "not a regular file";
    return false;
  }
  const std::unique_ptr<uint8_t[]> buffer(new uint8_t[kChunkSize]);
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(file.get(), buffer.get(), kChunkSize, &got, nullptr)) return Fail(error);
    // Zero bytes read means the end of the file. The handler must copy what it keeps, as the next
    // read overwrites the buffer.
    if (got == 0 || !handle_chunk(buffer.get(), got)) return true;
  }
}
