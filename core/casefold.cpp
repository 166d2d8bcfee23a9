#include "core/casefold.h"

#include <array>

#include "core/utf8.h"

namespace {

struct FoldRun {
  uint32_t first;
  uint16_t count;  // characters covered: first, first + stride, ...
  uint8_t stride;  // 1, or 2 where upper and lower case alternate
  uint8_t kind;    // kAddDelta or kFullFold
  int32_t delta;
};
constexpr uint8_t kAddDelta = 0;
constexpr uint8_t kFullFold = 1;

struct FullFold {
  uint32_t chars[kMaxCaseFoldLength];  // 0 after the last
};

#include "core/casefold_table.inc"

constexpr size_t kRunCount = sizeof(kFoldRuns) / sizeof(kFoldRuns[0]);

constexpr uint32_t RunLast(const FoldRun& run) { return run.first + (run.count - 1u) * run.stride; }
constexpr uint32_t kLastFolded = RunLast(kFoldRuns[kRunCount - 1]);

// A character's run is found in two steps: its block of 128 names the first run that ends in
// or after the block, and a few runs at most are passed from there. A binary search over all
// runs took about twice as long per character of Cyrillic or Greek text.
constexpr int kFoldBlockShift = 7;
constexpr size_t kBlockCount = (kLastFolded >> kFoldBlockShift) + 1;

constexpr std::array<uint16_t, kBlockCount> MakeBlockIndex() {
  std::array<uint16_t, kBlockCount> index{};
  size_t run = 0;
  for (size_t block = 0; block < kBlockCount; ++block) {
    const uint32_t start = static_cast<uint32_t>(block) << kFoldBlockShift;
    while (run < kRunCount && RunLast(kFoldRuns[run]) < start) ++run;
    index[block] = static_cast<uint16_t>(run);
  }
  return index;
}
constexpr std::array<uint16_t, kBlockCount> kBlockFirstRun = MakeBlockIndex();

constexpr bool RunsAreSorted() {
  for (size_t i = 1; i < kRunCount; ++i)
    if (RunLast(kFoldRuns[i - 1]) >= kFoldRuns[i].first) return false;
  return kRunCount < 0xFFFF;
}
static_assert(RunsAreSorted(), "casefold_table.inc: runs out of order or overlapping");

// The run that folds cp, or nullptr.
constexpr const FoldRun* FindRun(uint32_t cp) {
  if (cp > kLastFolded) return nullptr;
  for (size_t i = kBlockFirstRun[cp >> kFoldBlockShift]; i < kRunCount; ++i) {
    const FoldRun& run = kFoldRuns[i];
    if (cp < run.first) return nullptr;
    if (cp <= RunLast(run)) return (cp - run.first) % run.stride == 0 ? &run : nullptr;
  }
  return nullptr;
}

using casefold_detail::kDirectEnd;
using casefold_detail::kLonger;

// The characters of two UTF-8 bytes or fewer look their folding up directly: the one character
// it is, or kLonger.
constexpr std::array<uint16_t, kDirectEnd> MakeDirect() {
  std::array<uint16_t, kDirectEnd> direct{};
  for (uint32_t cp = 0; cp < kDirectEnd; ++cp) {
    const FoldRun* run = FindRun(cp);
    direct[cp] = !run                     ? static_cast<uint16_t>(cp)
                 : run->kind == kAddDelta ? static_cast<uint16_t>(cp + run->delta)
                                          : kLonger;
  }
  return direct;
}
constexpr bool FoldsIntoAscii(const FoldRun& run, uint32_t cp) {
  if (cp < 0x80) return false;
  if (run.kind == kAddDelta) return cp + run.delta < 0x80;
  for (uint32_t c : kFullFolds[run.delta].chars)
    if (c && c < 0x80) return true;
  return false;
}

// The lead bytes of the characters that fold into text holding ASCII.
constexpr std::array<bool, 256> MakeLeadsIntoAscii() {
  std::array<bool, 256> leads{};
  for (const FoldRun& run : kFoldRuns) {
    for (uint32_t k = 0; k < run.count; ++k) {
      const uint32_t cp = run.first + k * run.stride;
      if (!FoldsIntoAscii(run, cp)) continue;
      const uint32_t lead = cp < 0x800     ? 0xC0 | (cp >> 6)
                            : cp < 0x10000 ? 0xE0 | (cp >> 12)
                                           : 0xF0 | (cp >> 18);
      leads[lead] = true;
    }
  }
  return leads;
}
constexpr std::array<bool, 256> kLeadsIntoAscii = MakeLeadsIntoAscii();

}  // namespace

// Worked out by the compiler: no code runs to fill it.
const std::array<uint16_t, kDirectEnd> casefold_detail::kDirect = MakeDirect();

const char* CaseFoldUnicodeVersion() { return WG_CASEFOLD_UNICODE_VERSION; }

size_t CaseFold(uint32_t cp, uint32_t out[kMaxCaseFoldLength]) {
  const FoldRun* run = FindRun(cp);
  if (!run) {
    out[0] = cp;
    return 1;
  }
  if (run->kind == kAddDelta) {
    out[0] = static_cast<uint32_t>(static_cast<int32_t>(cp) + run->delta);
    return 1;
  }
  const FullFold& full = kFullFolds[run->delta];
  size_t n = 0;
  while (n < kMaxCaseFoldLength && full.chars[n]) {
    out[n] = full.chars[n];
    ++n;
  }
  return n;
}

char* casefold_detail::PutLonger(char* p, uint32_t cp) {
  uint32_t folded[kMaxCaseFoldLength];
  const size_t n = CaseFold(cp, folded);
  for (size_t i = 0; i < n; ++i) p = PutUtf8(p, folded[i]);
  return p;
}

void AppendCaseFolded(std::string_view utf8, std::string& out) {
  const auto* s = reinterpret_cast<const uint8_t*>(utf8.data());
  const size_t n = utf8.size();
  const size_t start = out.size();
  // Folding never makes a character more than three times as long in UTF-8 bytes.
  out.resize(start + 3 * n);
  char* p = out.data() + start;
  size_t i = 0;
  while (i < n) {
    if (s[i] < 0x80) {
      *p++ = FoldAscii(static_cast<char>(s[i++]));
      continue;
    }
    size_t length;
    const uint32_t cp = DecodeUtf8(s + i, n - i, length);
    if (length == 0) {
      p = PutUtf8(p, kReplacementCharacter);
      ++i;
    } else {
      p = PutCaseFolded(p, cp);
      i += length;
    }
  }
  out.resize(static_cast<size_t>(p - out.data()));
}

bool FoldsAnyIntoAscii(std::string_view utf8) {
  const auto* s = reinterpret_cast<const uint8_t*>(utf8.data());
  const size_t n = utf8.size();
  for (size_t i = 0; i < n; ++i) {
    if (!kLeadsIntoAscii[s[i]]) continue;
    size_t length;
    const uint32_t cp = DecodeUtf8(s + i, n - i, length);
    const FoldRun* run = length ? FindRun(cp) : nullptr;
    if (run && FoldsIntoAscii(*run, cp)) return true;
  }
  return false;
}
