#include "recovery/carve.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "core/utf8.h"
#include "recovery/cells.h"
#include "recovery/pages.h"

namespace {

// Recency of page images: the journal's (older than the file), the log's earlier uses, the
// file's own pages, then the log's current frames in order.
constexpr uint64_t kEarlierLog = uint64_t{1} << 32;
constexpr uint64_t kFile = uint64_t{2} << 32;
constexpr uint64_t kCurrentLog = uint64_t{3} << 32;

uint64_t FrameRecency(const WalFrame& f, uint32_t frame) {
  const bool current = f.state == FrameState::Committed || f.state == FrameState::Uncommitted;
  return (current ? kCurrentLog : kEarlierLog) + frame;
}

size_t HashBytes(const std::string& s) { return std::hash<std::string>()(s); }

size_t HashValue(const Value& v) {
  size_t h = static_cast<size_t>(v.kind) * 0x9e3779b97f4a7c15ull;
  switch (v.kind) {
    case ValueKind::Integer: h ^= std::hash<int64_t>()(v.integer); break;
    case ValueKind::Real: {
      uint64_t bits;
      std::memcpy(&bits, &v.real, sizeof bits);
      h ^= std::hash<uint64_t>()(bits);
      break;
    }
    case ValueKind::Text:
    case ValueKind::Blob: h ^= HashBytes(v.bytes); break;
    default: break;
  }
  return h;
}

// HashValue of the value a record stores as `type` in `p[0..length)`, without decoding it.
size_t HashStored(uint64_t type, const uint8_t* p, uint64_t length) {
  if (type == 0) return HashValue(Value::Null());
  if (type == 7) return HashValue(Value::Real(DecodeReal(p)));
  if (type < 12) return HashValue(Value::Integer(DecodeInteger(type, p)));
  const ValueKind kind = type & 1 ? ValueKind::Text : ValueKind::Blob;
  return (static_cast<size_t>(kind) * 0x9e3779b97f4a7c15ull) ^
         std::hash<std::string_view>()(
             std::string_view(reinterpret_cast<const char*>(p), static_cast<size_t>(length)));
}

size_t Mix(size_t h, size_t v) { return h ^ (v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2)); }

// A record as found, with its copies, while it is compared with the live rows.
struct Candidate {
  Found found;
  uint32_t copies = 1;
  bool live_copy = false;   // it equals a live row
  bool rowid_live = false;  // a live row has its rowid, with other values
  bool merged = false;      // folded into a fuller copy of itself
};

size_t CandidateHash(const Found& f) {
  size_t h = Mix(std::hash<int>()(f.table), f.rowid ? std::hash<int64_t>()(*f.rowid) : 7);
  for (int t : f.fits) h = Mix(h, std::hash<int>()(t));
  for (const Value& v : f.values) h = Mix(h, HashValue(v));
  return h;
}

bool SameRecord(const Found& a, const Found& b) {
  if (a.table != b.table || a.fits != b.fits || a.rowid != b.rowid ||
      a.values.size() != b.values.size())
    return false;
  for (size_t i = 0; i < a.values.size(); ++i)
    if (!SameValue(a.values[i], b.values[i])) return false;
  return true;
}

// Every value the record could read equals the live row's. The rowid's column is left out (a
// record stores NULL there), and so is a value of either side that could not be read: a record
// is taken for a copy of a live row rather than risk calling a live row deleted.
bool MatchesLive(const std::vector<Value>& record, const std::vector<Value>& live, int alias) {
  const size_t n = std::min(record.size(), live.size());
  for (size_t i = 0; i < n; ++i) {
    if (static_cast<int>(i) == alias) continue;
    if (record[i].kind == ValueKind::Unknown || live[i].kind == ValueKind::Unknown) continue;
    if (!SameValue(record[i], live[i])) return false;
  }
  return true;
}

