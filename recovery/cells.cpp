#include "recovery/cells.h"

#include <algorithm>
#include <unordered_set>

#include "core/utf8.h"

uint64_t ReadPayload(const PageStore& store, const PageState& state,
                     const std::vector<PageRole>* live_roles, const uint8_t* local,
                     uint32_t local_size, uint64_t payload, uint32_t first_overflow,
                     std::string& out) {
  const uint64_t wanted = std::min(payload, kMaxPayload);
  out.assign(reinterpret_cast<const char*>(local), std::min<uint64_t>(local_size, wanted));
  const uint32_t room = store.usable() - 4;
  // A chain can name no more pages than the database has; each page at most once.
  const uint64_t needed = (wanted - out.size() + room - 1) / room;
  if (needed > store.max_page()) return out.size();
  static thread_local std::vector<uint8_t> page;
  page.resize(store.page_size());
  std::unordered_set<uint32_t> seen;
  uint32_t next = first_overflow;
  while (out.size() < wanted) {
    if (next == 0 || next > store.max_page() || !seen.insert(next).second) break;
    // A deleted record's chain is whole only while its pages lie free; a page that a live
    // table or the free list's trunk has taken since holds something else.
    if (live_roles && next < live_roles->size()) {
      const PageRole role = (*live_roles)[next];
      if (role != PageRole::FreeLeaf && role != PageRole::Unused) break;
    }
    if (!store.Read(state, next, page.data())) break;
    const uint64_t take = std::min<uint64_t>(room, wanted - out.size());
    out.append(reinterpret_cast<const char*>(page.data() + 4), static_cast<size_t>(take));
    next = Get32(page.data());
  }
  return out.size();
}

namespace {

Value DecodeValue(uint64_t type, const uint8_t* p, uint64_t length) {
  if (type == 0) return Value::Null();
  if (type == 7) return Value::Real(DecodeReal(p));
  if (type < 12) return Value::Integer(DecodeInteger(type, p));
  std::string bytes(reinterpret_cast<const char*>(p), static_cast<size_t>(length));
  return type & 1 ? Value::Text(std::move(bytes)) : Value::Blob(std::move(bytes));
}

}  // namespace

bool DecodeRecord(const uint8_t* payload, uint64_t reliable, uint64_t payload_size,
                  std::vector<uint64_t>& types, std::vector<Value>& values) {
  uint32_t header = 0;
  if (!ParseRecordHeader(payload, static_cast<size_t>(reliable), payload_size, types, header))
    return false;
  values.clear();
  values.reserve(types.size());
  uint64_t at = header;
  for (uint64_t type : types) {
    uint64_t length = 0;
    SerialTypeLength(type, length);
    values.push_back(at + length <= reliable ? DecodeValue(type, payload + at, length)
                                             : Value::Unknown());
    at += length;
  }
  return true;
}

struct PageCarver::Cell {
  TableCell cell;
  uint32_t header_size = 0;
  std::vector<uint64_t> types;
};

struct PageCarver::Rebuilt {
  bool ok = false;
  int score = 0;    // 3 the cell ends where its freeblock does, 2 another cell follows it
  int matches = 0;  // values of the kind their column's type prefers
  uint32_t end = 0;
  std::vector<Value> values;
};

PageCarver::PageCarver(const PageStore& store, const std::vector<TableSchema>& tables,
                       const std::vector<PageRole>& live_roles, std::function<void(Found&&)> sink)
    : m_store(store),
      m_tables(tables),
      m_roles(live_roles),
      m_sink(std::move(sink)),
      m_limits(PayloadLimits::TableLeaf(store.usable())),
      m_usable(store.usable()),
      m_encoding(store.header().encoding),
      m_taken(store.page_size()) {}

