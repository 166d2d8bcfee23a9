#include <windows.h>

#include <cstdio>

#include "recovery/byte_source.h"

namespace {

std::string SystemMessage(DWORD code) {
  char* text = nullptr;
  const DWORD n = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string message = n && text ? std::string(text, n) : std::string();
  if (text) LocalFree(text);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                              message.back() == ' ' || message.back() == '.')) {
    message.pop_back();
  }
  if (message.empty()) {
    char fallback[32];
    std::snprintf(fallback, sizeof fallback, "system error %lu", static_cast<unsigned long>(code));
    message = fallback;
  }
  return message;
}

}  // namespace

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
    error = SystemMessage(code);
    return -1;
  }
  LARGE_INTEGER length;
  if (!GetFileSizeEx(file, &length)) {
    error = SystemMessage(GetLastError());
    CloseHandle(file);
    return -1;
  }
  size = static_cast<uint64_t>(length.QuadPart);
  return reinterpret_cast<intptr_t>(file);
}

bool FileBytes::ReadAt(intptr_t file, uint64_t offset, void* out, size_t n) {
  uint8_t* to = static_cast<uint8_t*>(out);
  while (n) {
    OVERLAPPED at = {};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    const DWORD ask = n > 0x40000000 ? 0x40000000 : static_cast<DWORD>(n);
    DWORD got = 0;
    if (!ReadFile(reinterpret_cast<HANDLE>(file), to, ask, &got, &at) || got == 0) return false;
    to += got;
    offset += got;
    n -= got;
  }
  return true;
}

void FileBytes::Close(intptr_t file) { CloseHandle(reinterpret_cast<HANDLE>(file)); }
