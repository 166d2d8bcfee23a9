#include "core/text_search.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/bytes.h"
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

inline int LowestBit(uint64_t bits) {
#if defined(__GNUC__)
  return __builtin_ctzll(bits);
#else
  int n = 0;
  while (!(bits & 1)) bits >>= 1, ++n;
  return n;
#endif
}

// A run of bytes looked at as one: eight in a 64-bit word, or sixteen in an SSE2 register where
// the processor has one (every x86-64 does; the 32-bit build may not). Equal marks the bytes
// that are equal, Bits makes a mask of the marked bytes (and of those 0x80 and over), and Place
// turns a mask's lowest bit into the position of its byte.
struct Word {
  static constexpr size_t kWidth = 8;
  using Mask = uint64_t;
  uint64_t v;
  static Word Load(const char* p) { return {Load8(p)}; }
  static Word Fill(unsigned char b) { return {kOnes * b}; }
  Word operator|(Word o) const { return {v | o.v}; }
  Word operator&(Word o) const { return {v & o.v}; }
  static Word Equal(Word a, Word b) { return {ZeroBytes(a.v ^ b.v)}; }
  static Mask Bits(Word a) { return a.v & kHighBits; }
  static size_t Place(Mask m) { return static_cast<size_t>(LowestBit(m) >> 3); }
};

#if defined(__SSE2__)
struct Sse2 {
  static constexpr size_t kWidth = 16;
  using Mask = uint32_t;
  __m128i v;
  static Sse2 Load(const char* p) { return {_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))}; }
  static Sse2 Fill(unsigned char b) { return {_mm_set1_epi8(static_cast<char>(b))}; }
  Sse2 operator|(Sse2 o) const { return {_mm_or_si128(v, o.v)}; }
  Sse2 operator&(Sse2 o) const { return {_mm_and_si128(v, o.v)}; }
  static Sse2 Equal(Sse2 a, Sse2 b) { return {_mm_cmpeq_epi8(a.v, b.v)}; }
  static Mask Bits(Sse2 a) { return static_cast<Mask>(_mm_movemask_epi8(a.v)); }
  static size_t Place(Mask m) { return static_cast<size_t>(LowestBit(m)); }
};
using Wide = Sse2;
#else
using Wide = Word;
#endif

// What one look at a cell's bytes found: the needle, bytes that are not ASCII, a '&'.
struct Scan {
  bool found = false;
  bool non_ascii = false;
  bool ampersand = false;
};

// Looks for the needle at every place in h, or (kAscii) for a needle of lower-case ASCII with
// A-Z in h read as a-z, and then also notes what h holds. Each step compares a block at i with
// the needle's first byte and the block at i + m - 1 with its last, and compares the whole
// needle only where both agree; the last step overlaps the one before when it must. Case-blind,
// a byte is compared with 0x20 set: that makes A-Z a-z, and turns a few other bytes into each
// other, which the whole comparison then tells apart. Needs n >= m - 1 + W::kWidth.
template <class W, bool kAscii>
void ScanBlocks(const char* h, size_t n, std::string_view needle, bool search, Scan& scan) {
  const size_t m = needle.size();
  const unsigned char set = kAscii ? 0x20 : 0;
  const W mask = W::Fill(set);
  const W first = W::Fill(static_cast<unsigned char>(needle[0]) | set);
  const W last = W::Fill(static_cast<unsigned char>(needle[m - 1]) | set);
  const W ampersand = W::Fill('&');
  W high = W::Fill(0), ampersands = W::Fill(0);
  const size_t end = n - (m - 1) - W::kWidth;
  for (size_t i = 0;; i += W::kWidth) {
    const size_t at = i < end ? i : end;
    const W a = W::Load(h + at);
    const W b = W::Load(h + at + m - 1);
    if (kAscii) {
      high = high | a | b;
      ampersands = ampersands | W::Equal(a, ampersand) | W::Equal(b, ampersand);
    }
    if (search) {
      for (auto c = W::Bits(W::Equal(a | mask, first) & W::Equal(b | mask, last)); c; c &= c - 1) {
        const char* place = h + at + W::Place(c);
        bool same = true;
        if (kAscii) {
          for (size_t j = 0; j < m && same; ++j) same = FoldAscii(place[j]) == needle[j];
        } else {
          same = std::memcmp(place, needle.data(), m) == 0;
        }
        if (same) {
          scan.found = true;
          if (!kAscii) return;
          search = false;
          break;
        }
      }
    }
    if (at == end) break;
  }
  if (kAscii) {
    scan.non_ascii = W::Bits(high) != 0;
    scan.ampersand = W::Bits(ampersands) != 0;
    // The blocks read cover [0, n - m + 1) and [m - 1, n): a long needle leaves a gap.
    for (size_t j = end + W::kWidth; j < m - 1; ++j) {
      scan.non_ascii |= static_cast<unsigned char>(h[j]) >= 0x80;
      scan.ampersand |= h[j] == '&';
    }
  }
}