PageCarver::TextKind PageCarver::Text(const std::string& bytes) const {
  const uint8_t* p = reinterpret_cast<const uint8_t*>(bytes.data());
  const size_t n = bytes.size();
  TextKind kind = TextKind::Clean;
  auto see = [&](uint32_t cp) {
    if (cp < 0x20 && cp != '\t' && cp != '\n' && cp != '\r') kind = TextKind::Control;
  };
  if (m_encoding == TextEncoding::Utf8) {
    for (size_t i = 0; i < n;) {
      size_t length = 0;
      const uint32_t cp = DecodeUtf8(p + i, n - i, length);
      if (!length) return TextKind::Invalid;
      see(cp);
      i += length;
    }
    return kind;
  }
  if (n % 2) return TextKind::Invalid;
  const bool little = m_encoding == TextEncoding::Utf16le;
  auto unit = [&](size_t i) -> uint32_t {
    return little ? (p[i + 1] << 8 | p[i]) : (p[i] << 8 | p[i + 1]);
  };
  for (size_t i = 0; i < n; i += 2) {
    const uint32_t u = unit(i);
    if (IsHighSurrogate(u)) {
      if (i + 3 >= n || !IsLowSurrogate(unit(i + 2))) return TextKind::Invalid;
      i += 2;
    } else if (IsLowSurrogate(u)) {
      return TextKind::Invalid;
    }
    see(u);
  }
  return kind;
}

bool PageCarver::ParseCell(const uint8_t* data, uint32_t at, uint32_t limit, Cell& c) {
  if (!ParseTableCell(data, at, limit, m_limits, c.cell) || c.cell.payload == 0) return false;
  const uint8_t* record = data + at + c.cell.header;
  if (!ParseRecordHeader(record, c.cell.local, c.cell.payload, c.types, c.header_size))
    return false;
  // A record SQLite wrote has exactly the bytes its header names.
  uint64_t body = 0;
  for (uint64_t type : c.types) {
    uint64_t length = 0;
    SerialTypeLength(type, length);
    body += length;
  }
  return !c.types.empty() && c.header_size + body == c.cell.payload;
}

// Whether a record of these serial types can be a row of the table. Whatever the evidence, the
// rowid's column holds NULL, a NOT NULL column does not, and a column of text affinity holds no
// number (SQLite turns numbers into text there). Records found only by looking at every byte
// must also have the table's count of columns and no text or blob where numbers belong.
// A table whose columns declare no type and no constraint (sqlite_sequence is one) takes any
// record of its width: it is a candidate only for records its own pages point to.
bool PageCarver::Permissive(const TableSchema& t) {
  for (const ColumnSchema& c : t.columns)
    if (c.not_null || c.affinity != Affinity::Blob) return false;
  return t.alias < 0;
}

bool PageCarver::Fits(const TableSchema& t, const std::vector<uint64_t>& types, Evidence e) const {
  if (t.without_rowid || types.empty() || types.size() > t.columns.size()) return false;
  if (e != Evidence::Pointer && Permissive(t)) return false;
  if (e == Evidence::Scanned && types.size() != t.columns.size()) return false;
  bool any_value = false;
  for (size_t i = 0; i < types.size(); ++i) {
    const ColumnSchema& c = t.columns[i];
    const uint64_t type = types[i];
    if (static_cast<int>(i) == t.alias) {
      if (type != 0) return false;
      continue;
    }
    if (type == 0) {
      if (c.not_null) return false;
      continue;
    }
    any_value = true;
    const bool number = type <= 9;
    if (c.affinity == Affinity::Text && number) return false;
    if (e == Evidence::Scanned && !number &&
        (c.affinity == Affinity::Integer || c.affinity == Affinity::Real))
      return false;
  }
  return any_value;
}

Found PageCarver::MakeFound(const PageImage& image, uint32_t at, RecordArea area) const {
  Found f;
  f.place = image.place;
  f.place.area = area;
  f.place.offset = at;
  // Within one image, a cell the page still points to is newer than one left in its free
  // space.
  f.recency = image.recency * 2 + (area == RecordArea::Cell);
  return f;
}

