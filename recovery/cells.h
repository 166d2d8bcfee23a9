// Records carved out of one page image: the cells an older image still holds, the deleted
// cells in its freeblocks (whose first bytes the free space took, rebuilt from the table's
// schema), and whole cells left in its unallocated space.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "recovery/carve.h"
#include "recovery/pages.h"
#include "recovery/schema.h"

// A record found in a page image, before it is compared with the live rows.
struct Found {
  int table = -1;         // index into the carver's tables; -1 when not told
  std::vector<int> fits;  // with table -1: the tables it could belong to
  std::optional<int64_t> rowid;
  std::vector<Value> values;  // text in the database's encoding
  RecordPlace place;
  uint64_t recency = 0;  // the newer the image, the higher
};

struct PageImage {
  const uint8_t* data = nullptr;  // page_size bytes
  RecordPlace place;  // file, page, frame and page kind; area and offset are set per record
  PageState state;    // the state the overflow pages of its records are read from
  int owner = -1;     // the table the page belongs to, when known
  uint64_t recency = 0;
};

// Reads a record's payload that runs on into overflow pages: `local` bytes from the page, then
// the chain from `first_overflow`, as `state` holds it. Gives the payload in `out` (at most
// `payload` bytes) and the number of its first bytes that can be trusted: the chain ends early
// where a page is missing, repeats, or (for a deleted record of the live state) has been taken
// by something else since.
uint64_t ReadPayload(const PageStore& store, const PageState& state,
                     const std::vector<PageRole>* live_roles, const uint8_t* local,
                     uint32_t local_size, uint64_t payload, uint32_t first_overflow,
                     std::string& out);

// Decodes a record's values from its payload, of which the first `reliable` bytes can be
// trusted; values past them are Unknown. False when the header is malformed.
bool DecodeRecord(const uint8_t* payload, uint64_t reliable, uint64_t payload_size,
                  std::vector<uint64_t>& types, std::vector<Value>& values);

// How many tables a freeblock of a page whose table is not known is rebuilt for.
inline constexpr size_t kMaxTablesTried = 256;

// The largest payload the recovery reads whole; the rest of a larger one is Unknown.
inline constexpr uint64_t kMaxPayload = 64u << 20;

class PageCarver {
 public:
  PageCarver(const PageStore& store, const std::vector<TableSchema>& tables,
             const std::vector<PageRole>& live_roles, std::function<void(Found&&)> sink);

  // A page of a live table: its freeblocks and unallocated space (its cells are live rows).
  void LivePage(const PageImage& image);
  // An older image of a page, a free page or a page nothing uses: its cells as well.
  void WholePage(const PageImage& image);
  // A free-list trunk page: what is left of the page it was before, past its list of pages.
  void TrunkPage(const PageImage& image, uint32_t list_end);

 private:
  enum class Evidence {
    Pointer,  // a cell pointer of the page names it
    Chained,  // it follows a record found just before it
    Scanned,  // found by looking at every byte
  };
  struct Cell;
  struct Rebuilt;

  void CarveImage(const PageImage& image, bool with_cells);
  bool ParseCell(const uint8_t* data, uint32_t at, uint32_t limit, Cell& cell);
  bool Fits(const TableSchema& table, const std::vector<uint64_t>& types, Evidence e) const;
  static bool Permissive(const TableSchema& table);
  bool AllPreferred(const TableSchema& table, const std::vector<uint64_t>& types) const;
  bool EmitCell(const PageImage& image, uint32_t at, const Cell& cell, RecordArea area, Evidence e);
  bool EmitRebuilt(const PageImage& image, uint32_t at, uint32_t block_end, RecordArea area,
                   bool exact_only, uint32_t& cell_end);
  Rebuilt Rebuild(const PageImage& image, uint32_t at, uint32_t block_end, const TableSchema& t);
  bool Continues(const uint8_t* data, uint32_t at, uint32_t limit);
  // Four bytes at `at` that read as a freeblock's header: where a freed cell starts.
  bool StaleHeader(const uint8_t* data, uint32_t at) const;
  // `damaged`: the region starts with a freeblock header; `scan`: where nothing follows on,
  // look at every byte after.
  void CarveFreeRegion(const PageImage& image, uint32_t start, uint32_t end, RecordArea area,
                       bool damaged, bool scan);
  void CarveGap(const PageImage& image, uint32_t start, uint32_t end, uint32_t stale_pointers);
  uint32_t ScanForCell(const PageImage& image, uint32_t from, uint32_t end, RecordArea area);
  enum class TextKind { Clean, Control, Invalid };
  // Whether text bytes decode in the database's encoding, and hold control characters.
  TextKind Text(const std::string& bytes) const;
  void Take(uint32_t from, uint32_t to);
  Found MakeFound(const PageImage& image, uint32_t at, RecordArea area) const;

  const PageStore& m_store;
  const std::vector<TableSchema>& m_tables;
  const std::vector<PageRole>& m_roles;
  std::function<void(Found&&)> m_sink;
  PayloadLimits m_limits;
  uint32_t m_usable;
  TextEncoding m_encoding;
  std::vector<uint8_t> m_taken;  // offsets of the image where a record was already found
  std::string m_payload;
};
