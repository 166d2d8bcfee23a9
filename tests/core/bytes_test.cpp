// FindByte and CopyBytes held against plain loops, on both paths the builds compile (SSE2, and
// eight bytes at a time without it): every length up to a few blocks and some longer, every
// alignment within a block, the byte at every place and beside look-alikes. The bytes read end
// where their allocation ends and the bytes before them are poisoned, so under the address
// sanitizer that this test is built with, a read outside the run fails at once.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "core/bytes.h"
#include "tests/core/byte_paths.h"

#if defined(__SANITIZE_ADDRESS__)
#define WG_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define WG_TEST_ASAN 1
#endif
#endif
#ifdef WG_TEST_ASAN
#include <sanitizer/asan_interface.h>
#endif

namespace {

using FindFn = const char* (*)(const char*, size_t, char);
using CopyFn = void (*)(char*, const char*, size_t);
struct Path {
  const char* name;
  FindFn find;
  CopyFn copy;
};
const Path kPaths[] = {
#ifdef __SSE2__
    {"SSE2", [](const char* p, size_t n, char c) { return FindByte(p, n, c); },
     [](char* to, const char* from, size_t n) { CopyBytes(to, from, n); }},
#endif
    {"words", WordFindByte, WordCopyBytes},
};

// A run of `size` bytes that starts `offset` bytes into its allocation and ends where it ends.
class EndingRun {
 public:
  EndingRun(size_t offset, size_t size)
      : m_block(new char[offset + size]), m_offset(offset), m_size(size) {
#ifdef WG_TEST_ASAN
    ASAN_POISON_MEMORY_REGION(m_block.get(), m_offset);
#endif
  }
  ~EndingRun() {
#ifdef WG_TEST_ASAN
    ASAN_UNPOISON_MEMORY_REGION(m_block.get(), m_offset);
#endif
  }
  char* data() { return m_block.get() + m_offset; }
  char& operator[](size_t i) { return data()[i]; }
  size_t size() const { return m_size; }

 private:
  std::unique_ptr<char[]> m_block;
  size_t m_offset, m_size;
};

std::vector<size_t> Lengths() {
  std::vector<size_t> lengths;
  for (size_t n = 0; n <= 72; ++n) lengths.push_back(n);
  for (size_t n : {127, 128, 129, 1000}) lengths.push_back(n);
  return lengths;
}

// Every place in a short run; near both ends and at every block edge in a long one.
std::vector<size_t> Places(size_t n) {
  std::vector<size_t> places;
  for (size_t k = 0; k < n; ++k)
    if (n <= 72 || k < 18 || k + 18 >= n || k % 16 == 0 || k % 16 == 15) places.push_back(k);
  return places;
}

const char* PlainFind(const char* p, size_t n, char c) {
  for (size_t i = 0; i < n; ++i)
    if (p[i] == c) return p + i;
  return nullptr;
}

TEST(FindByte, AgreesWithAPlainLoopAtEveryLengthAlignmentAndPlace) {
  // Line feeds and '<' are what the scanner looks for; NUL and high bytes try the word path's
  // arithmetic, and each filler differs from the byte sought in one bit or by one.
  const char sought[] = {'\n', '<', '\0', '\x80', '\xff'};
  for (const Path& path : kPaths) {
    for (const size_t n : Lengths()) {
      for (size_t offset = 0; offset < 16; ++offset) {
        EndingRun run(offset, n);
        for (const char c : sought) {
          for (const char filler : {char(c ^ 1), char(c ^ 0x80), char(c + 1)}) {
            for (size_t i = 0; i < n; ++i) run[i] = filler;
            ASSERT_EQ(path.find(run.data(), n, c), nullptr)
                << path.name << " n=" << n << " offset=" << offset << " absent";
            for (const size_t k : Places(n)) {
              run[k] = c;
              const size_t later = k + 1 + (n - k) / 2;
              if (later < n) run[later] = c;
              ASSERT_EQ(path.find(run.data(), n, c), run.data() + k)
                  << path.name << " n=" << n << " offset=" << offset << " at " << k << " byte "
                  << int(static_cast<unsigned char>(c));
              run[k] = filler;
              if (later < n) run[later] = filler;
            }
          }
        }
      }
    }
  }
}

TEST(FindByte, AgreesWithAPlainLoopOnMixedLookAlikes) {
  std::mt19937 rng(24);
  for (const Path& path : kPaths) {
    for (int trial = 0; trial < 20000; ++trial) {
      const size_t n = rng() % 80;
      EndingRun run(rng() % 16, n);
      const char c = static_cast<char>(rng());
      const char alphabet[] = {c, char(c ^ 1), char(c ^ 0x80), char(c + 1), char(c - 1), 0};
      for (size_t i = 0; i < n; ++i) run[i] = (rng() % 8 == 0) ? c : alphabet[1 + rng() % 5];
      ASSERT_EQ(path.find(run.data(), n, c), PlainFind(run.data(), n, c))
          << path.name << " trial " << trial;
    }
  }
}

TEST(CopyBytes, CopiesExactlyTheRunAtEveryLengthAndAlignment) {
  constexpr char kGuard = '\xCD';
  constexpr size_t kMargin = 32;
  std::vector<size_t> lengths = Lengths();
  for (size_t n = 73; n <= 80; ++n) lengths.push_back(n);
  for (const Path& path : kPaths) {
    for (const size_t n : lengths) {
      for (size_t from_offset = 0; from_offset < 16; ++from_offset) {
        EndingRun from(from_offset, n);
        for (size_t i = 0; i < n; ++i) from[i] = static_cast<char>(i * 7 + n + 1);
        for (size_t to_offset = 0; to_offset < 16; ++to_offset) {
          std::vector<char> to(kMargin + n + kMargin, kGuard);
          path.copy(to.data() + kMargin + to_offset, from.data(), n);
          for (size_t i = 0; i < to.size(); ++i) {
            const bool inside = i >= kMargin + to_offset && i < kMargin + to_offset + n;
            const char want = inside ? from[i - kMargin - to_offset] : kGuard;
            ASSERT_EQ(to[i], want) << path.name << " n=" << n << " from+" << from_offset << " to+"
                                   << to_offset << " byte " << i;
          }
        }
      }
    }
  }
}

}  // namespace
