/*
 * Implements the input reader and the output file's primitives over Win32 handles. Paths are
 * widened with WidePath before each system call, and failures become text through SystemErrorText.
 * The output handle is kept as an intptr_t so the shared class needs no Windows types, and
 * AsHandle turns it back.
 */
#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <cstdio>

#include "core/handle_win.h"
#include "core/path_win.h"
#include "core/system_error_win.h"
#include "plutil/file_io.h"

namespace {

// Gives false with the system's reason for the last call's failure.
bool FailWithLastError(std::string& error) {
  error = SystemErrorText(GetLastError());
  return false;
}

HANDLE AsHandle(intptr_t file) { return reinterpret_cast<HANDLE>(file); }

}  // namespace

bool ReadPlistInput(const std::string& path, std::unique_ptr<uint8_t[]>& data, size_t& size,
                    std::string& error) {
  const std::wstring wide = WidePath(path);
  // CreateFileW would refuse a folder with a misleading access error, so folders are recognized
  // first. If the attributes cannot be read, the open below gives the reason.
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    error = "is a folder, not a file";
    return false;
  }
  const CFileHandle file(CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                     nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!file) return FailWithLastError(error);
  LARGE_INTEGER length;
  if (!GetFileSizeEx(file.get(), &length)) return FailWithLastError(error);
  // The second bound matters in 32-bit builds, where SIZE_MAX / 2 is just under 2 GiB; in 64-bit
  // builds the first is the stricter one.
  if (static_cast<uint64_t>(length.QuadPart) > UINT32_MAX ||
      static_cast<uint64_t>(length.QuadPart) > SIZE_MAX / 2) {
    error = "file too large";
    return false;
  }
  const size_t total = static_cast<size_t>(length.QuadPart);
  // An empty file still gets one byte, so a null buffer can only mean that the allocation failed.
  std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[total ? total : 1]);
  if (!buffer) {
    error = "not enough memory for the file";
    return false;
  }
  size_t used = 0;
  while (used < total) {
    // ReadFile counts in a DWORD, so large files go in pieces of at most 256 MiB: 600 MiB is read
    // as 256, 256 and 88.
    const DWORD want = static_cast<DWORD>(total - used > 0x10000000 ? 0x10000000 : total - used);
    DWORD got = 0;
    if (!ReadFile(file.get(), buffer.get() + used, want, &got, nullptr))
      return FailWithLastError(error);
    if (got == 0) break;  // the file shrank while it was read
    used += got;
  }
  data = std::move(buffer);
  // The bytes really read, which can be fewer than `total`.
  size = used;
  return true;
}

bool PlistOutputFile::Create(const std::string& target, std::string& error) {
  Discard();
  m_target = target;
  // Keeps names apart when the process id and tick count are the same, as they can be on
  // consecutive attempts.
  static unsigned counter = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[48];
    std::snprintf(suffix, sizeof suffix, ".%lx%lx%x.tmp",
                  static_cast<unsigned long>(GetCurrentProcessId()),
                  static_cast<unsigned long>(GetTickCount()), ++counter);
    const std::string temp = target + suffix;
    // CREATE_NEW fails if the name exists, so another file is never overwritten.
    HANDLE file = CreateFileW(WidePath(temp).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      // Recorded only once the file exists, so Discard cannot delete a file that this object did
      // not create.
      m_temp = temp;
      m_file.reset(reinterpret_cast<intptr_t>(file));
      return true;
    }
    const DWORD code = GetLastError();
    // Only a name collision is worth another attempt; other errors, such as a missing folder,
    // would just repeat.
    if (code != ERROR_FILE_EXISTS && code != ERROR_ALREADY_EXISTS) {
      error = SystemErrorText(code);
      return false;
    }
  }
  error = "cannot create a temporary file";
  return false;
}

bool PlistOutputFile::Write(const char* data, size_t size, std::string& error) {
  while (size) {
    const DWORD want = static_cast<DWORD>(size > 0x10000000 ? 0x10000000 : size);
    DWORD written = 0;
    if (!WriteFile(AsHandle(m_file.get()), data, want, &written, nullptr))
      return FailWithLastError(error);
    data += written;
    size -= written;
  }
  return true;
}

bool PlistOutputFile::CloseFile(intptr_t file) { return CloseKernelHandle(AsHandle(file)); }

// Without the flag, the move would fail whenever the target already exists.
bool PlistOutputFile::MoveOver(const std::string& from, const std::string& to) {
  return MoveFileExW(WidePath(from).c_str(), WidePath(to).c_str(), MOVEFILE_REPLACE_EXISTING) !=
         FALSE;
}

void PlistOutputFile::RemoveTemporary(const std::string& path) {
  DeleteFileW(WidePath(path).c_str());
}

std::string PlistOutputFile::LastErrorText() { return SystemErrorText(GetLastError()); }

// In text mode the C runtime would write each "\n" as "\r\n".
void SetPlistStreamBinary(std::FILE* stream) { _setmode(_fileno(stream), _O_BINARY); }
