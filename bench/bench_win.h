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

// Keeps, when tracing, the messages of the stretch under way and of the longest so far.
class StretchTrace {
 public:
  // A message of the stretch under way, and how long its handling took.
  void Note(const MSG& msg, double seconds) {
    if (!m_on) return;
    char name[64] = "?";
    if (msg.hwnd) ::GetClassNameA(msg.hwnd, name, sizeof name);
    char line[160];
    std::snprintf(line, sizeof line, "  0x%04x %s %.1f ms\n", msg.message, name, seconds * 1000.0);
    m_stretch += line;
  }
  // The stretch under way is over; `longest` when none before it was as long.
  void End(bool longest) {
    if (longest) m_longest.swap(m_stretch);
    m_stretch.clear();
  }
  // Tells the longest stretch, of `seconds`, on standard error.
  void Tell(double seconds) const {
    if (m_on && seconds > 0)
      std::fprintf(stderr, "bench: longest stretch %.1f ms:\n%s", seconds * 1000.0,
                   m_longest.c_str());
  }

 private:
  bool m_on = Tracing();
  std::string m_stretch, m_longest;
};