// UTF-8 of text in the database's encoding; undecodable bytes become U+FFFD.
std::string TextToUtf8(const std::string& raw, TextEncoding encoding) {
  std::string out;
  const uint8_t* p = reinterpret_cast<const uint8_t*>(raw.data());
  const size_t n = raw.size();
  if (encoding == TextEncoding::Utf8) {
    if (IsValidUtf8(p, n)) return raw;
    for (size_t i = 0; i < n;) {
      size_t length = 0;
      const uint32_t cp = DecodeUtf8(p + i, n - i, length);
      if (length == 0) {
        AppendUtf8(out, kReplacementCharacter);
        ++i;
      } else {
        AppendUtf8(out, cp);
        i += length;
      }
    }
    return out;
  }
  const bool little = encoding == TextEncoding::Utf16le;
  auto unit = [&](size_t i) -> uint32_t {
    return little ? (p[i + 1] << 8 | p[i]) : (p[i] << 8 | p[i + 1]);
  };
  size_t i = 0;
  for (; i + 1 < n; i += 2) {
    const uint32_t u = unit(i);
    if (IsHighSurrogate(u) && i + 3 < n && IsLowSurrogate(unit(i + 2))) {
      AppendUtf8(out, CombineSurrogates(u, unit(i + 2)));
      i += 2;
    } else {
      AppendUtf8(out, IsSurrogate(u) ? kReplacementCharacter : u);
    }
  }
  if (i < n) AppendUtf8(out, kReplacementCharacter);
  return out;
}

class Carver {
 public:
  explicit Carver(const CarveOptions& options) : m_options(options) {}

  CarveResult Run(const ByteSource& db, const ByteSource* wal, const ByteSource* journal);

 private:
  // Visits the b-trees whose roots are `level` (each with a tag of the caller's) as the live
  // state holds them, each page once: `visit` gets every page with its header (interior ones
  // too) and the tag of the tree it was reached from.
  using TreeRoot = std::pair<uint32_t, int>;
  void WalkTrees(
      std::vector<TreeRoot> level,
      const std::function<void(uint32_t, const uint8_t*, const PageHeader&, int)>& visit);
  // The payload of a live cell of a table leaf, whole where its overflow chain allows.
  bool LiveRecord(const uint8_t* data, uint32_t at, TableCell& cell, std::vector<Value>& values);
  void ReadSchema();
  void MarkPages();
  void MarkOverflow(uint32_t first, uint64_t payload, uint32_t local);
  void FindDroppedTables();
  void CarveAll();
  void Add(Found&& f);
  void CompareWithLive();
  void FoldPartialCopies();
  CarveResult Finish();

  const CarveOptions& m_options;
  PageStore m_store;
  std::vector<TableSchema> m_tables;  // [0] the schema table, then live tables, then dropped
  size_t m_live_tables = 0;
  std::vector<uint32_t> m_other_roots;  // indexes and tables without rowid
  std::vector<PageRole> m_roles;
  std::vector<int32_t> m_owner;  // the table of a table page, or the dropped table of a free one
  std::vector<uint32_t> m_trunk_end;  // the end of a trunk page's list
  std::vector<uint32_t> m_seen;       // the walk that last visited each page
  uint32_t m_walk = 0;
  std::vector<uint8_t> m_page;
  std::string m_payload;
  std::vector<uint64_t> m_types;

  std::vector<Candidate> m_candidates;
  std::unordered_multimap<size_t, uint32_t> m_index;
};

void Carver::WalkTrees(
    std::vector<TreeRoot> level,
    const std::function<void(uint32_t, const uint8_t*, const PageHeader&, int)>& visit) {
  // All trees at once, a level at a time, each level in the order of its pages in the file:
  // the trees' pages lie interleaved through the file, and the leaves of an index whose keys
  // came in no order lie all over it, so reading each tree in key order would go through the
  // file back and forth, again for every tree.
  ++m_walk;
  std::vector<TreeRoot> next;
  std::vector<uint8_t> data(m_store.page_size());
  while (!level.empty()) {
    std::sort(level.begin(), level.end());
    next.clear();
    for (const auto& [page, tag] : level) {
      if (page == 0 || page > m_store.max_page() || m_seen[page] == m_walk) continue;
      m_seen[page] = m_walk;
      PageHeader h;
      if (!m_store.Read({}, page, data.data()) ||
          !ParsePageHeader(data.data(), m_store.usable(), page == 1, h))
        continue;
      visit(page, data.data(), h, tag);
      if (h.IsLeaf()) continue;
      next.emplace_back(h.right_child, tag);
      for (uint32_t i = 0; i < h.cell_count; ++i) {
        const uint32_t at = Get16(data.data() + h.start + h.size + 2 * i);
        if (at + 4 <= m_store.usable()) next.emplace_back(Get32(data.data() + at), tag);
      }
    }
    level.swap(next);
  }
}