bool PageCarver::EmitCell(const PageImage& image, uint32_t at, const Cell& c, RecordArea area,
                          Evidence e) {
  if (e == Evidence::Scanned && c.cell.rowid <= 0) return false;
  int table = -1;
  std::vector<int> fits;
  // A page's own cells and freeblocks are its table's; its unallocated space may still hold
  // cells of a table that had the page before, so there every table that fits is a candidate.
  const bool owned = e == Evidence::Pointer || area == RecordArea::Freeblock;
  if (image.owner >= 0 && owned && Fits(m_tables[image.owner], c.types, e)) {
    table = image.owner;
  } else {
    for (size_t t = 0; t < m_tables.size(); ++t)
      if (Fits(m_tables[t], c.types, e)) fits.push_back(static_cast<int>(t));
    // Where several tables could hold the record, those whose columns' types every value
    // has (an integer where INTEGER is declared, text where TEXT is) are the likelier.
    std::vector<int> likely;
    for (int t : fits)
      if (AllPreferred(m_tables[t], c.types)) likely.push_back(t);
    if (fits.size() > 1 && !likely.empty()) fits = likely;
    if (fits.size() == 1) {
      table = fits[0];
      fits.clear();
    }
  }
  // Only a cell that the page itself points to is kept when no table takes it.
  if (table < 0 && fits.empty() && e != Evidence::Pointer) return false;

  const uint8_t* record = image.data + at + c.cell.header;
  uint64_t reliable = c.cell.local;
  const uint8_t* payload = record;
  if (c.cell.local < c.cell.payload) {
    const bool live_state = image.state.kind == PageState::Live;
    reliable = ReadPayload(m_store, image.state, live_state ? &m_roles : nullptr, record,
                           c.cell.local, c.cell.payload, c.cell.first_overflow, m_payload);
    payload = reinterpret_cast<const uint8_t*>(m_payload.data());
  }
  Found f = MakeFound(image, at, area);
  std::vector<uint64_t> types;
  if (!DecodeRecord(payload, reliable, c.cell.payload, types, f.values)) return false;
  // Text found by looking at every byte must read as text; a chained cell's must decode.
  if (e != Evidence::Pointer) {
    for (const Value& v : f.values) {
      if (v.kind != ValueKind::Text) continue;
      const TextKind kind = Text(v.bytes);
      if (kind == TextKind::Invalid || (e == Evidence::Scanned && kind == TextKind::Control))
        return false;
    }
  }
  f.table = table;
  f.fits = std::move(fits);
  f.rowid = c.cell.rowid;
  Take(at, at + std::max<uint32_t>(c.cell.size, 4));
  m_sink(std::move(f));
  return true;
}

