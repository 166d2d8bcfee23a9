#include "framework/trace.h"

#include <windows.h>

#include <cstdio>
#include <exception>
#include <new>

void TraceCaughtException(const char* where) noexcept {
  // No allocation: the exception may be that memory ran out.
  const char* what = "an exception of unknown type";
  try {
    throw;
  } catch (const std::bad_alloc&) {
    what = "out of memory";
  } catch (const std::exception& e) {
    what = e.what();
  } catch (...) {
  }
  char line[512];
  std::snprintf(line, sizeof line, "Wayglean: %s: %s\n", where, what);
  ::OutputDebugStringA(line);
}