bool Carver::LiveRecord(const uint8_t* data, uint32_t at, TableCell& cell,
                        std::vector<Value>& values) {
  const PayloadLimits limits = PayloadLimits::TableLeaf(m_store.usable());
  if (!ParseTableCell(data, at, m_store.usable(), limits, cell)) return false;
  const uint8_t* local = data + at + cell.header;
  const uint8_t* payload = local;
  uint64_t reliable = cell.local;
  if (cell.local < cell.payload) {
    reliable = ReadPayload(m_store, {}, nullptr, local, cell.local, cell.payload,
                           cell.first_overflow, m_payload);
    payload = reinterpret_cast<const uint8_t*>(m_payload.data());
  }
  return DecodeRecord(payload, reliable, cell.payload, m_types, values);
}

void Carver::ReadSchema() {
  m_tables.push_back(SchemaTableSchema());
  const TextEncoding encoding = m_store.header().encoding;
  std::vector<Value> values;
  WalkTrees({{1, 0}}, [&](uint32_t, const uint8_t* data, const PageHeader& h, int) {
    if (h.type != 13) return;
    for (uint32_t i = 0; i < h.cell_count; ++i) {
      const uint32_t at = Get16(data + h.start + h.size + 2 * i);
      TableCell cell;
      if (!LiveRecord(data, at, cell, values) || values.size() < 5) continue;
      auto text = [&](size_t c) {
        return values[c].kind == ValueKind::Text ? TextToUtf8(values[c].bytes, encoding)
                                                 : std::string();
      };
      const std::string type = text(0);
      const uint32_t root = values[3].kind == ValueKind::Integer && values[3].integer > 0 &&
                                    values[3].integer <= UINT32_MAX
                                ? static_cast<uint32_t>(values[3].integer)
                                : 0;
      if (root == 0) continue;
      TableSchema t;
      if (type == "table" && ParseCreateTable(text(4), t) && !t.without_rowid) {
        t.name = text(1);
        t.root = root;
        m_tables.push_back(std::move(t));
      } else {
        m_other_roots.push_back(root);
      }
    }
  });
  m_live_tables = m_tables.size();
}

void Carver::MarkOverflow(uint32_t first, uint64_t payload, uint32_t local) {
  const uint32_t room = m_store.usable() - 4;
  uint64_t left = (payload - local + room - 1) / room;
  std::vector<uint8_t> data(m_store.page_size());
  for (uint32_t page = first; left-- > 0 && page && page <= m_store.max_page();) {
    if (m_roles[page] != PageRole::Unused) return;
    m_roles[page] = PageRole::Overflow;
    if (!m_store.Read({}, page, data.data())) return;
    page = Get32(data.data());
  }
}

void Carver::MarkPages() {
  const uint32_t max = m_store.max_page();
  m_roles.assign(max + 1, PageRole::Unused);
  m_owner.assign(max + 1, -1);
  m_trunk_end.assign(max + 1, 0);
  for (uint32_t page = 1; page <= max; ++page) {
    if (IsPointerMapPage(page, m_store.header())) m_roles[page] = PageRole::PointerMap;
    if (IsLockBytePage(page, m_store.page_size())) m_roles[page] = PageRole::LockByte;
  }
  const PayloadLimits leaf = PayloadLimits::TableLeaf(m_store.usable());
  const PayloadLimits index = PayloadLimits::Index(m_store.usable());
  // Tables have their index as tag, indexes and tables without rowid -1.
  std::vector<TreeRoot> roots;
  for (size_t t = 0; t < m_live_tables; ++t) roots.emplace_back(m_tables[t].root, t);
  for (uint32_t root : m_other_roots) roots.emplace_back(root, -1);
  WalkTrees(roots, [&](uint32_t page, const uint8_t* data, const PageHeader& h, int t) {
    if (m_roles[page] != PageRole::Unused) return;
    if (t >= 0) {
      m_roles[page] = h.type == 13 ? PageRole::TableLeaf : PageRole::TableInterior;
      m_owner[page] = t;
      if (h.type != 13) return;
      for (uint32_t i = 0; i < h.cell_count; ++i) {
        TableCell cell;
        const uint32_t at = Get16(data + h.start + h.size + 2 * i);
        if (ParseTableCell(data, at, m_store.usable(), leaf, cell) && cell.first_overflow)
          MarkOverflow(cell.first_overflow, cell.payload, cell.local);
      }
      return;
    }
    m_roles[page] = PageRole::Index;
    if (h.type != 2 && h.type != 10) return;
    for (uint32_t i = 0; i < h.cell_count; ++i) {
      uint32_t at = Get16(data + h.start + h.size + 2 * i) + (h.type == 2 ? 4 : 0);
      uint64_t payload = 0;
      if (at >= m_store.usable()) continue;
      const size_t n = ReadVarint(data + at, m_store.usable() - at, payload);
      const uint32_t local = index.Local(payload);
      if (n && local < payload && at + n + local + 4 <= m_store.usable())
        MarkOverflow(Get32(data + at + n + local), payload, local);
    }
  });
  // The free list: trunk pages, each naming leaf pages and the next trunk.
  std::vector<uint8_t> data(m_store.page_size());
  const uint32_t most = m_store.usable() / 4 - 2;
  for (uint32_t trunk = m_store.header().freelist_trunk;
       trunk && trunk <= max && m_roles[trunk] == PageRole::Unused;) {
    m_roles[trunk] = PageRole::FreeTrunk;
    if (!m_store.Read({}, trunk, data.data())) break;
    const uint32_t count = std::min(Get32(data.data() + 4), most);
    m_trunk_end[trunk] = 8 + 4 * count;
    for (uint32_t i = 0; i < count; ++i) {
      const uint32_t leaf_page = Get32(data.data() + 8 + 4 * i);
      if (leaf_page && leaf_page <= max && m_roles[leaf_page] == PageRole::Unused)
        m_roles[leaf_page] = PageRole::FreeLeaf;
    }
    trunk = Get32(data.data());
  }
}

