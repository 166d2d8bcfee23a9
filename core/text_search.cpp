#include "core/text_search.h"

#include <cstdint>
#include <cstring>

#include "core/casefold.h"
#include "core/utf8.h"
#include "core/xml_refs.h"

namespace {

constexpr uint64_t kOnes = 0x0101010101010101ull;
constexpr uint64_t kHighBits = 0x8080808080808080ull;
constexpr uint64_t kLowBits = 0x7F7F7F7F7F7F7F7Full;

inline uint64_t Load8(const char* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

// The high bit of each byte of v that is zero, and of no other byte.
inline uint64_t ZeroBytes(uint64_t v) { return ~(((v & kLowBits) + kLowBits) | v | kLowBits); }

inline int LowestByte(uint64_t bits) {
#if defined(__GNUC__)
  return __builtin_ctzll(bits) >> 3;
#else
  int n = 0;
  while (!(bits & 0xFF)) bits >>= 8, ++n;
  return n;
#endif
}

// The Unicode White_Space characters.
bool IsWhiteSpace(uint32_t cp) {
  return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
         (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F ||
         cp == 0x205F || cp == 0x3000;
}

std::string_view TrimUnicodeWhiteSpace(std::string_view text) {
  const auto* s = reinterpret_cast<const uint8_t*>(text.data());
  size_t begin = 0, end = text.size();
  while (begin < end) {
    size_t length;
    const uint32_t cp = DecodeUtf8(s + begin, end - begin, length);
    if (length == 0 || !IsWhiteSpace(cp)) break;
    begin += length;
  }
  while (end > begin) {
    size_t start = end - 1;
    while (start > begin && IsUtf8Continuation(s[start])) --start;
    size_t length;
    const uint32_t cp = DecodeUtf8(s + start, end - start, length);
    if (length != end - start || !IsWhiteSpace(cp)) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

// A cell of ASCII without a '&' reads on the screen as its bytes.
bool IsPlainAscii(std::string_view cell) {
  const char* p = cell.data();
  const size_t n = cell.size();
  size_t i = 0;
  uint64_t seen = 0;
  for (; i + 8 <= n; i += 8) {
    const uint64_t v = Load8(p + i);
    seen |= v | ZeroBytes(v ^ (kOnes * '&'));
  }
  if (seen & kHighBits) return false;
  for (; i < n; ++i)
    if (static_cast<unsigned char>(p[i]) >= 0x80 || p[i] == '&') return false;
  return true;
}

}  // namespace

bool ContainsBytes(std::string_view hay, std::string_view needle, bool ascii_case_blind) {
  const size_t m = needle.size();
  const size_t n = hay.size();
  if (m == 0) return true;
  if (m > n) return false;
  const char* h = hay.data();
  const char* k = needle.data();
  // Case-blind, a byte is compared with 0x20 set: that makes A-Z a-z, and turns a few other
  // bytes into each other, which the full comparison then tells apart.
  const uint64_t mask = ascii_case_blind ? kOnes * 0x20 : 0;
  const uint64_t first = kOnes * static_cast<unsigned char>(k[0]) | mask;
  const uint64_t last = kOnes * static_cast<unsigned char>(k[m - 1]) | mask;
  auto at = [&](size_t i) {
    if (!ascii_case_blind) return std::memcmp(h + i, k, m) == 0;
    for (size_t j = 0; j < m; ++j)
      if (FoldAscii(h[i + j]) != k[j]) return false;
    return true;
  };
  size_t i = 0;
  for (; i + m - 1 + 8 <= n; i += 8) {
    uint64_t candidates =
        ZeroBytes(((Load8(h + i) | mask) ^ first) | ((Load8(h + i + m - 1) | mask) ^ last));
    while (candidates) {
      if (at(i + LowestByte(candidates))) return true;
      candidates &= candidates - 1;
    }
  }
  for (; i + m <= n; ++i)
    if (at(i)) return true;
  return false;
}

SearchMatcher::SearchMatcher(std::string_view needle) {
  AppendCaseFolded(TrimUnicodeWhiteSpace(needle), m_needle);
  for (char c : m_needle) m_needle_ascii &= static_cast<unsigned char>(c) < 0x80;
}

bool SearchMatcher::Matches(std::string_view cell) {
  if (m_needle.empty()) return true;
  if (IsPlainAscii(cell))
    return m_needle_ascii && ContainsBytes(cell, m_needle, /*ascii_case_blind=*/true);

  // The screen decodes references only in a cell that is UTF-8 throughout.
  const bool decode_references = IsValidUtf8(cell);
  const auto* s = reinterpret_cast<const uint8_t*>(cell.data());
  const size_t n = cell.size();
  // Folding, decoding included, never makes text more than three times longer.
  if (m_buffer.size() < 3 * n) m_buffer.resize(3 * n);
  char* const out = &m_buffer[0];
  char* p = out;
  size_t i = 0;
  while (i < n) {
    const uint8_t b = s[i];
    if (b < 0x80) {
      if (b == '&' && decode_references) {
        const size_t semi = cell.substr(i, kXmlReferenceWindow).find(';');
        const uint32_t cp = semi == std::string_view::npos
                                ? 0
                                : XmlReferenceCharacter(cell.substr(i + 1, semi - 1));
        if (cp) {
          p = PutCaseFolded(p, cp);
          i += semi + 1;
          continue;
        }
      }
      *p++ = FoldAscii(static_cast<char>(b));
      ++i;
      continue;
    }
    size_t length;
    const uint32_t cp = DecodeUtf8(s + i, n - i, length);
    if (length == 0) {
      p = PutUtf8(p, kReplacementCharacter);
      ++i;
    } else {
      p = PutCaseFolded(p, cp);
      i += length;
    }
  }
  return ContainsBytes(std::string_view(out, static_cast<size_t>(p - out)), m_needle, false);
}
