#include <windows.h>

#include <algorithm>

#include "core/handle_win.h"
#include "core/system_error_win.h"
#include "recovery/byte_source.h"

// Shared for reading, writing and deleting: a browser that holds the file open keeps working,
// and nothing here ever asks for more than reading.
intptr_t FileBytes::OpenReadOnly(const std::string& path, uint64_t& size, std::string& error,
                                 bool& missing) {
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

// Windows are read, not mapped: a mapped view would keep another program (the browser whose
// file it is) from truncating the file while it is carved.
size_t FileBytes::WindowSize() { return size_t{256} << 10; }

bool FileBytes::Load(uint64_t index, Window& w) const {
  const uint64_t start = index * WindowSize();
  if (start >= m_size) return false;
  const size_t size = static_cast<size_t>(std::min<uint64_t>(WindowSize(), m_size - start));
  uint8_t* buffer = new uint8_t[size];
  w.data = buffer;
  w.size = size;
  uint64_t offset = start;
  for (size_t done = 0; done < size;) {
    OVERLAPPED at = {};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD got = 0;
    if (!ReadFile(reinterpret_cast<HANDLE>(m_file), buffer + done, static_cast<DWORD>(size - done),
                  &got, &at) ||
        got == 0)
      return false;
    done += got;
    offset += got;
  }
  return true;
}

void FileBytes::Drop(Window& w) const {
  delete[] w.data;
  w = Window();
}

void FileBytes::Close(intptr_t file) { CloseHandle(reinterpret_cast<HANDLE>(file)); }