namespace {

// Serial types whose values take `length` bytes; `low` is the known last byte of a two-byte
// type, or -1 when the type was one byte.
void TypesOfLength(uint64_t length, int low, std::vector<uint64_t>& out) {
  out.clear();
  if (low < 0) {
    static constexpr uint64_t kFixed[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    for (uint64_t t : kFixed) {
      uint64_t n = 0;
      SerialTypeLength(t, n);
      if (n == length) out.push_back(t);
    }
  }
  for (uint64_t t : {12 + 2 * length, 13 + 2 * length}) {
    const bool one_byte = t < 128;
    if (low < 0 ? one_byte : (!one_byte && t < 16384 && static_cast<int>(t & 0x7f) == low))
      out.push_back(t);
  }
}

bool Prefers(Affinity a, uint64_t type) {
  if (type == 0) return true;
  const bool integer = IsIntegerType(type), real = type == 7;
  switch (a) {
    case Affinity::Integer: return integer;
    case Affinity::Real:
    case Affinity::Numeric: return integer || real;
    case Affinity::Text: return IsTextType(type);
    case Affinity::Blob: return true;  // a column without a type keeps whatever it was given
  }
  return false;
}

}  // namespace

// A deleted cell whose first four bytes were overwritten by the freeblock's header (its offset
// to the next freeblock and its size): the payload's length and the rowid are lost, and with
// them, when they were short, the record header's size and the first column's serial type. The
// table's schema says how many columns follow; each way the lost bytes could have been laid out
// is tried, and kept when the record then ends where its freeblock ends (or where another cell
// starts) and every value fits its column. A value that more than one reading would give
// differently is Unknown.
bool PageCarver::AllPreferred(const TableSchema& t, const std::vector<uint64_t>& types) const {
  for (size_t i = 0; i < types.size() && i < t.columns.size(); ++i)
    if (!Prefers(t.columns[i].affinity, types[i])) return false;
  return true;
}

PageCarver::Rebuilt PageCarver::Rebuild(const PageImage& image, uint32_t at, uint32_t block_end,
                                        const TableSchema& t) {
  const uint8_t* data = image.data;
  const size_t n = t.columns.size();
  // The record's header, a byte at least for each column, lies within the freeblock: this
  // also bounds the work a table of very many columns can cause.
  if (n + 3 > block_end - at) return {};
  std::vector<Rebuilt> options;
  std::vector<uint64_t> types, first_types;

  // `skip` is the length of the two leading varints; the record starts after them. With four
  // or more, the record header is whole; with three, its size byte is lost; with two (a payload
  // under 128 bytes and a rowid under 128), the first column's type is lost too: one byte, or
  // the first of two whose second survives (`lost` holds that byte then).
  struct Layout {
    uint32_t skip;
    int lost;  // -2 no type lost, -1 a one-byte type lost, else the low byte of a two-byte one
  };
  std::vector<Layout> layouts;
  for (uint32_t skip = 2; skip <= 13; ++skip) {
    if (skip >= 3) {
      layouts.push_back({skip, -2});
    } else {
      layouts.push_back({skip, -1});
      if (at + 4 < m_usable && !(data[at + 4] & 0x80)) layouts.push_back({skip, data[at + 4]});
    }
  }
  for (const Layout& layout : layouts) {
    const uint32_t skip = layout.skip;
    const int lost = layout.lost;
    const uint32_t record = at + skip;
    if (record + 2 > m_usable) break;
    {
      uint32_t types_at = 0;
      uint32_t header = 0;
      if (skip >= 4) {
        uint64_t size = 0;
        const size_t len = ReadVarint(data + record, m_usable - record, size);
        if (!len || size < len + n || record + size > m_usable) continue;
        header = static_cast<uint32_t>(size);
        types_at = record + static_cast<uint32_t>(len);
      } else {
        types_at = lost >= 0 ? at + 5 : at + 4;
      }
      // The types that survive.
      types.clear();
      uint32_t p = types_at;
      const size_t known = lost == -2 ? n : n - 1;
      bool ok = true;
      for (size_t i = 0; i < known; ++i) {
        uint64_t type = 0, length = 0;
        const size_t len = p < m_usable ? ReadVarint(data + p, m_usable - p, type) : 0;
        if (!len || !SerialTypeLength(type, length)) {
          ok = false;
          break;
        }
        types.push_back(type);
        p += static_cast<uint32_t>(len);
      }
      if (!ok) continue;
      if (skip >= 4) {
        if (p != record + header) continue;
      } else {
        header = p - record;
        if (header >= 128) continue;  // the lost size was one byte
      }
      uint64_t known_body = 0;
      for (uint64_t type : types) {
        uint64_t length = 0;
        SerialTypeLength(type, length);
        known_body += length;
      }
      const uint32_t body = record + header;

      // The lengths the first value can have, each with the end the cell then has.
      std::vector<std::pair<uint64_t, int>> first_lengths;  // (length, score)
      if (lost == -2) {
        first_lengths.emplace_back(0, 0);
      } else {
        // With a one-byte payload length and rowid, the payload was under 128 bytes: no
        // overflow, and the cell is the two varints and the payload.
        const uint64_t fixed = uint64_t{body} + known_body;
        if (block_end >= fixed) first_lengths.emplace_back(block_end - fixed, 3);
        for (uint64_t len : {0, 1, 2, 3, 4, 6, 8})
          if (fixed + len < block_end) first_lengths.emplace_back(len, 2);
      }
      for (const auto& [first_length, end_score] : first_lengths) {
        uint64_t first_type = 0;
        Rebuilt r;
        uint64_t payload = header + known_body + first_length;
        if (lost != -2) {
          TypesOfLength(first_length, lost, first_types);
          // Keep the types the column can hold, preferring those of its affinity.
          const ColumnSchema& c = t.columns[0];
          std::vector<uint64_t> allowed;
          for (uint64_t type : first_types) {
            if (t.alias == 0 ? type != 0 : (type == 0 && c.not_null)) continue;
            if (c.affinity == Affinity::Text && type <= 9) continue;
            allowed.push_back(type);
          }
          if (allowed.empty() || payload >= 128) continue;
          std::vector<uint64_t> preferred;
          for (uint64_t type : allowed)
            if (Prefers(c.affinity, type)) preferred.push_back(type);
          if (!preferred.empty()) allowed = preferred;
          // A column without a type holds what it was given: text where the bytes read as
          // clean text, else a blob.
          if (c.affinity == Affinity::Blob && allowed.size() == 2 && IsBlobType(allowed[0]) &&
              IsTextType(allowed[1])) {
            const std::string bytes(reinterpret_cast<const char*>(data + body),
                                    static_cast<size_t>(first_length));
            allowed = {Text(bytes) == TextKind::Clean ? allowed[1] : allowed[0]};
          }
          // Eight bytes in a column of real affinity are a real (SQLite keeps whole
          // numbers there as integers of fewer bytes only when they fit).
          if (allowed.size() == 2 && allowed[0] == 6 && allowed[1] == 7 &&
              (c.affinity == Affinity::Real ||
               (DecodeInteger(6, data + body) >= -(int64_t{1} << 47) &&
                DecodeInteger(6, data + body) < (int64_t{1} << 47))))
            allowed = {7};
          first_type = allowed.size() == 1 ? allowed[0] : UINT64_MAX;
        }
        const size_t lp = VarintLength(payload);
        if (skip < 4 && lost != -2) {
          if (lp != 1) continue;
        } else if (lp >= skip || skip - lp > 9) {
          continue;
        }
        const uint32_t local = m_limits.Local(payload);
        const uint64_t cell = skip + uint64_t{m_limits.LocalWithPointer(payload)};
        const uint64_t end = at + std::max<uint64_t>(cell, 4);
        if (lost != -2) {
          r.score = end_score;
        } else if (end == block_end) {
          r.score = 3;
        } else if (end < block_end && Continues(data, static_cast<uint32_t>(end), block_end)) {
          r.score = 2;
        } else if (end > block_end && end <= m_usable) {
          r.score = 1;
        } else {
          continue;
        }
        if (lost != -2 && end != block_end &&
            !Continues(data, static_cast<uint32_t>(end), block_end))
          continue;
        r.end = static_cast<uint32_t>(std::min<uint64_t>(end, block_end));

        // The values: the first from its chosen type, the rest from theirs. Bytes past the
        // freeblock's end were taken by someone else when the cell ran past it.
        std::vector<uint64_t> all;
        if (lost != -2) all.push_back(first_type);
        all.insert(all.end(), types.begin(), types.end());
        const uint64_t reliable_end = std::min<uint64_t>(block_end, at + cell);
        const uint8_t* payload_bytes = data + record;
        uint64_t reliable = reliable_end > record ? reliable_end - record : 0;
        if (local < payload) {
          if (end > block_end) {
            reliable = std::min<uint64_t>(reliable, local);
          } else {
            const bool live_state = image.state.kind == PageState::Live;
            reliable =
                ReadPayload(m_store, image.state, live_state ? &m_roles : nullptr, data + record,
                            local, payload, Get32(data + record + local), m_payload);
            payload_bytes = reinterpret_cast<const uint8_t*>(m_payload.data());
          }
        }
        uint64_t offset = header;
        bool valid = true, any_value = false;
        for (size_t i = 0; i < all.size(); ++i) {
          const uint64_t type = all[i];
          uint64_t length = i == 0 && lost != -2 ? first_length : 0;
          if (type != UINT64_MAX) SerialTypeLength(type, length);
          Value v = Value::Unknown();
          if (type != UINT64_MAX && offset + length <= reliable) {
            v = DecodeValue(type, payload_bytes + offset, length);
          }
          const ColumnSchema& c = t.columns[i];
          if (static_cast<int>(i) == t.alias) {
            if (type != 0 && type != UINT64_MAX) valid = false;
            v = Value::Unknown();  // the rowid, which was lost
          } else if (type != UINT64_MAX) {
            if (type == 0 && c.not_null) valid = false;
            if (c.affinity == Affinity::Text && type != 0 && type <= 9) valid = false;
            // Control characters are rare in text and common where a reading has run into
            // the next cell's header; zeros are what secure_delete leaves.
            if (v.kind == ValueKind::Text && Text(v.bytes) != TextKind::Clean) valid = false;
            const bool zeros =
                std::all_of(v.bytes.begin(), v.bytes.end(), [](char ch) { return ch == 0; });
            if (v.kind == ValueKind::Integer || v.kind == ValueKind::Real ||
                ((v.kind == ValueKind::Text || v.kind == ValueKind::Blob) && !zeros))
              any_value = true;
            r.matches += Prefers(c.affinity, type);
          }
          r.values.push_back(std::move(v));
          offset += length;
        }
        if (!valid || !any_value) continue;
        r.ok = true;
        options.push_back(std::move(r));
      }
    }
  }
  if (options.empty()) return {};
  // The best readings: the most values of their column's kind (a freeblock merged with the
  // next one ends past the cell, and a reading that ends there takes some of the next cell for
  // a value of the wrong kind), then the surest end. Where the best disagree on a value, it is
  // Unknown.
  auto better = [](const Rebuilt& a, const Rebuilt& b) {
    return a.matches != b.matches ? a.matches > b.matches : a.score > b.score;
  };
  std::stable_sort(options.begin(), options.end(), better);
  Rebuilt best = options[0];
  for (size_t i = 1; i < options.size() && !better(options[0], options[i]); ++i) {
    for (size_t c = 0; c < best.values.size(); ++c)
      if (!SameValue(best.values[c], options[i].values[c])) best.values[c] = Value::Unknown();
    best.end = std::min(best.end, options[i].end);
  }
  bool any_value = false;
  for (const Value& v : best.values)
    any_value |= v.kind != ValueKind::Unknown && v.kind != ValueKind::Null;
  if (!any_value) return {};
  return best;
}

// Whether another cell seems to start at `at`: a whole one, or one that was freed with a
// freeblock header of its own.
bool PageCarver::StaleHeader(const uint8_t* data, uint32_t at) const {
  if (at + 4 > m_usable) return false;
  const uint32_t next = Get16(data + at), size = Get16(data + at + 2);
  return size >= 4 && at + size <= m_usable &&
         (next == 0 || (next >= at + size && next + 4 <= m_usable));
}

bool PageCarver::Continues(const uint8_t* data, uint32_t at, uint32_t limit) {
  // Within the last bytes of the region: what follows was overwritten by newer cells.
  if (at + 4 > limit) return at <= limit;
  if (StaleHeader(data, at)) return true;
  Cell c;
  if (!ParseCell(data, at, limit, c)) return false;
  for (const TableSchema& t : m_tables)
    if (Fits(t, c.types, Evidence::Chained)) return true;
  return false;
}

bool PageCarver::EmitRebuilt(const PageImage& image, uint32_t at, uint32_t block_end,
                             RecordArea area, bool exact_only, uint32_t& cell_end) {
  if (at + 4 > block_end) return false;
  int table = -1;
  std::vector<int> fits;
  Rebuilt best;
  if (image.owner >= 0) {
    best = Rebuild(image, at, block_end, m_tables[image.owner]);
    if (best.ok && best.score >= 2) table = image.owner;
  }
  // A freeblock of a live page is a cell its own table deleted; elsewhere (an older image, a
  // free page) the page may have belonged to another table then. The schema table is tried
  // only as a page's owner: its columns, text that may be NULL, would take any bytes.
  const bool owner_only = image.owner >= 0 && image.place.file == RecordFile::Database &&
                          image.place.kind == PageKind::Live;
  if (table < 0 && !owner_only) {
    Rebuilt owner = best;
    best = Rebuilt();
    // A schema may name thousands of tables; a cell is tried against the first few hundred.
    const size_t tried = std::min<size_t>(m_tables.size(), kMaxTablesTried + 1);
    for (size_t t = 1; t < tried; ++t) {
      if (static_cast<int>(t) == image.owner || Permissive(m_tables[t])) continue;
      Rebuilt r = Rebuild(image, at, block_end, m_tables[t]);
      if (!r.ok) continue;
      if (!best.ok || r.matches > best.matches ||
          (r.matches == best.matches && r.score > best.score)) {
        best = std::move(r);
        fits = {static_cast<int>(t)};
      } else if (r.score == best.score && r.matches == best.matches) {
        fits.push_back(static_cast<int>(t));
        if (r.values.size() != best.values.size()) {
          best.ok = false;  // tables of other shapes read it alike: no telling
        } else {
          for (size_t c = 0; c < best.values.size(); ++c)
            if (!SameValue(best.values[c], r.values[c])) best.values[c] = Value::Unknown();
        }
      }
    }
    if (owner.ok && (!best.ok || owner.score >= best.score)) {
      best = std::move(owner);
      table = image.owner;
      fits.clear();
    } else if (fits.size() == 1) {
      table = fits[0];
      fits.clear();
    }
  }
  if (owner_only && table < 0 && best.ok && best.score >= 1) table = image.owner;
  if (!best.ok || (exact_only && best.score < 3)) return false;
  Found f = MakeFound(image, at, area);
  f.table = table;
  f.fits = std::move(fits);
  f.values = std::move(best.values);
  cell_end = best.end;
  Take(at, std::max(cell_end, at + 4));
  m_sink(std::move(f));
  return true;
}

uint32_t PageCarver::ScanForCell(const PageImage& image, uint32_t from, uint32_t end,
                                 RecordArea area) {
  Cell c;
  for (uint32_t at = from; at + 3 <= end; ++at) {
    // A payload length and a rowid of zero bytes start no record.
    if (image.data[at] == 0 || m_taken[at]) continue;
    if (ParseCell(image.data, at, end, c) && EmitCell(image, at, c, area, Evidence::Scanned))
      return at + std::max<uint32_t>(c.cell.size, 4);
  }
  return 0;
}

// A freeblock, or a run of them merged: the first cell lost its first bytes to the block's
// header; a cell freed after its neighbour before it was merged into that neighbour whole; a
// cell freed before its neighbour after it still carries the header of the block it was.
void PageCarver::CarveFreeRegion(const PageImage& image, uint32_t start, uint32_t end,
                                 RecordArea area, bool damaged, bool scan) {
  uint32_t at = start, block_end = end;
  while (at + 4 <= end) {
    if (!damaged) {
      Cell c;
      if (!m_taken[at] && ParseCell(image.data, at, end, c) &&
          EmitCell(image, at, c, area, Evidence::Chained)) {
        at += std::max<uint32_t>(c.cell.size, 4);
        continue;
      }
      if (StaleHeader(image.data, at)) {
        damaged = true;
        // A block merged with those after it may reach past this region (into cells that
        // were written there since).
        block_end = std::min<uint32_t>(at + Get16(image.data + at + 2), end);
      }
    }
    if (damaged) {
      uint32_t cell_end = 0;
      if (!m_taken[at] && EmitRebuilt(image, at, block_end, area, false, cell_end) &&
          cell_end > at) {
        at = cell_end;
        damaged = false;
        continue;
      }
    }
    damaged = false;
    const uint32_t next = scan ? ScanForCell(image, at + 1, end, area) : 0;
    if (!next) break;
    at = next;
  }
}

// Unallocated space: cells freed at the start of the content area join it whole; a page that
// lost its last cell has all its old content here, each freed cell with its freeblock header.
// The cell pointers left past the live ones (the array shrinks, its old tail stays) say where
// old cells began.
void PageCarver::CarveGap(const PageImage& image, uint32_t start, uint32_t end,
                          uint32_t stale_pointers) {
  if (start >= end) return;
  for (uint32_t p = stale_pointers; p + 2 <= end && p < stale_pointers + 2 * 512; p += 2) {
    const uint32_t at = Get16(image.data + p);
    if (at < start || at + 4 > m_usable) break;
    if (at >= end || m_taken[at]) continue;
    Cell c;
    uint32_t cell_end = 0;
    if (ParseCell(image.data, at, end, c) &&
        EmitCell(image, at, c, RecordArea::Unallocated, Evidence::Chained)) {
      // Cells freed one after another lie side by side: the next may be whole, or carry the
      // header of the freeblock it was.
      CarveFreeRegion(image, at + std::max<uint32_t>(c.cell.size, 4), end, RecordArea::Unallocated,
                      false, false);
      continue;
    }
    // A cell the pointer names that lost its first bytes to a freeblock header; the block
    // may have grown over cells after it before they all became unallocated.
    if (StaleHeader(image.data, at) &&
        EmitRebuilt(image, at, std::min<uint32_t>(at + Get16(image.data + at + 2), end),
                    RecordArea::Unallocated, false, cell_end))
      CarveFreeRegion(image, cell_end, end, RecordArea::Unallocated, false, false);
  }
  // The rest, byte by byte; each cell found leads on to the ones beside it.
  if (const uint32_t next = ScanForCell(image, start, end, RecordArea::Unallocated))
    CarveFreeRegion(image, next, end, RecordArea::Unallocated, false, true);
}

void PageCarver::Take(uint32_t from, uint32_t to) {
  std::fill(m_taken.begin() + static_cast<std::ptrdiff_t>(std::min<size_t>(from, m_taken.size())),
            m_taken.begin() + static_cast<std::ptrdiff_t>(std::min<size_t>(to, m_taken.size())), 1);
}

void PageCarver::CarveImage(const PageImage& image, bool with_cells) {
  PageHeader h;
  // Table leaves; and the unallocated space of interior pages, which keeps the cells of the
  // leaf a page was before the tree grew over it.
  if (!ParsePageHeader(image.data, m_usable, image.place.page == 1, h) ||
      (h.type != 13 && (with_cells || h.type != 5)))
    return;
  std::fill(m_taken.begin(), m_taken.end(), 0);
  // The page's own cells: records of that image, or live rows, which nothing else may claim.
  for (uint32_t i = 0; i < h.cell_count; ++i) {
    const uint32_t at = Get16(image.data + h.start + h.size + 2 * i);
    if (at < h.CellArrayEnd() || at >= m_usable || m_taken[at]) continue;
    if (!with_cells) {
      TableCell cell;
      uint64_t rowid = 0;
      if (h.type == 13 && ParseTableCell(image.data, at, m_usable, m_limits, cell)) {
        Take(at, at + std::max<uint32_t>(cell.size, 4));
      } else if (h.type == 5 && at + 4 < m_usable) {
        const size_t n = ReadVarint(image.data + at + 4, m_usable - at - 4, rowid);
        Take(at, at + 4 + static_cast<uint32_t>(n));
      }
      continue;
    }
    Cell c;
    if (!ParseCell(image.data, at, m_usable, c)) continue;
    if (!EmitCell(image, at, c, RecordArea::Cell, Evidence::Pointer))
      Take(at, at + std::max<uint32_t>(c.cell.size, 4));
  }
  // Freeblocks ascend through the content area; a chain that turns back or overlaps ends.
  uint32_t low = std::max(h.CellArrayEnd(), std::min(h.content_start, m_usable));
  uint32_t block = h.first_freeblock;
  for (int n = 0; block && n < 65536; ++n) {
    if (block < low || block + 4 > m_usable) break;
    const uint32_t size = Get16(image.data + block + 2);
    if (size < 4 || block + size > m_usable) break;
    CarveFreeRegion(image, block, block + size, RecordArea::Freeblock, true, true);
    low = block + size;
    block = Get16(image.data + block);
  }
  const uint32_t gap_end = std::min(h.content_start, m_usable);
  CarveGap(image, h.CellArrayEnd(), gap_end, h.CellArrayEnd());
}

void PageCarver::LivePage(const PageImage& image) { CarveImage(image, false); }

void PageCarver::WholePage(const PageImage& image) { CarveImage(image, true); }

void PageCarver::TrunkPage(const PageImage& image, uint32_t list_end) {
  std::fill(m_taken.begin(), m_taken.end(), 0);
  const uint32_t from = std::max<uint32_t>(list_end, 8);
  if (const uint32_t next = ScanForCell(image, from, m_usable, RecordArea::Unallocated))
    CarveFreeRegion(image, next, m_usable, RecordArea::Unallocated, false, true);
}