template <bool kAscii>
void ScanBytes(std::string_view hay, std::string_view needle, bool search, Scan& scan) {
  const char* h = hay.data();
  const size_t n = hay.size();
  const size_t m = needle.size();
  if (n >= m - 1 + Wide::kWidth) return ScanBlocks<Wide, kAscii>(h, n, needle, search, scan);
  if (n >= m - 1 + Word::kWidth) return ScanBlocks<Word, kAscii>(h, n, needle, search, scan);
  if (kAscii) {
    for (size_t j = 0; j < n; ++j) {
      scan.non_ascii |= static_cast<unsigned char>(h[j]) >= 0x80;
      scan.ampersand |= h[j] == '&';
    }
  }
  for (size_t i = 0; search && i + m <= n; ++i) {
    size_t j = 0;
    while (j < m && (kAscii ? FoldAscii(h[i + j]) : h[i + j]) == needle[j]) ++j;
    scan.found = j == m;
    search = !scan.found;
  }
}

constexpr uint64_t kAmpersands = kOnes * '&';

// Eight ASCII bytes with A-Z made a-z: 0x20 is added where a byte is at least 'A' and not
// past 'Z'. A byte of 0x80 or more may carry into the bytes after it, which are then wrong.
inline uint64_t FoldAscii8(uint64_t v) {
  const uint64_t at_least_a = v + kOnes * (0x80 - 'A');
  const uint64_t past_z = v + kOnes * (0x80 - 'Z' - 1);
  return v + ((at_least_a & ~past_z & kHighBits) >> 2);
}

// The character that the reference at cell[i] (a '&') stands for on the screen, and in `length`
// the reference's bytes; 0 where the screen shows the '&' as written (DecodeXmlReferences).
uint32_t ReferenceAt(std::string_view cell, size_t i, size_t& length) {
  const size_t window = std::min(kXmlReferenceWindow, cell.size() - i);
  const char* semi = FindByte(cell.data() + i, window, ';');
  if (!semi) return 0;
  const size_t body = static_cast<size_t>(semi - (cell.data() + i)) - 1;
  length = body + 2;
  return XmlReferenceCharacter(std::string_view(cell.data() + i + 1, body));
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

}  // namespace

bool ContainsBytes(std::string_view hay, std::string_view needle, bool ascii_case_blind) {
  if (needle.empty()) return true;
  if (needle.size() > hay.size()) return false;
  Scan scan;
  if (ascii_case_blind) ScanBytes<true>(hay, needle, true, scan);
  else ScanBytes<false>(hay, needle, true, scan);
  return scan.found;
}

SearchMatcher::SearchMatcher(std::string_view needle) {
  AppendCaseFolded(TrimUnicodeWhiteSpace(needle), m_needle);
  for (char c : m_needle) {
    m_needle_ascii &= static_cast<unsigned char>(c) < 0x80;
    m_needle_bytes[static_cast<unsigned char>(c)] = true;
  }
}

