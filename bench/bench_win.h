// What the Windows benchmarks share: a clock, the figures' arithmetic, a peer command timed as
// a whole process, and the telling of a busy stretch's messages.
#pragma once

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/handle_win.h"

// Seconds on the performance counter.
inline double Now() {
  static const LARGE_INTEGER frequency = [] {
    LARGE_INTEGER f;
    ::QueryPerformanceFrequency(&f);
    return f;
  }();
  LARGE_INTEGER count;
  ::QueryPerformanceCounter(&count);
  return static_cast<double>(count.QuadPart) / static_cast<double>(frequency.QuadPart);
}

inline double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

inline double MiB(SIZE_T bytes) { return static_cast<double>(bytes) / (1024.0 * 1024.0); }

// The folder of this program, with its backslash: the peers are built beside it.
inline std::string ProgramFolder() {
  char path[MAX_PATH] = {};
  ::GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string folder = path;
  return folder.substr(0, folder.rfind('\\') + 1);
}

// Runs the command line with no window and waits for it: its seconds from start to end. A
// peer that cannot start ends the benchmark.
inline double RunTimed(const std::string& line) {
  const double start = Now();
  const CProcess process = StartProcess(line, SW_HIDE);
  if (!process) {
    std::fprintf(stderr, "bench: cannot start %s\n", line.c_str());
    std::exit(1);
  }
  process.Wait();
  return Now() - start;
}

// WG_BENCH_TRACE=1: each step's longest busy stretch is told, message by message, on standard
// error.
inline bool Tracing() {
  const char* trace = std::getenv("WG_BENCH_TRACE");
  return trace && std::string(trace) == "1";
}

// A line of a stretch: the message, the class of its window, how long it took.
inline std::string Describe(const MSG& msg, double ms) {
  char name[64] = "?";
  if (msg.hwnd) ::GetClassNameA(msg.hwnd, name, sizeof name);
  char line[160];
  std::snprintf(line, sizeof line, "  0x%04x %s %.1f ms\n", msg.message, name, ms);
  return line;
}

inline void TellStretch(double seconds, const std::string& messages) {
  if (seconds > 0)
    std::fprintf(stderr, "bench: longest stretch %.1f ms:\n%s", seconds * 1000.0, messages.c_str());
}