// Tables dropped since: their schema records survive in the schema table's freeblocks and
// older images. Their CREATE statements let their rows be read and named, and the free pages
// of their old b-tree (still linked from the root they had) be told as theirs.
void Carver::FindDroppedTables() {
  std::vector<Found> schema_records;
  {
    std::vector<TableSchema> schema_only{m_tables[0]};
    PageCarver carver(m_store, schema_only, m_roles,
                      [&](Found&& f) { schema_records.push_back(std::move(f)); });
    std::vector<uint8_t> image(m_store.page_size());
    PageImage img;
    img.owner = 0;
    img.data = image.data();
    for (uint32_t page = 1; page <= m_store.max_page(); ++page) {
      if (m_owner[page] != 0) continue;
      img.place.page = page;
      if (m_store.Read({}, page, image.data())) carver.LivePage(img);
      if (m_store.FilePage(page, image.data()) && m_store.LiveFrame(page)) carver.WholePage(img);
    }
    const WalIndex& wal = m_store.wal();
    for (uint32_t f = 1; f <= wal.frames.size(); ++f) {
      const uint32_t page = wal.frames[f - 1].page;
      if (page && page < m_owner.size() && m_owner[page] == 0 &&
          m_store.FramePage(f, image.data())) {
        img.place.page = page;
        carver.WholePage(img);
      }
    }
  }
  const TextEncoding encoding = m_store.header().encoding;
  for (const Found& f : schema_records) {
    if (f.table != 0 || f.values.size() < 5) continue;
    const Value& type = f.values[0];
    const Value& sql = f.values[4];
    const Value& root = f.values[3];
    if (type.kind != ValueKind::Text || TextToUtf8(type.bytes, encoding) != "table" ||
        sql.kind != ValueKind::Text)
      continue;
    TableSchema t;
    if (!ParseCreateTable(TextToUtf8(sql.bytes, encoding), t) || t.without_rowid) continue;
    if (f.values[1].kind == ValueKind::Text) t.name = TextToUtf8(f.values[1].bytes, encoding);
    t.root = root.kind == ValueKind::Integer && root.integer > 0 && root.integer <= UINT32_MAX
                 ? static_cast<uint32_t>(root.integer)
                 : 0;
    t.dropped = true;
    // A live table of that name and shape, or a dropped one found already, reads alike.
    bool known = false;
    for (const TableSchema& other : m_tables) {
      if (other.name != t.name || other.columns.size() != t.columns.size()) continue;
      known = true;
    }
    if (!known) m_tables.push_back(std::move(t));
  }
  // The old b-trees of dropped tables, through pages that still lie free.
  std::vector<uint8_t> data(m_store.page_size());
  for (size_t t = m_live_tables; t < m_tables.size(); ++t) {
    ++m_walk;
    std::vector<uint32_t> stack{m_tables[t].root};
    while (!stack.empty()) {
      const uint32_t page = stack.back();
      stack.pop_back();
      if (page == 0 || page >= m_roles.size() || m_seen[page] == m_walk) continue;
      m_seen[page] = m_walk;
      const PageRole role = m_roles[page];
      const bool free = role == PageRole::FreeLeaf || role == PageRole::Unused;
      if ((!free && role != PageRole::FreeTrunk) || m_owner[page] >= 0) continue;
      // A trunk keeps what lay past its list; its header is the list's now, so the walk ends.
      m_owner[page] = static_cast<int32_t>(t);
      if (!free) continue;
      PageHeader h;
      if (!m_store.Read({}, page, data.data()) ||
          !ParsePageHeader(data.data(), m_store.usable(), page == 1, h) || h.type != 5)
        continue;
      stack.push_back(h.right_child);
      for (uint32_t i = 0; i < h.cell_count; ++i) {
        const uint32_t at = Get16(data.data() + h.start + h.size + 2 * i);
        if (at + 4 <= m_store.usable()) stack.push_back(Get32(data.data() + at));
      }
    }
  }
}

