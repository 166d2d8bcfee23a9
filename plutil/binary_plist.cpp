// Binary property lists ("bplist00"): a header, the objects, a table of their offsets and a
// 32-byte trailer. The reader never builds a tree: it walks the objects from the top object
// straight into the XML text, so memory stays at the file's size plus one small record per
// nesting level. Every size and offset comes from the file and is checked before use.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/utf8.h"
#include "plutil/readers.h"

namespace {

constexpr size_t kHeaderSize = 8;
constexpr size_t kTrailerSize = 32;

// An object starts with a marker byte: its type in the high four bits, in the low four a
// length (0xF: an integer object with the length follows) or, for the simple type, the value.
enum ObjectType : uint8_t {
  kTypeSimple = 0x0,  // null, false, true
  kTypeInteger = 0x1,
  kTypeReal = 0x2,
  kTypeDate = 0x3,
  kTypeData = 0x4,
  kTypeAscii = 0x5,
  kTypeUtf16 = 0x6,
  kTypeUid = 0x8,
  kTypeArray = 0xA,
  kTypeSet = 0xC,
  kTypeDict = 0xD,
};
constexpr uint8_t kMarkerNull = 0x00, kMarkerFalse = 0x08, kMarkerTrue = 0x09;
constexpr uint8_t kMarkerDate = (kTypeDate << 4) | 0x3;  // always eight bytes
constexpr uint8_t kLengthFollows = 0x0F;

inline uint64_t ReadBigEndian(const uint8_t* p, size_t n) {
  switch (n) {
    case 1: return p[0];
    case 2: return (uint64_t(p[0]) << 8) | p[1];
    case 4: return (uint64_t(p[0]) << 24) | (uint64_t(p[1]) << 16) | (uint64_t(p[2]) << 8) | p[3];
    default: {
      uint64_t v = 0;
      for (size_t i = 0; i < n; ++i) v = (v << 8) | p[i];
      return v;
    }
  }
}

// A dictionary key as the file holds it: ASCII bytes or big-endian UTF-16 units.
struct KeyText {
  const uint8_t* text;
  size_t count;  // bytes, or units for UTF-16
  bool utf16;
  bool lone_surrogate;  // UTF-16 with a surrogate that has no partner
};

inline uint32_t RawUnit(const KeyText& k, size_t i) {
  return k.utf16 ? (uint32_t(k.text[2 * i]) << 8) | k.text[2 * i + 1] : k.text[i];
}

// The unit as the written text holds it: a surrogate without its partner is written as
// U+FFFD, so it sorts as one.
uint32_t WrittenUnit(const KeyText& k, size_t i) {
  const uint32_t u = RawUnit(k, i);
  if (!k.lone_surrogate) return u;
  if (IsHighSurrogate(u))
    return i + 1 < k.count && IsLowSurrogate(RawUnit(k, i + 1)) ? u : kReplacementCharacter;
  if (IsLowSurrogate(u))
    return i > 0 && IsHighSurrogate(RawUnit(k, i - 1)) ? u : kReplacementCharacter;
  return u;
}

bool HasLoneSurrogate(const uint8_t* text, size_t units) {
  for (size_t i = 0; i < units; ++i) {
    const uint32_t u = (uint32_t(text[2 * i]) << 8) | text[2 * i + 1];
    if (IsHighSurrogate(u)) {
      if (i + 1 >= units) return true;
      const uint32_t next = (uint32_t(text[2 * i + 2]) << 8) | text[2 * i + 3];
      if (!IsLowSurrogate(next)) return true;
      ++i;
    } else if (IsLowSurrogate(u)) {
      return true;
    }
  }
  return false;
}

// Code-unit order of the written texts. Big-endian units compare like their bytes, so texts
// of one encoding need only memcmp.
int CompareKeys(const KeyText& a, const KeyText& b) {
  const size_t n = std::min(a.count, b.count);
  if (a.utf16 == b.utf16 && !a.lone_surrogate && !b.lone_surrogate) {
    if (n) {
      const int c = std::memcmp(a.text, b.text, a.utf16 ? 2 * n : n);
      if (c) return c;
    }
  } else {
    for (size_t i = 0; i < n; ++i) {
      const uint32_t ua = WrittenUnit(a, i), ub = WrittenUnit(b, i);
      if (ua != ub) return ua < ub ? -1 : 1;
    }
  }
  return a.count < b.count ? -1 : (a.count > b.count ? 1 : 0);
}

struct DictEntry {
  KeyText key{nullptr, 0, false, false};
  size_t position;  // of the key and its value in the dictionary
};

// The written order of one dictionary's entries. Dictionaries at one level of a real file
// mostly share their key objects (and so their key references), so the order made for one
// usually serves the next as it is.
struct DictOrder {
  std::string key_refs;  // the raw key references it was made for
  std::vector<DictEntry> entries;
};

class BinaryReader {
 public:
  BinaryReader(const uint8_t* data, size_t size, PlistXmlOut& out, int max_depth)
      : m_data(data), m_size(size), m_out(out), m_max_depth(max_depth) {}

