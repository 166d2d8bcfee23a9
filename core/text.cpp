/*
 * Text helpers that fold only the ASCII letters, whatever the locale, and work on views without
 * needing a terminating NUL. Comparison and search share the same folding, while number parsing
 * skips leading white space and stops at the first byte that is not a digit.
 */
#include "core/text.h"

#include <cstring>
#include <limits>

namespace {
inline unsigned char Lower(unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; }
}  // namespace

std::string_view TrimWhiteSpace(std::string_view text) {
  size_t begin = 0, end = text.size();
  while (begin < end && IsAsciiSpace(text[begin])) ++begin;
  while (end > begin && IsAsciiSpace(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

int CompareNoCase(std::string_view a, std::string_view b) {
  const size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    const int ca = Lower(a[i]), cb = Lower(b[i]);
    if (ca != cb) return ca - cb;
  }
  // A shorter text compares as if ended by NUL, which sorts before every other byte.
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

// Only hay is folded, so needle must be given in lower case. An empty needle is found at 0, even
// in an empty hay.
size_t FindNoCase(std::string_view hay, std::string_view needle) {
  if (needle.empty()) return 0;
  if (hay.size() < needle.size()) return std::string_view::npos;
  const unsigned char first = needle[0];
  const size_t last = hay.size() - needle.size();
  auto matches_at = [&](size_t i) {
    size_t k = 1;
    while (k < needle.size() && Lower(hay[i + k]) == static_cast<unsigned char>(needle[k])) ++k;
    return k == needle.size();
  };
  if (first < 'a' || first > 'z') {
    // A first byte that case folding leaves alone (every markup marker starts with '<') can be
    // found with memchr, which keeps scanning a large file fast.
    for (size_t i = 0; i <= last;) {
      // The length covers only positions where the whole needle still fits, which keeps matches_at
      // within hay.
      const void* hit = std::memchr(hay.data() + i, first, last + 1 - i);
      if (!hit) break;
      i = static_cast<const char*>(hit) - hay.data();
      if (matches_at(i)) return i;
      ++i;
    }
    return std::string_view::npos;
  }
  for (size_t i = 0; i <= last; ++i)
    if (Lower(hay[i]) == first && matches_at(i)) return i;
  return std::string_view::npos;
}

int64_t ParseLeadingInt64(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && IsAsciiSpace(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  uint64_t value = 0;
  const uint64_t limit = negative ? uint64_t(std::numeric_limits<int64_t>::max()) + 1
                                  : uint64_t(std::numeric_limits<int64_t>::max());
  bool saturated = false;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    const unsigned digit = text[i] - '0';
    // Tests before multiplying, so value never passes limit. With limit 9223372036854775807 and
    // value 922337203685477580, a 7 is accepted but an 8 saturates.
    if (value > (limit - digit) / 10) {
      saturated = true;
      break;
    }
    value = value * 10 + digit;
  }
  if (saturated) value = limit;
  // The lowest value is returned by name because its magnitude, 2^63, does not fit an int64_t and
  // so cannot be negated there.
  if (negative) return value == limit ? std::numeric_limits<int64_t>::min() : -int64_t(value);
  return int64_t(value);
}
