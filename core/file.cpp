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

bool RemoveFileAt(const std::string& path) {
#ifdef _WIN32
  return ::_wremove(WidePath(path).c_str()) == 0;
#else
  return std::remove(path.c_str()) == 0;
#endif
}