void Carver::Add(Found&& f) {
  const size_t h = CandidateHash(f);
  auto range = m_index.equal_range(h);
  for (auto it = range.first; it != range.second; ++it) {
    Candidate& c = m_candidates[it->second];
    if (!SameRecord(c.found, f)) continue;
    ++c.copies;
    if (f.recency > c.found.recency) {
      c.found.place = f.place;
      c.found.recency = f.recency;
    }
    return;
  }
  m_index.emplace(h, static_cast<uint32_t>(m_candidates.size()));
  m_candidates.push_back(Candidate{std::move(f)});
}

void Carver::CarveAll() {
  PageCarver carver(m_store, m_tables, m_roles, [&](Found&& f) { Add(std::move(f)); });
  std::vector<uint8_t> image(m_store.page_size());
  const WalIndex& wal = m_store.wal();
  auto owner_of = [&](uint32_t page) { return page < m_owner.size() ? m_owner[page] : -1; };

  for (uint32_t page = 1; page <= m_store.max_page(); ++page) {
    const uint32_t live_frame = m_store.LiveFrame(page);
    const PageRole role = m_roles[page];
    PageImage img;
    img.data = image.data();
    img.place.page = page;
    img.owner = owner_of(page);
    if (live_frame) {
      img.place.file = RecordFile::Wal;
      img.place.frame = live_frame;
      img.place.frame_state = wal.frames[live_frame - 1].state;
      img.place.commit = wal.frames[live_frame - 1].commit;
      img.recency = FrameRecency(wal.frames[live_frame - 1], live_frame);
    } else {
      img.recency = kFile;
    }
    const bool have_live = page <= m_store.live_pages() || live_frame;
    if (have_live && m_store.Read({}, page, image.data())) {
      switch (role) {
        case PageRole::TableLeaf:
        case PageRole::TableInterior:
          img.place.kind = PageKind::Live;
          carver.LivePage(img);
          break;
        case PageRole::FreeLeaf:
          img.place.kind = PageKind::Free;
          carver.WholePage(img);
          break;
        case PageRole::FreeTrunk:
          img.place.kind = PageKind::Free;
          carver.TrunkPage(img, m_trunk_end[page]);
          break;
        case PageRole::Unused:
          // A table page within the database that no b-tree reaches: its cells are taken
          // for live rows of a damaged tree, its free space is carved.
          img.place.kind = PageKind::Unused;
          carver.LivePage(img);
          break;
        default: break;
      }
    } else if (!live_frame && role == PageRole::Unused && m_store.FilePage(page, image.data())) {
      // Past the database's end: the file holds it, nothing uses it.
      img.place.kind = PageKind::Unused;
      carver.WholePage(img);
    }
    // The file's own image of a page the log replaced is an older state of it.
    if (live_frame && m_store.FilePage(page, image.data())) {
      PageImage old = img;
      old.place = RecordPlace();
      old.place.page = page;
      old.place.kind = PageKind::Replaced;
      old.state.kind = PageState::File;
      old.recency = kFile;
      carver.WholePage(old);
    }
  }
  for (uint32_t f = 1; f <= wal.frames.size(); ++f) {
    const WalFrame& frame = wal.frames[f - 1];
    if (frame.page == 0 || m_store.LiveFrame(frame.page) == f) continue;
    if (!m_store.FramePage(f, image.data())) continue;
    PageImage img;
    img.data = image.data();
    img.place.file = RecordFile::Wal;
    img.place.page = frame.page;
    img.place.frame = f;
    img.place.frame_state = frame.state;
    img.place.commit = frame.commit;
    img.state = {PageState::Log, f, frame.generation};
    img.owner = owner_of(frame.page);
    img.recency = FrameRecency(frame, f);
    carver.WholePage(img);
  }
  const JournalIndex& journal = m_store.journal();
  for (uint32_t r = 1; r <= journal.pages.size(); ++r) {
    if (!m_store.JournalRecord(r, image.data())) continue;
    PageImage img;
    img.data = image.data();
    img.place.file = RecordFile::Journal;
    img.place.page = journal.pages[r - 1].page;
    img.place.frame = r;
    img.state.kind = PageState::Journal;
    img.owner = owner_of(img.place.page);
    img.recency = r;
    carver.WholePage(img);
  }
}

