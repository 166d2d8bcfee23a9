/*
 * Opens, seeks, measures and removes files through the wide and 64-bit calls of the Windows C
 * library, or their POSIX and standard counterparts elsewhere.
 */
#include "core/file.h"

#ifdef _WIN32
#include "core/path_win.h"
#endif

FileHandle OpenFile(const std::string& path, const char* mode) {
#ifdef _WIN32
  return FileHandle(::_wfopen(WidePath(path).c_str(), Utf8ToWide(mode).c_str()));
#else
  return FileHandle(std::fopen(path.c_str(), mode));
#endif
}

bool SeekFile(std::FILE* file, uint64_t at) {
#ifdef _WIN32
  return _fseeki64(file, static_cast<__int64>(at), SEEK_SET) == 0;
#else
  return fseeko(file, static_cast<off_t>(at), SEEK_SET) == 0;
#endif
}

uint64_t FileSize(std::FILE* file) {
#ifdef _WIN32
  const __int64 size = _fseeki64(file, 0, SEEK_END) == 0 ? _ftelli64(file) : -1;
#else
  const off_t size = fseeko(file, 0, SEEK_END) == 0 ? ftello(file) : -1;
#endif
  // An empty file, a failed seek or tell (-1) and a failed return to the start all give 0.
  return size > 0 && SeekFile(file, 0) ? static_cast<uint64_t>(size) : 0;
}

bool RemoveFileAt(const std::string& path) {
#ifdef _WIN32
  return ::_wremove(WidePath(path).c_str()) == 0;
#else
  return std::remove(path.c_str()) == 0;
#endif
}