  bool Convert() {
    if (!ReadTrailer()) return false;
    m_orders.resize(static_cast<size_t>(m_max_depth) + 1);
    m_path.reserve(static_cast<size_t>(m_max_depth));
    return m_out.Header() && WriteObject(m_top, 0) && m_out.Footer();
  }

 private:
  bool Fail(const char* reason) { return m_out.Fail(reason); }

  bool ReadTrailer() {
    if (m_size < kHeaderSize + kTrailerSize + 2)
      return Fail("file too short for a binary property list");
    if (std::memcmp(m_data, "bplist00", kHeaderSize) != 0) {
      return Fail("unsupported binary property list version");
    }
    const uint8_t* t = m_data + m_size - kTrailerSize;
    m_offset_size = t[6];
    m_ref_size = t[7];
    const uint64_t count = ReadBigEndian(t + 8, 8);
    const uint64_t top = ReadBigEndian(t + 16, 8);
    const uint64_t table = ReadBigEndian(t + 24, 8);
    if (m_offset_size < 1 || m_offset_size > 8)
      return Fail("offset size in the trailer out of range");
    if (m_ref_size < 1 || m_ref_size > 8)
      return Fail("object reference size in the trailer out of range");
    if (count > UINT64_MAX / m_offset_size) return Fail("offset table size overflows");
    if (count == 0) return Fail("object count out of range");
    if (top >= count) return Fail("top object out of range");
    const size_t trailer_start = m_size - kTrailerSize;
    // The table follows at least one object and ends where the trailer starts.
    if (table < kHeaderSize + 1 || table >= trailer_start) return Fail("offset table out of range");
    if (count * m_offset_size != trailer_start - table) {
      return Fail("file length does not match the trailer");
    }
    m_count = count;
    m_top = top;
    m_table = static_cast<size_t>(table);
    return true;
  }

  // The offset of object `ref`, checked to lie in the object area.
  bool Locate(uint64_t ref, size_t& offset) {
    if (ref >= m_count) return Fail("object reference out of range");
    const uint64_t at = ReadBigEndian(m_data + m_table + ref * m_offset_size, m_offset_size);
    if (at < kHeaderSize || at >= m_table) return Fail("object offset outside the object area");
    offset = static_cast<size_t>(at);
    return true;
  }

  // The element count of the object at `offset` (from its marker or the integer behind it)
  // and where its contents start.
  bool Length(size_t offset, uint64_t& count, size_t& start) {
    const uint8_t low = m_data[offset] & 0x0F;
    if (low != kLengthFollows) {
      count = low;
      start = offset + 1;
      return true;
    }
    if (m_table - offset < 2) return Fail("length runs past the end of the object area");
    const uint8_t marker = m_data[offset + 1];
    if ((marker >> 4) != kTypeInteger || (marker & 0x0F) > 3)
      return Fail("length is not an integer");
    const size_t n = size_t(1) << (marker & 0x0F);
    if (m_table - offset - 2 < n) return Fail("length runs past the end of the object area");
    count = ReadBigEndian(m_data + offset + 2, n);
    start = offset + 2 + n;
    return true;
  }

  // `count` elements of `unit` bytes from `start` fit in the object area.
  bool Fits(size_t start, uint64_t count, size_t unit) {
    if (count > (m_table - start) / unit)
      return Fail("object runs past the end of the object area");
    return true;
  }

  bool Unknown(uint8_t marker) {
    char reason[48];
    std::snprintf(reason, sizeof reason, "unknown object type 0x%02X", marker);
    return Fail(reason);
  }

  bool WriteSigned(int indent, uint64_t bits) {
    if (bits >> 63) return m_out.Integer(indent, ~bits + 1, true);
    return m_out.Integer(indent, bits, false);
  }