// Compares every record with the live rows of the tables it may belong to, walking each such
// table once: by rowid where the record has one, else by the values it could read. The cells
// of table pages that no live b-tree reaches (a damaged or crafted tree) count as live rows of
// an unknown table: what SQLite cannot reach may still be live to whoever wrote it.
void Carver::CompareWithLive() {
  std::unordered_map<int64_t, std::vector<uint32_t>> by_rowid;
  std::vector<bool> wanted(m_live_tables);
  bool any_table = false;
  std::vector<uint32_t> without_rowid;
  for (uint32_t i = 0; i < m_candidates.size(); ++i) {
    const Found& f = m_candidates[i].found;
    if (f.table >= 0 && static_cast<size_t>(f.table) < m_live_tables) wanted[f.table] = true;
    for (int t : f.fits)
      if (static_cast<size_t>(t) < m_live_tables) wanted[t] = true;
    any_table |= f.table < 0;
    if (f.rowid) by_rowid[*f.rowid].push_back(i);
    else without_rowid.push_back(i);
  }
  // Records without a rowid are looked up by one value, in the column (of records of their
  // width) where such records hold the most different values: a live row is hashed in that
  // column alone, and decoded only when some record hashes alike.
  using Column = std::pair<size_t, size_t>;  // (values in the record, column)
  auto usable = [&](const Found& f, size_t c) {
    return f.values[c].kind != ValueKind::Unknown &&
           static_cast<int>(c) != (f.table >= 0 ? m_tables[f.table].alias : -1);
  };
  std::map<Column, std::unordered_set<size_t>> distinct;
  for (uint32_t i : without_rowid) {
    const Found& f = m_candidates[i].found;
    for (size_t c = 0; c < f.values.size(); ++c)
      if (usable(f, c)) distinct[{f.values.size(), c}].insert(HashValue(f.values[c]));
  }
  std::map<Column, std::unordered_multimap<size_t, uint32_t>> by_values;
  for (uint32_t i : without_rowid) {
    const Found& f = m_candidates[i].found;
    size_t best = f.values.size(), most = 0;
    for (size_t c = 0; c < f.values.size(); ++c) {
      if (!usable(f, c)) continue;
      const size_t n = distinct[{f.values.size(), c}].size();
      if (n > most) {
        most = n;
        best = c;
      }
    }
    if (best < f.values.size())
      by_values[{f.values.size(), best}].emplace(HashValue(f.values[best]), i);
  }
  distinct.clear();
  if (m_candidates.empty()) return;

  // Whether a record may be a row of table t (-1: a table not known).
  auto belongs = [&](const Found& f, int t) {
    return t < 0 || f.table == t ||
           (f.table < 0 && std::find(f.fits.begin(), f.fits.end(), t) != f.fits.end());
  };
  auto alias_of = [&](const Found& f, int t) {
    return t >= 0 ? m_tables[t].alias : f.table >= 0 ? m_tables[f.table].alias : -1;
  };
  std::vector<Value> values;
  std::vector<uint64_t> types, offsets;
  const PayloadLimits limits = PayloadLimits::TableLeaf(m_store.usable());
  auto compare = [&](int t, const uint8_t* data, uint32_t at) {
    TableCell cell;
    if (!ParseTableCell(data, at, m_store.usable(), limits, cell)) return;
    bool decoded = false;
    const auto found = by_rowid.find(cell.rowid);
    if (found != by_rowid.end()) {
      if (!LiveRecord(data, at, cell, values)) return;
      decoded = true;
      for (uint32_t c : found->second) {
        Candidate& cand = m_candidates[c];
        if (!belongs(cand.found, t)) continue;
        if (MatchesLive(cand.found.values, values, alias_of(cand.found, t))) cand.live_copy = true;
        else if (t >= 0) cand.rowid_live = true;
      }
    }
    if (by_values.empty()) return;
    // The key columns' values hashed straight from the payload.
    const uint8_t* payload = data + at + cell.header;
    uint64_t reliable = cell.local;
    if (cell.local < cell.payload) {
      reliable = ReadPayload(m_store, {}, nullptr, payload, cell.local, cell.payload,
                             cell.first_overflow, m_payload);
      payload = reinterpret_cast<const uint8_t*>(m_payload.data());
    }
    uint32_t header = 0;
    if (!ParseRecordHeader(payload, static_cast<size_t>(reliable), cell.payload, types, header))
      return;
    offsets.clear();
    uint64_t offset = header;
    for (uint64_t type : types) {
      uint64_t length = 0;
      SerialTypeLength(type, length);
      offsets.push_back(offset);
      offset += length;
    }
    for (const auto& [column, records] : by_values) {
      if (column.first != types.size()) continue;
      const uint64_t type = types[column.second], start = offsets[column.second];
      uint64_t length = 0;
      SerialTypeLength(type, length);
      const size_t hash = start + length <= reliable ? HashStored(type, payload + start, length)
                                                     : HashValue(Value::Unknown());
      auto range = records.equal_range(hash);
      for (auto it = range.first; it != range.second; ++it) {
        Candidate& cand = m_candidates[it->second];
        if (cand.live_copy || !belongs(cand.found, t)) continue;
        if (!decoded && !LiveRecord(data, at, cell, values)) return;
        decoded = true;
        if (MatchesLive(cand.found.values, values, alias_of(cand.found, t))) cand.live_copy = true;
      }
    }
  };
  auto leaf_cells = [&](int t, const uint8_t* data, const PageHeader& h) {
    if (h.type != 13) return;
    for (uint32_t i = 0; i < h.cell_count; ++i)
      compare(t, data, Get16(data + h.start + h.size + 2 * i));
  };
  std::vector<TreeRoot> roots;
  for (size_t t = 0; t < m_live_tables; ++t)
    if (wanted[t] || any_table) roots.emplace_back(m_tables[t].root, t);
  WalkTrees(roots, [&](uint32_t, const uint8_t* data, const PageHeader& h, int t) {
    leaf_cells(t, data, h);
  });
  std::vector<uint8_t> data(m_store.page_size());
  for (uint32_t page = 1; page <= m_store.live_pages(); ++page) {
    PageHeader h;
    if (m_roles[page] == PageRole::Unused && m_store.Read({}, page, data.data()) &&
        ParsePageHeader(data.data(), m_store.usable(), page == 1, h))
      leaf_cells(-1, data.data(), h);
  }
}

