// UTF-8 and UTF-16: what a valid character is, and the one decoder and encoder that every
// reader of text (the converter, the scanner's cut, the screen) goes by.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

inline constexpr uint32_t kMaxCodePoint = 0x10FFFF;
inline constexpr uint32_t kReplacementCharacter = 0xFFFD;

inline bool IsSurrogate(uint32_t u) { return u >= 0xD800 && u <= 0xDFFF; }
inline bool IsHighSurrogate(uint32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
inline bool IsLowSurrogate(uint32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }
inline uint32_t CombineSurrogates(uint32_t high, uint32_t low) {
  return 0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00);
}

// A character that UTF-8 and UTF-16 can both carry.
inline bool IsScalarValue(uint32_t cp) { return cp <= kMaxCodePoint && !IsSurrogate(cp); }

// A continuation byte, which never starts a character.
inline bool IsUtf8Continuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// The character that starts at s[0] of n > 0 bytes: its length in `length` (1 to 4), or 0 when
// the bytes there are not UTF-8 (a stray or missing continuation, an overlong form, a
// surrogate, a value past U+10FFFF).
uint32_t DecodeUtf8(const uint8_t* s, size_t n, size_t& length);

// Every byte is part of a valid character; runs of ASCII are passed eight bytes at a time.
bool IsValidUtf8(const uint8_t* s, size_t n);
inline bool IsValidUtf8(std::string_view text) {
  return IsValidUtf8(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

// Writes the UTF-8 form of a scalar value at p (room for 4 bytes); gives the end. Inline: the
// converter writes every character of a UTF-16 text through it.
inline char* PutUtf8(char* p, uint32_t cp) {
  if (cp < 0x80) {
    *p++ = static_cast<char>(cp);
  } else if (cp < 0x800) {
    *p++ = static_cast<char>(0xC0 | (cp >> 6));
    *p++ = static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    *p++ = static_cast<char>(0xE0 | (cp >> 12));
    *p++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *p++ = static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    *p++ = static_cast<char>(0xF0 | (cp >> 18));
    *p++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    *p++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *p++ = static_cast<char>(0x80 | (cp & 0x3F));
  }
  return p;
}

void AppendUtf8(std::string& out, uint32_t cp);

// Reads UTF-8 into UTF-16; false (and `out` empty) when the bytes are not valid UTF-8.
bool Utf8ToUtf16(std::string_view utf8, std::u16string& out);
