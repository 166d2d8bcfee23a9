/*
 * Text is decoded here one character at a time by DecodeUtf8, which the validator and the UTF-16
 * conversion both step through. It takes the length from the lead byte, gathers the payload bits
 * and judges the value last. A length of 0 is the only sign of failure, since U+0000 also returns
 * 0, so a caller must test it before advancing.
 */
#include "core/utf8.h"

#include <cstring>

uint32_t DecodeUtf8(const uint8_t* s, size_t n, size_t& length) {
  const uint8_t b0 = s[0];
  uint32_t cp;
  if (b0 < 0x80) {
    length = 1;
    return b0;
  }
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    length = 2;
    cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    length = 3;
    cp = b0 & 0x0F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    length = 4;
    cp = b0 & 0x07;
  } else {
    length = 0;
    return 0;
  }
  if (n < length) {
    length = 0;
    return 0;
  }
  for (size_t k = 1; k < length; ++k) {
    if (!IsUtf8Continuation(s[k])) {
      length = 0;
      return 0;
    }
    cp = (cp << 6) | (s[k] & 0x3F);
  }
  // Two-byte overlong forms are excluded by the lead byte range above.
  const bool overlong = (length == 3 && cp < 0x800) || (length == 4 && cp < 0x10000);
  // The bytes E0 80 AF gather to 0x2F, which needs only one byte, so they are refused as overlong.
  if (overlong || !IsScalarValue(cp)) {
    length = 0;
    return 0;
  }
  return cp;
}

bool IsValidUtf8(const uint8_t* s, size_t n) {
  size_t i = 0;
  while (i < n) {
    while (i + 8 <= n) {
      uint64_t block;
      std::memcpy(&block, s + i, 8);
      // One high bit anywhere in the block hands over to the single-character step; the eight-byte
      // look resumes after it.
      if (block & 0x8080808080808080ull) break;
      i += 8;
    }
    if (i >= n) break;
    if (s[i] < 0x80) {
      ++i;
      continue;
    }
    size_t length;
    DecodeUtf8(s + i, n - i, length);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

void AppendUtf8(std::string& out, uint32_t cp) {
  char bytes[4];
  out.append(bytes, static_cast<size_t>(PutUtf8(bytes, cp) - bytes));
}

bool Utf8ToUtf16(std::string_view utf8, std::u16string& out) {
  out.clear();
  out.reserve(utf8.size());
  const auto* s = reinterpret_cast<const uint8_t*>(utf8.data());
  size_t i = 0;
  while (i < utf8.size()) {
    size_t length;
    uint32_t cp = DecodeUtf8(s + i, utf8.size() - i, length);
    if (length == 0) {
      out.clear();
      return false;
    }
    if (cp < 0x10000) {
      out += static_cast<char16_t>(cp);
    } else {
      // U+1F600 leaves 0xF600, which splits into 0xD83D and 0xDE00.
      cp -= 0x10000;
      out += static_cast<char16_t>(0xD800 | (cp >> 10));
      out += static_cast<char16_t>(0xDC00 | (cp & 0x3FF));
    }
    i += length;
  }
  return true;
}