// A record found whole in one place and with lost parts (its rowid, a value, its table) in
// another is one record: the lesser copy is counted with the fuller one.
void Carver::FoldPartialCopies() {
  auto unknowns = [](const Found& f) {
    size_t n = 0;
    for (const Value& v : f.values) n += v.kind == ValueKind::Unknown;
    return n;
  };
  // The column a lesser copy is looked up by: its first value that is known and not NULL.
  auto key_column = [](const Found& f) {
    size_t col = 0;
    while (col < f.values.size() &&
           (f.values[col].kind == ValueKind::Unknown || f.values[col].kind == ValueKind::Null))
      ++col;
    return col;
  };
  std::vector<uint32_t> lesser;
  std::vector<bool> columns;
  for (uint32_t i = 0; i < m_candidates.size(); ++i) {
    const Found& f = m_candidates[i].found;
    if (m_candidates[i].live_copy || (f.rowid && f.table >= 0 && unknowns(f) == 0)) continue;
    const size_t col = key_column(f);
    if (col == f.values.size()) continue;
    lesser.push_back(i);
    if (columns.size() <= col) columns.resize(col + 1);
    columns[col] = true;
  }
  if (lesser.empty()) return;
  // Records of a known table by the hash of their value in each of those columns.
  std::unordered_multimap<size_t, uint32_t> by_value;
  auto key = [](int table, size_t column, const Value& v) {
    return Mix(Mix(std::hash<int>()(table), column), HashValue(v));
  };
  for (uint32_t i = 0; i < m_candidates.size(); ++i) {
    const Candidate& c = m_candidates[i];
    if (c.live_copy || c.found.table < 0) continue;
    for (size_t col = 0; col < c.found.values.size() && col < columns.size(); ++col)
      if (columns[col] && c.found.values[col].kind != ValueKind::Unknown)
        by_value.emplace(key(c.found.table, col, c.found.values[col]), i);
  }
  for (uint32_t i : lesser) {
    Candidate& p = m_candidates[i];
    const Found& f = p.found;
    const size_t lost = unknowns(f);
    const size_t col = key_column(f);
    const std::vector<int> tables = f.table >= 0 ? std::vector<int>{f.table} : f.fits;
    for (int table : tables) {
      auto range = by_value.equal_range(key(table, col, f.values[col]));
      for (auto it = range.first; it != range.second && !p.merged; ++it) {
        Candidate& c = m_candidates[it->second];
        if (it->second == i || c.merged || c.found.values.size() != f.values.size()) continue;
        if (f.rowid && c.found.rowid != f.rowid) continue;
        bool covers = true;
        for (size_t k = 0; k < f.values.size() && covers; ++k)
          covers =
              f.values[k].kind == ValueKind::Unknown || SameValue(f.values[k], c.found.values[k]);
        const bool fuller = (!f.rowid && c.found.rowid) || unknowns(c.found) < lost ||
                            (f.table < 0 && c.found.table >= 0);
        if (!covers || !fuller) continue;
        c.copies += p.copies;
        p.merged = true;
      }
    }
  }
}