  bool WriteObject(uint64_t ref, int indent) {
    size_t offset = 0;
    if (!Locate(ref, offset)) return false;
    const uint8_t marker = m_data[offset];
    const size_t room = m_table - offset - 1;  // bytes behind the marker
    const uint8_t* body = m_data + offset + 1;
    uint64_t count = 0;
    size_t start = 0;
    switch (marker >> 4) {
      case kTypeSimple:
        if (marker == kMarkerFalse) return m_out.Line(indent, "<false/>", 8);
        if (marker == kMarkerTrue) return m_out.Line(indent, "<true/>", 7);
        if (marker == kMarkerNull) return Fail("null has no XML form");
        return Unknown(marker);
      case kTypeInteger: {
        if ((marker & 0x0F) > 4) return Fail("integer longer than 16 bytes");
        const size_t n = size_t(1) << (marker & 0x0F);
        if (room < n) return Fail("object runs past the end of the object area");
        if (n == 16) {
          // The low 64 bits; signed unless the high half is zero.
          const uint64_t low = ReadBigEndian(body + 8, 8);
          if (ReadBigEndian(body, 8) == 0) return m_out.Integer(indent, low, false);
          return WriteSigned(indent, low);
        }
        // Integers of 1, 2 and 4 bytes are unsigned, of 8 bytes signed.
        const uint64_t value = ReadBigEndian(body, n);
        return n == 8 ? WriteSigned(indent, value) : m_out.Integer(indent, value, false);
      }
      case kTypeReal: {
        const uint8_t size_log = marker & 0x0F;
        if (size_log != 2 && size_log != 3) return Fail("real number is neither 4 nor 8 bytes");
        const size_t n = size_t(1) << size_log;
        if (room < n) return Fail("object runs past the end of the object area");
        const uint64_t bits = ReadBigEndian(body, n);
        if (n == 4) {
          const uint32_t bits32 = static_cast<uint32_t>(bits);
          float f;
          std::memcpy(&f, &bits32, 4);
          return m_out.Real(indent, f);
        }
        double d;
        std::memcpy(&d, &bits, 8);
        return m_out.Real(indent, d);
      }
      case kTypeDate: {
        if (marker != kMarkerDate) return Unknown(marker);
        if (room < 8) return Fail("object runs past the end of the object area");
        const uint64_t bits = ReadBigEndian(body, 8);
        double d;
        std::memcpy(&d, &bits, 8);
        return m_out.Date(indent, d);
      }
      case kTypeData:
        if (!Length(offset, count, start) || !Fits(start, count, 1)) return false;
        return m_out.Data(indent, m_data + start, static_cast<size_t>(count));
      case kTypeAscii:
        if (!Length(offset, count, start) || !Fits(start, count, 1)) return false;
        return m_out.String(indent, m_data + start, static_cast<size_t>(count), PlistText::kAscii);
      case kTypeUtf16:
        if (!Length(offset, count, start)) return false;
        if (count > UINT64_MAX / 2) return Fail("string length overflows");
        if (!Fits(start, count, 2)) return false;
        return m_out.String(indent, m_data + start, static_cast<size_t>(count),
                            PlistText::kUtf16Be);
      case kTypeUid: {
        const size_t n = (marker & 0x0F) + size_t(1);
        if (n > 8) return Fail("UID longer than 8 bytes");
        if (room < n) return Fail("object runs past the end of the object area");
        return m_out.Uid(indent, ReadBigEndian(body, n));
      }
      case kTypeArray:
        if (!Length(offset, count, start) || !Fits(start, count, m_ref_size)) return false;
        return WriteArray(offset, static_cast<size_t>(count), start, indent);
      case kTypeSet: return Fail("set has no XML form");
      case kTypeDict:
        if (!Length(offset, count, start)) return false;
        if (count > UINT64_MAX / 2) return Fail("dictionary size overflows");
        if (!Fits(start, count, 2 * size_t(m_ref_size))) return false;
        return WriteDict(offset, static_cast<size_t>(count), start, indent);
      default: return Unknown(marker);
    }
  }

  // Puts a non-empty container on the path, refusing cycles and deep nesting. The path holds
  // offsets, not object numbers, so two numbers naming one object cannot hide a cycle; it is
  // searched in full, which costs no more than the indentation the same line writes.
  bool Enter(size_t offset) {
    for (size_t on_path : m_path) {
      if (on_path == offset) return Fail("cycle in object references");
    }
    m_path.push_back(offset);
    return true;
  }

  bool TooDeep() {
    if (m_path.size() < static_cast<size_t>(m_max_depth)) return false;
    const std::string reason =
        "containers nested deeper than " + std::to_string(m_max_depth) + " levels";
    return !Fail(reason.c_str());
  }

