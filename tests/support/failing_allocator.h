// The program's allocator, which a test can make run out of memory for real, at the
// allocation where the code under test asks for it. Include this in one source of a test
// program only: it replaces the program's operator new and delete.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>
#include <thread>

namespace failing_allocator {

inline std::atomic<size_t> g_refuseFrom{0};  // zero: every block is given
inline std::atomic<std::thread::id> g_spared;
inline std::atomic<int> g_refusalsLeft{0};  // negative: no end
inline std::atomic<int> g_refused{0};

// Refuses blocks of `bytes` or more on every thread but `spared` (none, by default), `times`
// times or until Stop (times < 0).
inline void Refuse(size_t bytes, std::thread::id spared = {}, int times = -1) {
  g_spared = spared;
  g_refusalsLeft = times;
  g_refused = 0;
  g_refuseFrom = bytes;
}
inline void Stop() { g_refuseFrom = 0; }
// How many blocks were refused since Refuse.
inline int Refused() { return g_refused; }

inline bool Refuses(size_t size) {
  const size_t from = g_refuseFrom.load();
  if (!from || size < from || std::this_thread::get_id() == g_spared.load()) return false;
  for (int left = g_refusalsLeft.load(); left != 0;) {
    if (left < 0 || g_refusalsLeft.compare_exchange_weak(left, left - 1)) {
      ++g_refused;
      return true;
    }
  }
  return false;
}

}  // namespace failing_allocator

void* operator new(size_t size) {
  if (failing_allocator::Refuses(size)) throw std::bad_alloc();
  if (void* block = std::malloc(size ? size : 1)) return block;
  throw std::bad_alloc();
}
// The compiler takes these for a free of what new gave; here new gave what malloc did.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, size_t) noexcept { std::free(block); }
#pragma GCC diagnostic pop