CarveResult Carver::Finish() {
  CarveResult result;
  result.readable = true;
  result.page_size = m_store.page_size();
  result.pages = m_store.live_pages();
  result.wal_frames = static_cast<uint32_t>(m_store.wal().frames.size());
  result.wal_commits = m_store.wal().commits;
  result.journal_pages = static_cast<uint32_t>(m_store.journal().pages.size());
  for (size_t t = 1; t < m_tables.size(); ++t)
    (t < m_live_tables ? result.tables : result.dropped_tables).push_back(m_tables[t]);

  const TextEncoding encoding = m_store.header().encoding;
  for (Candidate& c : m_candidates) {
    if (c.live_copy || c.merged) continue;
    Found& f = c.found;
    RecoveredRecord r;
    const TableSchema* table = f.table >= 0 ? &m_tables[f.table] : nullptr;
    if (table) r.table = table->name;
    if (!m_options.tables.empty() &&
        (!table || std::find(m_options.tables.begin(), m_options.tables.end(), table->name) ==
                       m_options.tables.end()))
      continue;
    r.rowid = f.rowid;
    r.values = std::move(f.values);
    for (Value& v : r.values)
      if (v.kind == ValueKind::Text) v.bytes = TextToUtf8(v.bytes, encoding);
    if (table) {
      // A record written before columns were added has fewer; SQLite reads their defaults.
      for (size_t i = r.values.size(); i < table->columns.size(); ++i)
        r.values.push_back(table->columns[i].default_value);
      if (table->alias >= 0 && static_cast<size_t>(table->alias) < r.values.size())
        r.values[table->alias] = f.rowid ? Value::Integer(*f.rowid) : Value::Unknown();
      // SQLite stores a whole number in a column of REAL affinity as an integer, and reads it
      // back as a real.
      for (size_t i = 0; i < r.values.size() && i < table->columns.size(); ++i)
        if (table->columns[i].affinity == Affinity::Real && r.values[i].kind == ValueKind::Integer)
          r.values[i] = Value::Real(static_cast<double>(r.values[i].integer));
    }
    r.status = table && f.rowid && c.rowid_live ? RecordStatus::Superseded : RecordStatus::Deleted;
    r.place = f.place;
    r.copies = c.copies;
    result.records.push_back(std::move(r));
  }
  std::stable_sort(result.records.begin(), result.records.end(),
                   [](const RecoveredRecord& a, const RecoveredRecord& b) {
                     if (a.table.has_value() != b.table.has_value()) return a.table.has_value();
                     if (a.table != b.table) return *a.table < *b.table;
                     if (a.rowid.has_value() != b.rowid.has_value()) return a.rowid.has_value();
                     if (a.rowid != b.rowid) return *a.rowid < *b.rowid;
                     if (a.place.file != b.place.file) return a.place.file < b.place.file;
                     if (a.place.page != b.place.page) return a.place.page < b.place.page;
                     if (a.place.frame != b.place.frame) return a.place.frame < b.place.frame;
                     return a.place.offset < b.place.offset;
                   });
  return result;
}

CarveResult Carver::Run(const ByteSource& db, const ByteSource* wal, const ByteSource* journal) {
  CarveResult result;
  if (!m_store.Open(db, wal, journal, result.error)) return result;
  m_seen.assign(m_store.max_page() + 1, 0);
  ReadSchema();
  MarkPages();
  FindDroppedTables();
  CarveAll();
  CompareWithLive();
  FoldPartialCopies();
  return Finish();
}

}  // namespace

CarveResult CarveDatabase(const ByteSource& db, const ByteSource* wal, const ByteSource* journal,
                          const CarveOptions& options) {
  return Carver(options).Run(db, wal, journal);
}