// The screen text of a cell is its own characters, folded, with the characters of its decoded
// references between them. A match lies within the own characters or takes in a byte of a
// decoded reference, which is then a byte of the needle. Most cells are settled by a look at
// their bytes and references; only the others are folded whole.
bool SearchMatcher::Matches(std::string_view cell) {
  if (m_needle.empty()) return true;
  Scan scan;
  if (m_needle_ascii) {
    // Folding keeps or drops ASCII and makes ASCII only of the few characters that fold into
    // it, each of at least as many bytes as the ASCII it gives: the cell is long enough.
    if (m_needle.size() > cell.size()) return false;
    ScanBytes<true>(cell, m_needle, true, scan);
  } else {
    ScanBytes<true>(cell, "&", false, scan);  // only what the cell holds
  }
  // The screen decodes references only in a cell that is UTF-8 throughout.
  const bool decode_references = scan.ampersand && (!scan.non_ascii || IsValidUtf8(cell));
  if (m_needle_ascii) {
    // ASCII found among the bytes is on the screen too, unless it is part of a reference.
    if (scan.found && !decode_references) return true;
    // Else the ASCII can come from a character that folds into ASCII ("ß" into "ss") or from a
    // reference.
    if (!scan.found && !(scan.non_ascii && FoldsAnyIntoAscii(cell)) &&
        !(decode_references && ReferencesShareBytesWithNeedle(cell)))
      return false;
  } else if (!scan.non_ascii && !(decode_references && ReferencesShareBytesWithNeedle(cell))) {
    // A needle beyond ASCII needs characters beyond ASCII.
    return false;
  }
  return ContainsBytes(FoldForScreen(cell, decode_references), m_needle,
                       /*ascii_case_blind=*/false);
}

bool SearchMatcher::ReferencesShareBytesWithNeedle(std::string_view cell) const {
  const char* end = cell.data() + cell.size();
  for (const char* amp = cell.data(); (amp = FindByte(amp, end - amp, '&')); ++amp) {
    size_t length;
    const uint32_t cp = ReferenceAt(cell, static_cast<size_t>(amp - cell.data()), length);
    if (!cp) continue;
    char folded[kMaxCaseFoldUtf8];
    const char* folded_end = PutCaseFolded(folded, cp);
    for (const char* b = folded; b != folded_end; ++b)
      if (m_needle_bytes[static_cast<unsigned char>(*b)]) return true;
  }
  return false;
}

std::string_view SearchMatcher::FoldForScreen(std::string_view cell, bool decode_references) {
  const auto* s = reinterpret_cast<const uint8_t*>(cell.data());
  const size_t n = cell.size();
  // Folding, decoding included, never makes text more than three times longer; eight bytes
  // more for the last eight-byte store.
  if (m_buffer.size() < 3 * n + 8) m_buffer.resize(3 * n + 8);
  char* const out = m_buffer.data();
  char* p = out;
  size_t i = 0;
  while (i < n) {
    // From an ASCII byte on, eight bytes are folded as ASCII and stored at once; as many count
    // as come before the first byte that is not ASCII or is a '&' (the ones after it are
    // written over).
    if (s[i] < 0x80 && i + 8 <= n) {
      const uint64_t v = Load8(cell.data() + i);
      const uint64_t folded = FoldAscii8(v);
      std::memcpy(p, &folded, 8);
      const uint64_t stops = (v | ZeroBytes(v ^ kAmpersands)) & kHighBits;
      if (!stops) {
        i += 8;
        p += 8;
        continue;
      }
      const size_t plain = static_cast<size_t>(LowestBit(stops) >> 3);
      i += plain;
      p += plain;
    }
    // One character.
    const uint8_t b = s[i];
    if (b < 0x80) {
      if (b == '&' && decode_references) {
        size_t length;
        if (const uint32_t cp = ReferenceAt(cell, i, length)) {
          p = PutCaseFolded(p, cp);
          i += length;
          continue;
        }
      }
      *p++ = FoldAscii(static_cast<char>(b));
      ++i;
    } else if (b >= 0xC2 && b <= 0xDF && i + 1 < n && IsUtf8Continuation(s[i + 1])) {
      p = PutCaseFolded(p, (uint32_t(b & 0x1F) << 6) | (s[i + 1] & 0x3F));
      i += 2;
    } else {
      size_t length;
      const uint32_t cp = DecodeUtf8(s + i, n - i, length);
      p = PutCaseFolded(p, length ? cp : kReplacementCharacter);
      i += length ? length : 1;
    }
  }
  return std::string_view(out, static_cast<size_t>(p - out));
}
