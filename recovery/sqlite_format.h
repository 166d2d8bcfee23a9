// The SQLite file format read from bytes: the database header, b-tree page headers, cells,
// varints and records. Every reader here takes the number of bytes it may look at and refuses
// what does not fit, since the bytes may have been shaped by anyone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

inline constexpr std::string_view kSqliteMagic{"SQLite format 3\0", 16};

inline uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
inline uint32_t Get32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
         static_cast<uint32_t>(p[2]) << 8 | p[3];
}

// The varint at p, of at most n bytes there: its length (1 to 9), or 0 when it runs past n.
inline size_t ReadVarint(const uint8_t* p, size_t n, uint64_t& value) {
  uint64_t v = 0;
  for (size_t i = 0; i < 8; ++i) {
    if (i >= n) return 0;
    v = (v << 7) | (p[i] & 0x7f);
    if (!(p[i] & 0x80)) {
      value = v;
      return i + 1;
    }
  }
  if (n < 9) return 0;
  value = (v << 8) | p[8];
  return 9;
}

inline size_t VarintLength(uint64_t v) {
  if (v > 0x00ffffffffffffffull) return 9;
  size_t n = 1;
  while (v >>= 7) ++n;
  return n;
}

// The length of a value of serial type `type`; false for the types no record holds (10, 11).
inline bool SerialTypeLength(uint64_t type, uint64_t& length) {
  static constexpr uint8_t kFixed[12] = {0, 1, 2, 3, 4, 6, 8, 8, 0, 0, 0, 0};
  if (type == 10 || type == 11) return false;
  length = type < 12 ? kFixed[type] : (type - 12) / 2;
  return true;
}
inline bool IsTextType(uint64_t type) { return type >= 13 && (type & 1); }
inline bool IsBlobType(uint64_t type) { return type >= 12 && !(type & 1); }
inline bool IsIntegerType(uint64_t type) {
  return (type >= 1 && type <= 6) || type == 8 || type == 9;
}

// The big-endian two's-complement integer of serial type 1..6, 8 or 9.
int64_t DecodeInteger(uint64_t type, const uint8_t* p);
double DecodeReal(const uint8_t* p);

enum class TextEncoding : uint8_t { Utf8 = 1, Utf16le = 2, Utf16be = 3 };

struct DbHeader {
  uint32_t page_size = 0;
  uint32_t usable = 0;      // page size less the bytes reserved at each page's end
  uint32_t page_count = 0;  // 0 when the header's own count is not to be trusted
  uint32_t freelist_trunk = 0;
  uint32_t freelist_count = 0;
  uint32_t largest_root = 0;  // non-zero: auto-vacuum, with pointer-map pages
  uint32_t schema_format = 0;
  TextEncoding encoding = TextEncoding::Utf8;
};

// The 100 bytes at the start of a database; false when they are not a database's header (no
// magic, or a page size or reserve that no database has).
bool ParseDbHeader(const uint8_t* p, DbHeader& header);

// What a b-tree page says of itself.
struct PageHeader {
  uint8_t type = 0;    // 2 index interior, 5 table interior, 10 index leaf, 13 table leaf
  uint32_t start = 0;  // 100 on page 1, else 0
  uint32_t size = 0;   // 8 for leaves, 12 for interior pages
  uint32_t first_freeblock = 0;
  uint32_t cell_count = 0;
  uint32_t content_start = 0;
  uint32_t fragmented = 0;
  uint32_t right_child = 0;
  uint32_t CellArrayEnd() const { return start + size + 2 * cell_count; }
  bool IsLeaf() const { return type == 10 || type == 13; }
};

// The page header at the start of `page` (page 1: after the database header). False when the
// type byte is no b-tree page's or the counts do not fit in `usable` bytes.
bool ParsePageHeader(const uint8_t* page, uint32_t usable, bool first_page, PageHeader& header);

// How much of a payload stays on a b-tree page (the rest goes to overflow pages).
struct PayloadLimits {
  uint32_t usable = 0, max_local = 0, min_local = 0;
  static PayloadLimits TableLeaf(uint32_t usable);
  static PayloadLimits Index(uint32_t usable);
  // Bytes kept on the page for a payload of `payload` bytes.
  uint32_t Local(uint64_t payload) const;
  // Bytes of the cell on the page after its leading varints: the local payload and, when the
  // payload overflows, the 4-byte number of its first overflow page.
  uint32_t LocalWithPointer(uint64_t payload) const {
    const uint32_t local = Local(payload);
    return local < payload ? local + 4 : local;
  }
};

// A table leaf cell's leading varints.
struct TableCell {
  uint64_t payload = 0;
  int64_t rowid = 0;
  uint32_t header = 0;  // bytes of the two varints
  uint32_t local = 0;   // payload bytes on the page
  uint32_t size = 0;    // the whole cell on the page
  uint32_t first_overflow = 0;
};

// Parses the table leaf cell at page[offset] within page[0..end).
bool ParseTableCell(const uint8_t* page, uint32_t offset, uint32_t end, const PayloadLimits& limits,
                    TableCell& cell);

// The serial types of a record's header, read from its first `available` bytes of a payload of
// `payload` bytes. False when the header is malformed, holds a reserved type, runs past the
// bytes, or names more bytes of values than the payload has.
bool ParseRecordHeader(const uint8_t* p, size_t available, uint64_t payload,
                       std::vector<uint64_t>& types, uint32_t& header_size);

// Pages that are never b-tree, free-list or overflow pages: the pointer maps of an auto-vacuum
// database and the page that holds the file's lock bytes.
bool IsPointerMapPage(uint32_t page, const DbHeader& header);
bool IsLockBytePage(uint32_t page, uint32_t page_size);
