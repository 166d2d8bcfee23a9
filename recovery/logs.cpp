#include "recovery/logs.h"

#include <algorithm>
#include <map>
#include <utility>

#include "recovery/sqlite_format.h"

namespace {

constexpr uint32_t kWalMagicLittle = 0x377f0682;
constexpr uint32_t kWalMagicBig = 0x377f0683;
constexpr uint32_t kWalHeader = 32;
constexpr uint32_t kFrameHeader = 24;

uint32_t Get32Le(const uint8_t* p) {
  return static_cast<uint32_t>(p[3]) << 24 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[1]) << 8 | p[0];
}

// The log's running checksum over n bytes (a multiple of 8), in the byte order its magic says.
void WalChecksum(bool big_endian, const uint8_t* p, size_t n, uint32_t& s0, uint32_t& s1) {
  for (size_t i = 0; i + 8 <= n; i += 8) {
    const uint32_t x0 = big_endian ? Get32(p + i) : Get32Le(p + i);
    const uint32_t x1 = big_endian ? Get32(p + i + 4) : Get32Le(p + i + 4);
    s0 += x0 + s1;
    s1 += x1 + s0;
  }
}

bool IsPageSize(uint32_t n) { return n >= 512 && n <= 65536 && !(n & (n - 1)); }

}  // namespace

WalIndex ReadWal(const ByteSource& wal, uint32_t page_size) {
  WalIndex index;
  const uint64_t size = wal.Size();
  uint8_t header[kWalHeader];
  if (size < kWalHeader || !wal.Read(0, header, sizeof header)) return index;

  const uint32_t magic = Get32(header);
  const bool big_endian = magic == kWalMagicBig;
  uint32_t s0 = 0, s1 = 0;
  WalChecksum(big_endian, header, 24, s0, s1);
  const uint32_t salt1 = Get32(header + 16), salt2 = Get32(header + 20);
  index.header_valid = (magic == kWalMagicLittle || magic == kWalMagicBig) &&
                       Get32(header + 4) == 3007000 && Get32(header + 8) == page_size &&
                       s0 == Get32(header + 24) && s1 == Get32(header + 28);
  // A log of another page size is no log of this database; its frames could not be pages.
  if (!index.header_valid && IsPageSize(Get32(header + 8)) && Get32(header + 8) != page_size &&
      (magic == kWalMagicLittle || magic == kWalMagicBig)) {
    return index;
  }
  index.page_size = page_size;

  const uint64_t frame_size = kFrameHeader + uint64_t{page_size};
  const uint64_t count = (size - kWalHeader) / frame_size;
  std::vector<uint8_t> frame(static_cast<size_t>(frame_size));
  std::map<std::pair<uint32_t, uint32_t>, uint32_t> generations;
  bool chain = index.header_valid;
  for (uint64_t i = 0; i < count && i < UINT32_MAX; ++i) {
    const uint64_t at = kWalHeader + i * frame_size;
    if (!wal.Read(at, frame.data(), frame.size())) break;
    WalFrame f;
    f.page = Get32(frame.data());
    f.db_size = Get32(frame.data() + 4);
    f.data = at + kFrameHeader;
    const uint32_t fs1 = Get32(frame.data() + 8), fs2 = Get32(frame.data() + 12);
    if (chain) {
      uint32_t c0 = s0, c1 = s1;
      WalChecksum(big_endian, frame.data(), 8, c0, c1);
      WalChecksum(big_endian, frame.data() + kFrameHeader, page_size, c0, c1);
      chain = f.page != 0 && fs1 == salt1 && fs2 == salt2 && c0 == Get32(frame.data() + 16) &&
              c1 == Get32(frame.data() + 20);
      if (chain) {
        s0 = c0;
        s1 = c1;
        f.state = FrameState::Uncommitted;
        if (f.db_size) {
          ++index.commits;
          index.last_commit = static_cast<uint32_t>(i + 1);
          index.db_size = f.db_size;
        }
      }
    }
    if (!chain) {
      if (index.header_valid && fs1 == salt1 && fs2 == salt2) {
        f.state = FrameState::Invalid;
      } else {
        f.state = FrameState::Earlier;
        const auto salts = std::make_pair(fs1, fs2);
        auto found = generations.find(salts);
        if (found == generations.end())
          found = generations.emplace(salts, static_cast<uint32_t>(generations.size() + 1)).first;
        f.generation = found->second;
      }
    }
    index.frames.push_back(f);
  }
  // Frames up to the last commit are committed; each belongs to the commit that ends it.
  uint32_t commit = 1;
  for (uint32_t n = 0; n < index.last_commit; ++n) {
    WalFrame& f = index.frames[n];
    f.state = FrameState::Committed;
    f.commit = commit;
    if (f.db_size) ++commit;
  }
  return index;
}