  bool WriteArray(size_t offset, size_t count, size_t start, int indent) {
    if (TooDeep()) return false;
    if (count == 0) return m_out.Line(indent, "<array/>", 8);
    if (!Enter(offset) || !m_out.Line(indent, "<array>", 7)) return false;
    const uint8_t* refs = m_data + start;
    for (size_t i = 0; i < count; ++i) {
      if (!WriteObject(ReadBigEndian(refs + i * m_ref_size, m_ref_size), indent + 1)) return false;
    }
    m_path.pop_back();
    return m_out.Line(indent, "</array>", 8);
  }

  bool KeyAt(uint64_t ref, KeyText& key) {
    size_t offset = 0;
    if (!Locate(ref, offset)) return false;
    const uint8_t type = m_data[offset] >> 4;
    if (type != kTypeAscii && type != kTypeUtf16) return Fail("dictionary key is not a string");
    uint64_t count = 0;
    size_t start = 0;
    if (!Length(offset, count, start)) return false;
    const bool utf16 = type == kTypeUtf16;
    if (utf16 && count > UINT64_MAX / 2) return Fail("string length overflows");
    if (!Fits(start, count, utf16 ? 2 : 1)) return false;
    key = {m_data + start, static_cast<size_t>(count), utf16,
           utf16 && HasLoneSurrogate(m_data + start, static_cast<size_t>(count))};
    return true;
  }

  // Sorts the keys by UTF-16 code units. A key that occurs twice keeps its first value, as a
  // dictionary built from the file in order would.
  bool MakeOrder(const uint8_t* key_refs, size_t count, DictOrder& order) {
    order.key_refs.clear();
    order.entries.clear();
    for (size_t i = 0; i < count; ++i) {
      KeyText key{nullptr, 0, false, false};
      if (!KeyAt(ReadBigEndian(key_refs + i * m_ref_size, m_ref_size), key)) return false;
      order.entries.push_back({key, i});
    }
    auto less = [](const DictEntry& a, const DictEntry& b) {
      return CompareKeys(a.key, b.key) < 0;
    };
    std::vector<DictEntry>& e = order.entries;
    SortPlistEntries(e, less);
    e.erase(std::unique(e.begin(), e.end(),
                        [](const DictEntry& a, const DictEntry& b) {
                          return CompareKeys(a.key, b.key) == 0;
                        }),
            e.end());
    order.key_refs.assign(reinterpret_cast<const char*>(key_refs), count * m_ref_size);
    return true;
  }

  bool WriteDict(size_t offset, size_t count, size_t start, int indent) {
    if (TooDeep()) return false;
    if (count == 0) return m_out.Line(indent, "<dict/>", 7);
    if (!Enter(offset)) return false;
    // One order per nesting level: a nested dictionary never disturbs the one being written.
    DictOrder& order = m_orders[m_path.size() - 1];
    const uint8_t* key_refs = m_data + start;
    const size_t refs_size = count * m_ref_size;
    if (order.key_refs.size() != refs_size ||
        std::memcmp(order.key_refs.data(), key_refs, refs_size) != 0) {
      if (!MakeOrder(key_refs, count, order)) return false;
    }
    if (!m_out.Line(indent, "<dict>", 6)) return false;
    const uint8_t* value_refs = key_refs + refs_size;
    for (const DictEntry& entry : order.entries) {
      const KeyText& key = entry.key;
      if (!m_out.Key(indent + 1, key.text, key.count,
                     key.utf16 ? PlistText::kUtf16Be : PlistText::kAscii) ||
          !WriteObject(ReadBigEndian(value_refs + entry.position * m_ref_size, m_ref_size),
                       indent + 1)) {
        return false;
      }
    }
    m_path.pop_back();
    return m_out.Line(indent, "</dict>", 7);
  }

  const uint8_t* m_data;
  size_t m_size;
  PlistXmlOut& m_out;
  int m_max_depth;
  size_t m_offset_size = 0;
  size_t m_ref_size = 0;
  uint64_t m_count = 0;
  uint64_t m_top = 0;
  size_t m_table = 0;  // the offset table, which is also the end of the object area
  std::vector<size_t> m_path;
  std::vector<DictOrder> m_orders;
};

}  // namespace

bool ConvertBinaryPlist(const uint8_t* data, size_t size, PlistXmlOut& out, int max_depth,
                        std::string& error) {
  BinaryReader reader(data, size, out, max_depth);
  if (reader.Convert()) return true;
  error = out.error();
  return false;
}
