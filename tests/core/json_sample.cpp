// Writes JSON Lines for json_check.py to read back with Python's json: every code point, every
// ASCII byte, broken UTF-8, integers and doubles of every kind, each with what it should read
// back as.
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "core/json.h"
#include "core/utf8.h"

int main() {
  std::string out;
  auto line = [&out] {
    out += '\n';
    std::fwrite(out.data(), 1, out.size(), stdout);
    out.clear();
  };
  // Code points in blocks of 256: {"first": N, "s": "..."} with the block's scalar values.
  for (uint32_t first = 0; first <= kMaxCodePoint; first += 256) {
    std::string text;
    for (uint32_t cp = first; cp < first + 256; ++cp)
      if (!IsSurrogate(cp)) AppendUtf8(text, cp);
    out += "{\"first\": ";
    AppendJsonInt(first, out);
    out += ", \"s\": ";
    AppendJsonString(text, out);
    out += '}';
    line();
  }
  // Broken UTF-8 and controls between plain text: only checked to read as valid JSON in UTF-8.
  for (int b = 0; b < 256; ++b) {
    const char bytes[] = {'a', static_cast<char>(b), 'b', static_cast<char>(b), '\xC3'};
    out += "{\"broken\": ";
    AppendJsonString(std::string_view(bytes, sizeof bytes), out, b % 2 == 0);
    out += '}';
    line();
  }
  // Integers and doubles: {"bits": "HEX", "d": value} with the double's bits to compare with.
  std::mt19937_64 random(8259);
  for (int k = 0; k < 200000; ++k) {
    uint64_t bits = random();
    if (k % 4 == 1) bits &= 0x800FFFFFFFFFFFFFull;  // zeros and subnormals
    if (k % 4 == 2)
      bits = (bits & 0x800FFFFFFFFFFFFFull) | (static_cast<uint64_t>(1023 + k % 80) << 52);
    double d;
    std::memcpy(&d, &bits, 8);
    char hex[20];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(bits));
    out += "{\"bits\": \"";
    out += hex;
    out += "\", \"d\": ";
    AppendJsonDouble(d, out);
    out += ", \"i\": ";
    AppendJsonInt(static_cast<int64_t>(bits), out);
    out += '}';
    line();
  }
  for (const int64_t i : {std::numeric_limits<int64_t>::min(), int64_t{-1}, int64_t{0},
                          std::numeric_limits<int64_t>::max()}) {
    out += "{\"i\": ";
    AppendJsonInt(i, out);
    out += ", \"bits\": \"";
    out += std::to_string(i);
    out += "\"}";
    line();
  }
  return 0;
}
