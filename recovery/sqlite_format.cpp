/*
 * Decodes SQLite's on-disk structures from raw bytes and rejects those that cannot be valid. The
 * database header comes first, since its usable page size governs page headers, payload limits and
 * cells; a cell leads to a record header, whose serial types tell how to decode each value. After
 * a false return the outputs may be partly filled and must not be used.
 */
#include "recovery/sqlite_format.h"

#include <cstring>

// Serial types 5 and 6 take 6 and 8 bytes, not 5 and 6, hence the table; 8 and 9 are the constants
// 0 and 1 and read nothing from p.
int64_t DecodeInteger(uint64_t type, const uint8_t* p) {
  if (type == 8) return 0;
  if (type == 9) return 1;
  static constexpr uint8_t kBytes[7] = {0, 1, 2, 3, 4, 6, 8};
  const size_t n = type <= 6 ? kBytes[type] : 0;
  if (n == 0) return 0;
  // Sign-extended from the first byte, then the rest shifted in; done unsigned so that no
  // value overflows.
  uint64_t v = (p[0] & 0x80) ? ~uint64_t{0} : 0;
  // For type 1 and the byte 0xFE, all ones shifted by 8 and joined with 0xFE give -2.
  for (size_t i = 0; i < n; ++i) v = (v << 8) | p[i];
  return static_cast<int64_t>(v);
}

double DecodeReal(const uint8_t* p) {
  uint64_t bits = 0;
  for (int i = 0; i < 8; ++i) bits = (bits << 8) | p[i];
  double d;
  std::memcpy(&d, &bits, sizeof d);
  return d;
}

// Reads fields up to offset 95, so p must hold the whole 100-byte header.
bool ParseDbHeader(const uint8_t* p, DbHeader& header) {
  if (std::memcmp(p, kSqliteMagic.data(), kSqliteMagic.size()) != 0) return false;
  uint32_t page_size = Get16(p + 16);
  // 65536 does not fit the two-byte field, so the format stores it as 1.
  if (page_size == 1) page_size = 65536;
  if (page_size < 512 || page_size > 65536 || (page_size & (page_size - 1))) return false;
  const uint32_t reserved = p[20];
  // The format keeps at least 480 usable bytes a page.
  if (page_size - reserved < 480) return false;
  header.page_size = page_size;
  header.usable = page_size - reserved;
  // The count in the header holds only when it was written by the version that last changed
  // the file (the change counter equals the version-valid-for number).
  const uint32_t count = Get32(p + 28);
  // 0 means that the count is not known from the header.
  header.page_count = (count && Get32(p + 24) == Get32(p + 92)) ? count : 0;
  header.freelist_trunk = Get32(p + 32);
  header.freelist_count = Get32(p + 36);
  header.largest_root = Get32(p + 52);
  header.schema_format = Get32(p + 44);
  const uint32_t encoding = Get32(p + 56);
  header.encoding = encoding == 2   ? TextEncoding::Utf16le
                    : encoding == 3 ? TextEncoding::Utf16be
                                    : TextEncoding::Utf8;
  return true;
}

bool ParsePageHeader(const uint8_t* page, uint32_t usable, bool first_page, PageHeader& h) {
  // Page 1 begins with the database header, but its cell offsets still count from the start of the
  // page.
  h.start = first_page ? 100 : 0;
  const uint8_t* p = page + h.start;
  h.type = p[0];
  // Interior index, interior table, leaf index and leaf table pages, in that order.
  if (h.type != 2 && h.type != 5 && h.type != 10 && h.type != 13) return false;
  h.size = h.IsLeaf() ? 8 : 12;
  h.first_freeblock = Get16(p + 1);
  h.cell_count = Get16(p + 3);
  h.content_start = Get16(p + 5);
  if (h.content_start == 0) h.content_start = 65536;
  h.fragmented = p[7];
  h.right_child = h.IsLeaf() ? 0 : Get32(p + 8);
  if (h.start + h.size > usable || h.CellArrayEnd() > usable) return false;
  // A page with cells has its content area after the pointers; an empty page may say 65536.
  if (h.cell_count && (h.content_start < h.CellArrayEnd() || h.content_start > usable))
    return false;
  return true;
}

