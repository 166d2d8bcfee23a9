#include "history/row_record.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "core/bytes.h"
#include "core/plist_date.h"

namespace {

// The byte before each cell: below kLongCell, the length of the text that follows.
enum CellTag : uint8_t {
  kLongCell = 0xF0,    // a 2-byte length, then the text
  kSharedCell = 0xF1,  // the address of the one copy: a 2-byte length there, then the text
  kMomentCell = 0xF2,  // the date cell that the row's moment gives
  kCodedCell = 0xF3,   // and on: the words of kCodes
};
constexpr std::string_view kCodes[] = {kYesCell, kThisDeviceCell, kSyncedCell};
constexpr size_t kLongest = 0xFFFF;  // the longest text a cell keeps; rows come cut far shorter

uint16_t ReadLength(const char* at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(at[0]) | (static_cast<uint8_t>(at[1]) << 8));
}
char* WriteLength(size_t size, char* out) {
  out[0] = static_cast<char>(size & 0xFF);
  out[1] = static_cast<char>(size >> 8);
  return out + 2;
}

// Eight bytes at a time, each word mixed in by a multiplication: a load hashes millions of
// URLs.
size_t Hash(std::string_view text) {
  uint64_t h = 0x9E3779B97F4A7C15ULL ^ text.size();
  size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    uint64_t word = 0;
    std::memcpy(&word, text.data() + i, 8);
    h = (h ^ word) * 0xFF51AFD7ED558CCDULL;
    h ^= h >> 32;
  }
  uint64_t rest = 0;
  std::memcpy(&rest, text.data() + i, text.size() - i);
  h = (h ^ rest) * 0xC4CEB9FE1A85EC53ULL;
  return static_cast<size_t>(h ^ (h >> 29));
}

std::string_view SharedText(const char* at) { return {at + 2, ReadLength(at)}; }

// Whole seconds since 2001 of a moment, cut toward zero as every date cell is cut.
bool SecondsOf(VisitTime time, int64_t& seconds) {
  constexpr int64_t kFrom1970 = kSecondsFrom1970To2001 * 1000000;
  if (time == kNoVisitTime || time < INT64_MIN + kFrom1970) return false;
  seconds = (time - kFrom1970) / 1000000;
  return true;
}

size_t MakeDate(VisitTime time, VisitDateFormatter* local, char* out) {
  int64_t seconds = 0;
  if (!SecondsOf(time, seconds)) return 0;
  return local ? local->FormatSecondsInto(seconds, out) : FormatUtcVisitedSecondsInto(seconds, out);
}

}  // namespace

SharedTexts::SharedTexts() : m_store(std::make_shared<TextStore>()), m_slots(size_t(1) << 12) {}

void SharedTexts::Grow() {
  std::vector<Slot> slots(m_slots.size() * 2);
  const size_t mask = slots.size() - 1;
  for (const Slot& slot : m_slots) {
    if (!slot.at) continue;
    size_t i = slot.hash & mask;
    while (slots[i].at) i = (i + 1) & mask;
    slots[i] = slot;
  }
  m_slots = std::move(slots);
}

const char* SharedTexts::Share(std::string_view text) {
  if (m_last && SharedText(m_last) == text) return m_last;
  if (m_count * 2 >= m_slots.size()) Grow();
  const size_t mask = m_slots.size() - 1;
  const size_t hash = Hash(text);
  size_t i = hash & mask;
  for (; m_slots[i].at; i = (i + 1) & mask)
    if (m_slots[i].hash == hash && SharedText(m_slots[i].at) == text) return m_last = m_slots[i].at;
  char* at = m_store->Reserve(text.size() + 2);
  CopyBytes(WriteLength(text.size(), at), text.data(), text.size());
  ++m_count;
  m_slots[i] = {at, hash};
  return m_last = at;
}

size_t RecordWriter::MostBytes(const std::string_view* cells, int count) {
  size_t bytes = 0;
  for (int c = 0; c < count; ++c) bytes += 3 + std::min(cells[c].size(), kLongest);
  return bytes;
}

char* RecordWriter::Write(const std::string_view* cells, int count, int local, int utc,
                          VisitTime time, char* out) const {
  // The dates are left to the moment only when it gives the UTC one exactly as it came. Every
  // reader makes both dates of a row from the same whole seconds, so the local one follows as
  // well, and is made again when read. Checking it here too would ask the system about the
  // zone once more for every stretch of time the rows fall in, which under Wine costs more than
  // the rest of the row.
  bool from_moment = false;
  if (dates_from_moment && time != kNoVisitTime && local >= 0 && utc >= 0 &&
      cells[local].empty() == cells[utc].empty()) {
    char made[VisitDateFormatter::kVisitDateLength];
    from_moment = std::string_view(made, MakeDate(time, nullptr, made)) == cells[utc];
  }
  for (int c = 0; c < count; ++c) {
    const std::string_view cell = cells[c].substr(0, kLongest);
    if (from_moment && (c == local || c == utc)) {
      *out++ = static_cast<char>(kMomentCell);
      continue;
    }
    size_t code = 0;
    while (code < std::size(kCodes) && kCodes[code] != cell) ++code;
    if (code < std::size(kCodes)) {
      *out++ = static_cast<char>(kCodedCell + code);
    } else if (shared && cell.size() > sizeof(const char*)) {
      *out++ = static_cast<char>(kSharedCell);
      const char* at = shared->Share(cell);
      std::memcpy(out, &at, sizeof at);
      out += sizeof at;
    } else {
      if (cell.size() < kLongCell) {
        *out++ = static_cast<char>(cell.size());
      } else {
        *out++ = static_cast<char>(kLongCell);
        out = WriteLength(cell.size(), out);
      }
      CopyBytes(out, cell.data(), cell.size());
      out += cell.size();
    }
  }
  return out;
}

const char* SharedCellAt(const char* record, int index) {
  const char* at = record;
  for (int c = 0;; ++c) {
    const auto tag = static_cast<uint8_t>(*at++);
    if (tag == kSharedCell) {
      if (c == index) {
        const char* shared = nullptr;
        std::memcpy(&shared, at, sizeof shared);
        return shared;
      }
      at += sizeof(const char*);
    } else if (c == index) {
      return nullptr;
    } else if (tag < kLongCell) {
      at += tag;
    } else if (tag == kLongCell) {
      at += 2 + ReadLength(at);
    }
  }
}

HistoryCell ReadRecordCell(const char* record, int index, int utc, VisitTime time,
                           VisitDateFormatter& dates) {
  const char* at = record;
  for (int c = 0;; ++c) {
    const auto tag = static_cast<uint8_t>(*at++);
    std::string_view text;
    if (tag < kLongCell) {
      text = std::string_view(at, tag);
    } else if (tag == kLongCell) {
      text = std::string_view(at + 2, ReadLength(at));
      at += 2;
    } else if (tag == kSharedCell) {
      const char* shared = nullptr;
      std::memcpy(&shared, at, sizeof shared);
      at += sizeof shared;
      if (c == index) return HistoryCell(SharedText(shared));
      continue;
    } else if (tag == kMomentCell) {
      if (c != index) continue;
      HistoryCell cell;
      cell.SetMade(MakeDate(time, c != utc ? &dates : nullptr, cell.MadeRoom()));
      return cell;
    } else {
      if (c == index) return HistoryCell(kCodes[tag - kCodedCell]);
      continue;
    }
    if (c == index) return HistoryCell(text);
    at += text.size();
  }
}
