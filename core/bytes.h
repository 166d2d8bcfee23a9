// Searching and copying short runs of bytes inline. The scanner and the row batches do both for
// every line and every cell of a history; a call into the C library for each costs more than the
// work under some Windows runtimes, whose memchr walks byte by byte and whose memmove copies the
// last bytes of every run one string instruction at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the word searches read bytes low-first");

// The first `c` in p[0..n), or nullptr: sixteen bytes at a time where the processor has SSE2
// (every x86-64 one), eight at a time elsewhere. Lines are short, so the last bytes are read with
// one more load, not one by one.
__attribute__((always_inline)) inline const char* FindByte(const char* p, size_t n, char c) {
#ifdef __SSE2__
  if (n >= 16) {
    const __m128i pattern = _mm_set1_epi8(c);
    auto hits = [&](size_t at) {
      const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
      return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, pattern)));
    };
    size_t i = 0;
    for (; i + 16 <= n; i += 16)
      if (const unsigned mask = hits(i)) return p + i + __builtin_ctz(mask);
    if (i == n) return nullptr;
    // The last sixteen bytes, of which the first were searched already.
    const unsigned mask = hits(n - 16) >> (i + 16 - n);
    return mask ? p + i + __builtin_ctz(mask) : nullptr;
  }
#endif
  constexpr uint64_t kOnes = 0x0101010101010101ull, kHighs = 0x8080808080808080ull;
  const uint64_t pattern = kOnes * static_cast<unsigned char>(c);
  // A flag in the high bit of each byte equal to c. The lowest flagged byte is always a true
  // one; borrows only disturb the bytes above it.
  auto flags = [&](size_t at) {
    uint64_t chunk;
    std::memcpy(&chunk, p + at, 8);
    const uint64_t x = chunk ^ pattern;  // a zero byte where c stands
    return (x - kOnes) & ~x & kHighs;
  };
  size_t i = 0;
  for (; i + 8 <= n; i += 8)
    if (const uint64_t found = flags(i)) return p + i + (__builtin_ctzll(found) >> 3);
  if (i == n) return nullptr;
  if (n >= 8) {
    // The last eight bytes; the first of them held no c, so no borrow starts there.
    const uint64_t found = flags(n - 8) >> (8 * (i + 8 - n));
    return found ? p + i + (__builtin_ctzll(found) >> 3) : nullptr;
  }
  for (; i < n; ++i)
    if (p[i] == c) return p + i;
  return nullptr;
}

// Copies n bytes between runs that do not overlap. Every length is done with a few loads and
// stores: two that overlap in the middle for short runs, sixteen bytes a step for longer ones
// with a last step that overlaps the one before. Fixed-size memcpy compiles to single moves.
__attribute__((always_inline)) inline void CopyBytes(char* to, const char* from, size_t n) {
  auto move = [&](auto word, size_t at) {
    std::memcpy(&word, from + at, sizeof word);
    std::memcpy(to + at, &word, sizeof word);
  };
  if (n >= 16) {
#ifdef __SSE2__
    using Block = __m128i;
#else
    struct Block {
      uint64_t low, high;
    };
#endif
    // Loads and stores of whole blocks, which the compiler keeps as they are rather than
    // turning the loop back into a call to memcpy.
    const size_t last = n - 16;
    for (size_t at = 0; at < last; at += 16) move(Block{}, at);
    move(Block{}, last);
  } else if (n >= 8) {
    move(uint64_t{}, 0);
    move(uint64_t{}, n - 8);
  } else if (n >= 4) {
    move(uint32_t{}, 0);
    move(uint32_t{}, n - 4);
  } else if (n > 0) {
    // One, two or three bytes: the first, the middle and the last cover them all.
    to[0] = from[0];
    to[n / 2] = from[n / 2];
    to[n - 1] = from[n - 1];
  }
}