// With 4096 usable bytes, a table leaf keeps up to 4061 bytes in the cell and at least 489 when it
// spills.
PayloadLimits PayloadLimits::TableLeaf(uint32_t usable) {
  PayloadLimits l;
  l.usable = usable;
  l.max_local = usable - 35;
  l.min_local = (usable - 12) * 32 / 255 - 23;
  return l;
}

PayloadLimits PayloadLimits::Index(uint32_t usable) {
  PayloadLimits l;
  l.usable = usable;
  l.max_local = (usable - 12) * 64 / 255 - 23;
  l.min_local = (usable - 12) * 32 / 255 - 23;
  return l;
}

// The remainder is chosen to fill the overflow pages exactly. With 4096 usable bytes, a payload of
// 5000 gives 489 + 4511 % 4092 = 908 bytes local and 4092 on one overflow page. A payload of 4500
// gives 4500, above the 4061 allowed, so only 489 stay.
uint32_t PayloadLimits::Local(uint64_t payload) const {
  if (payload <= max_local) return static_cast<uint32_t>(payload);
  const uint32_t k = static_cast<uint32_t>(min_local + (payload - min_local) % (usable - 4));
  return k <= max_local ? k : min_local;
}

bool ParseTableCell(const uint8_t* page, uint32_t offset, uint32_t end, const PayloadLimits& limits,
                    TableCell& cell) {
  if (offset >= end) return false;
  const uint8_t* p = page + offset;
  const size_t room = end - offset;
  uint64_t rowid = 0;
  const size_t a = ReadVarint(p, room, cell.payload);
  if (!a) return false;
  const size_t b = ReadVarint(p + a, room - a, rowid);
  if (!b) return false;
  cell.rowid = static_cast<int64_t>(rowid);
  cell.header = static_cast<uint32_t>(a + b);
  cell.local = limits.Local(cell.payload);
  // Added in 64 bits and checked against the room before the overflow page number is read behind
  // the local bytes.
  const uint64_t size = uint64_t{cell.header} + limits.LocalWithPointer(cell.payload);
  if (size > room) return false;
  cell.size = static_cast<uint32_t>(size);
  cell.first_overflow = cell.local < cell.payload ? Get32(p + cell.header + cell.local) : 0;
  return true;
}

// The size varint counts itself. The bytes 03 01 0F describe a one-byte integer and a one-byte
// text: 3 + 2 needs a payload of at least 5. The header must lie wholly within the available
// bytes, while the body may continue on overflow pages.
bool ParseRecordHeader(const uint8_t* p, size_t available, uint64_t payload,
                       std::vector<uint64_t>& types, uint32_t& header_size) {
  types.clear();
  uint64_t size = 0;
  const size_t first = ReadVarint(p, available, size);
  if (!first || size < first || size > available || size > payload) return false;
  size_t at = first;
  uint64_t body = 0;
  while (at < size) {
    uint64_t type = 0, length = 0;
    const size_t n = ReadVarint(p + at, static_cast<size_t>(size - at), type);
    if (!n || !SerialTypeLength(type, length)) return false;
    at += n;
    body += length;
    // Checked at each step so that huge lengths cannot wrap the sum.
    if (body > payload) return false;
    types.push_back(type);
  }
  if (size + body > payload) return false;
  header_size = static_cast<uint32_t>(size);
  return true;
}

// The page holding the byte at 1 GiB, which SQLite uses for locks and not for data: page 262145
// with 4096-byte pages.
bool IsLockBytePage(uint32_t page, uint32_t page_size) {
  return page == 0x40000000u / page_size + 1;
}

bool IsPointerMapPage(uint32_t page, const DbHeader& header) {
  // A largest root of 0 means no auto-vacuum, and so no pointer maps.
  if (!header.largest_root || page < 2) return false;
  // A map page has five bytes for each page it covers, plus itself: 4096 / 5 + 1 = 820, so maps
  // are pages 2, 822, 1642.
  const uint32_t span = header.usable / 5 + 1;
  uint32_t map = (page - 2) / span * span + 2;
  // A map that would fall on the lock page moves to the next one.
  if (IsLockBytePage(map, header.page_size)) ++map;
  return map == page;
}