namespace {

constexpr uint8_t kJournalMagic[8] = {0xd9, 0xd5, 0x05, 0xf9, 0x20, 0xa1, 0x63, 0xd7};

// The sum a journal record carries beside its page: the nonce plus every 200th byte from the
// end of the page.
uint32_t JournalSum(const uint8_t* page, uint32_t page_size) {
  uint32_t sum = 0;
  for (int64_t i = static_cast<int64_t>(page_size) - 200; i > 0; i -= 200) sum += page[i];
  return sum;
}

}  // namespace

JournalIndex ReadJournal(const ByteSource& journal, uint32_t page_size, uint32_t max_page) {
  JournalIndex index;
  const uint64_t size = journal.Size();
  const uint64_t record = uint64_t{page_size} + 8;
  std::vector<uint8_t> buffer(static_cast<size_t>(record));

  // Reads one record at `at`; its nonce (the sum less the page's bytes) in `nonce`.
  auto read_record = [&](uint64_t at, uint32_t& page, uint32_t& nonce) {
    if (at > size || size - at < record || !journal.Read(at, buffer.data(), buffer.size()))
      return false;
    page = Get32(buffer.data());
    nonce = Get32(buffer.data() + 4 + page_size) - JournalSum(buffer.data() + 4, page_size);
    return page >= 1 && page <= max_page;
  };

  uint8_t header[28];
  uint64_t at = 0;
  while (at + sizeof header <= size && journal.Read(at, header, sizeof header) &&
         std::equal(kJournalMagic, kJournalMagic + 8, header)) {
    index.header_valid = true;
    const uint32_t records = Get32(header + 8);
    const uint32_t nonce = Get32(header + 12);
    uint32_t sector = Get32(header + 20);
    const uint32_t journal_page = Get32(header + 24);
    if (journal_page != page_size) break;
    if (!IsPageSize(sector)) sector = 512;
    uint64_t r = at + sector;
    // A count of 0 or all ones: the records run to the end of the file.
    const uint64_t limit = records == 0 || records == UINT32_MAX ? UINT64_MAX : records;
    for (uint64_t n = 0; n < limit; ++n, r += record) {
      uint32_t page = 0, found_nonce = 0;
      if (!read_record(r, page, found_nonce)) {
        if (limit == UINT64_MAX) break;
        continue;
      }
      index.pages.push_back({page, r + 4, found_nonce == nonce});
    }
    // The next segment's header starts at the next sector boundary.
    const uint64_t next = (r + sector - 1) / sector * sector;
    if (next <= at || limit == UINT64_MAX) break;
    at = next;
  }
  if (index.header_valid) return index;

  // A zeroed header: the records that follow one of the header sizes and share one nonce.
  for (uint32_t sector = 512; sector <= 65536 && index.pages.empty(); sector *= 2) {
    uint32_t page = 0, nonce = 0, first_nonce = 0;
    if (!read_record(sector, page, first_nonce)) continue;
    uint64_t r = sector;
    std::vector<JournalPage> pages;
    while (read_record(r, page, nonce) && nonce == first_nonce) {
      pages.push_back({page, r + 4, true});
      r += record;
    }
    // One record alone proves nothing of the nonce; it is kept only when it ends the file.
    if (pages.size() >= 2 || (pages.size() == 1 && r + record > size)) index.pages = pages;
  }
  return index;
}
