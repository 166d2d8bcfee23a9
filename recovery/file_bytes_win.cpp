/*
 * Opens a file for reading only through Win32 and reads it at offsets the caller gives; the handle
 * travels as an intptr_t until Close.
 */
#include <windows.h>

#include <algorithm>

#include "core/handle_win.h"
#include "core/system_error_win.h"
#include "recovery/byte_source.h"

// Shared for reading, writing and deleting: a browser that holds the file open keeps working,
// and nothing here ever asks for more than reading.
intptr_t FileBytes::OpenReadOnly(const std::string& path, uint64_t& size, std::string& error,
                                 bool& missing) {
  // CreateFileA would refuse a folder with a mere access error, so folders are told apart first. A
  // failed lookup falls through, and CreateFileA's own error is reported.
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    error = "is a folder, not a file";
    return -1;
  }
  const HANDLE file = CreateFileA(path.c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    missing = code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND;
    error = SystemErrorText(code);
    return -1;
  }
  LARGE_INTEGER length;
  if (!GetFileSizeEx(file, &length)) {
    error = SystemErrorText(GetLastError());
    CloseHandle(file);
    return -1;
  }
  size = static_cast<uint64_t>(length.QuadPart);
  return reinterpret_cast<intptr_t>(file);
}

int64_t FileBytes::ReadAt(intptr_t file, uint64_t offset, uint8_t* out, size_t n) {
  // The offset goes in as two 32-bit halves: 0x100000010 gives OffsetHigh 1 and Offset 0x10.
  OVERLAPPED at = {};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  DWORD got = 0;
  // With an OVERLAPPED, a read starting at the end fails with ERROR_HANDLE_EOF; that becomes 0
  // bytes, other errors -1.
  if (!ReadFile(reinterpret_cast<HANDLE>(file), out, static_cast<DWORD>(n), &got, &at))
    return GetLastError() == ERROR_HANDLE_EOF ? 0 : -1;
  return got;
}

void FileBytes::Close(intptr_t file) { CloseHandle(reinterpret_cast<HANDLE>(file)); }
