/*
 * Encodes bytes as base64 three at a time and decodes text six bits at a time, both from one
 * alphabet, which the decoder inverts into a lookup table on its first call.
 */
#include "core/base64.h"

#include <cstring>

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

struct DecodeTable {
  int8_t value[256];
  DecodeTable() {
    std::memset(value, -1, sizeof value);
    for (int i = 0; i < 64; ++i) value[static_cast<uint8_t>(kAlphabet[i])] = static_cast<int8_t>(i);
  }
};

}  // namespace

char* PutBase64(char* p, const uint8_t* s, size_t n) {
  size_t i = 0;
  for (; i + 3 <= n; i += 3) {
    const uint32_t v = (uint32_t(s[i]) << 16) | (uint32_t(s[i + 1]) << 8) | s[i + 2];
    *p++ = kAlphabet[v >> 18];
    *p++ = kAlphabet[(v >> 12) & 63];
    *p++ = kAlphabet[(v >> 6) & 63];
    *p++ = kAlphabet[v & 63];
  }
  const size_t rest = n - i;
  if (rest) {
    // One byte left over gives two digits and "==", two give three digits and "=": 0x4D alone
    // becomes "TQ==".
    const uint32_t v = (uint32_t(s[i]) << 16) | (rest == 2 ? uint32_t(s[i + 1]) << 8 : 0);
    *p++ = kAlphabet[v >> 18];
    *p++ = kAlphabet[(v >> 12) & 63];
    *p++ = rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
    *p++ = '=';
  }
  return p;
}

bool DecodeBase64(std::string_view text, std::string& bytes) {
  static const DecodeTable table;
  bytes.reserve(bytes.size() + text.size() / 4 * 3 + 3);
  uint32_t acc = 0;
  int bits = 0;
  bool padding = false;
  for (const char ch : text) {
    const uint8_t c = static_cast<uint8_t>(ch);
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') continue;
    if (c == '=') {
      padding = true;
      continue;
    }
    const int v = table.value[c];  // NOLINT(bugprone-signed-char-misuse): -1 marks a non-digit
    // Bytes appended before a refusal stay in the output.
    if (v < 0 || padding) return false;
    // At most six bits wait between digits. After T (19) and Q (16) there are twelve: the top
    // eight, 0x4D, go out and four stay.
    acc = ((acc << 6) | static_cast<uint32_t>(v)) & 0xFFFFFF;
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      bytes += static_cast<char>((acc >> bits) & 0xFF);
    }
  }
  return true;
}
