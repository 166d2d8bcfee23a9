// Builds small binary property lists byte by byte, so tests can say exactly what a file holds,
// including the malformed parts a writer library would never produce.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

class BplistBuilder {
 public:
  // Reference and offset sizes in bytes (1 to 8); offset size 0 picks the smallest that fits.
  explicit BplistBuilder(int ref_size = 1, int offset_size = 0)
      : m_ref_size(ref_size), m_offset_size(offset_size) {}

  // Any bytes as one object; gives its number.
  int Raw(const std::string& bytes) {
    m_objects.push_back(bytes);
    return static_cast<int>(m_objects.size()) - 1;
  }

  // A marker with its count, using the length extension from 15 on.
  static std::string Head(uint8_t type, uint64_t count) {
    std::string h;
    if (count < 15) {
      h += static_cast<char>((type << 4) | count);
      return h;
    }
    h += static_cast<char>((type << 4) | 0x0F);
    if (count <= 0xFF) h += '\x10' + BigEndian(count, 1);
    else if (count <= 0xFFFF) h += '\x11' + BigEndian(count, 2);
    else if (count <= 0xFFFFFFFFull) h += '\x12' + BigEndian(count, 4);
    else h += '\x13' + BigEndian(count, 8);
    return h;
  }

  static std::string BigEndian(uint64_t v, int n) {
    std::string s(static_cast<size_t>(n), '\0');
    for (int i = n - 1; i >= 0; --i, v >>= 8)
      s[static_cast<size_t>(i)] = static_cast<char>(v & 0xFF);
    return s;
  }

  int Bool(bool b) { return Raw(std::string(1, b ? '\x09' : '\x08')); }

  // The way writers store integers: unsigned in 1, 2 or 4 bytes when they fit, else 8 signed.
  int Int(int64_t v) {
    if (v >= 0 && v <= 0xFF) return Raw('\x10' + BigEndian(static_cast<uint64_t>(v), 1));
    if (v >= 0 && v <= 0xFFFF) return Raw('\x11' + BigEndian(static_cast<uint64_t>(v), 2));
    if (v >= 0 && v <= 0xFFFFFFFFll) return Raw('\x12' + BigEndian(static_cast<uint64_t>(v), 4));
    return Raw('\x13' + BigEndian(static_cast<uint64_t>(v), 8));
  }
  int Int128(uint64_t high, uint64_t low) {
    return Raw('\x14' + BigEndian(high, 8) + BigEndian(low, 8));
  }

  int Real(double d) {
    uint64_t bits;
    std::memcpy(&bits, &d, 8);
    return Raw('\x23' + BigEndian(bits, 8));
  }
  int Real4(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    return Raw('\x22' + BigEndian(bits, 4));
  }
  int Date(double seconds_since_2001) {
    uint64_t bits;
    std::memcpy(&bits, &seconds_since_2001, 8);
    return Raw('\x33' + BigEndian(bits, 8));
  }
  int Data(const std::string& bytes) { return Raw(Head(0x4, bytes.size()) + bytes); }
  int Ascii(const std::string& text) { return Raw(Head(0x5, text.size()) + text); }
  int Utf16(const std::u16string& text) {
    std::string body;
    for (char16_t u : text) body += BigEndian(u, 2);
    return Raw(Head(0x6, text.size()) + body);
  }
  int Uid(uint64_t value, int bytes) {
    return Raw(std::string(1, static_cast<char>(0x80 | (bytes - 1))) + BigEndian(value, bytes));
  }
  int Array(const std::vector<int>& items) {
    std::string s = Head(0xA, items.size());
    for (int r : items) s += Ref(r);
    return Raw(s);
  }
  int Dict(const std::vector<std::pair<int, int>>& entries) {
    std::string s = Head(0xD, entries.size());
    for (const auto& e : entries) s += Ref(e.first);
    for (const auto& e : entries) s += Ref(e.second);
    return Raw(s);
  }
  // An object filled in later (for cycles): reserve its number now, Set it afterwards.
  int Placeholder() { return Raw(std::string()); }
  void Set(int object, int replacement) {
    m_objects[static_cast<size_t>(object)] = m_objects[static_cast<size_t>(replacement)];
  }

  std::string Ref(uint64_t object) const { return BigEndian(object, m_ref_size); }

  // The whole file, with `top` as the top object (the last one by default).
  std::string Build(int top = -1) const {
    std::string file = "bplist00";
    std::vector<uint64_t> offsets;
    for (const std::string& o : m_objects) {
      offsets.push_back(file.size());
      file += o;
    }
    int offset_size = m_offset_size;
    if (offset_size == 0) {
      offset_size = 1;
      while (offset_size < 8 && (file.size() >> (8 * offset_size)) != 0) ++offset_size;
    }
    const uint64_t table = file.size();
    for (uint64_t off : offsets) file += BigEndian(off, offset_size);
    file += std::string(6, '\0');
    file += static_cast<char>(offset_size);
    file += static_cast<char>(m_ref_size);
    file += BigEndian(m_objects.size(), 8);
    file += BigEndian(top < 0 ? m_objects.size() - 1 : static_cast<uint64_t>(top), 8);
    file += BigEndian(table, 8);
    return file;
  }

  // Trailer fields of a built file, by their byte position within the trailer.
  enum Field { kOffsetSize = 6, kRefSize = 7, kCount = 8, kTop = 16, kTable = 24 };
  static void Patch(std::string& file, Field field, uint64_t value) {
    const size_t at = file.size() - 32 + field;
    const std::string bytes = field < kCount ? BigEndian(value, 1) : BigEndian(value, 8);
    file.replace(at, bytes.size(), bytes);
  }

 private:
  int m_ref_size;
  int m_offset_size;
  std::vector<std::string> m_objects;
};
