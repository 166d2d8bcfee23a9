#include "core/casefold.h"

#include <array>

#include "core/utf8.h"

namespace {

struct FoldRun {
  uint32_t first;
  uint16_t count;   // characters covered: first, first + stride, ...
  uint8_t stride;   // 1, or 2 where upper and lower case alternate
  uint8_t kind;     // kAddDelta or kFullFold
  int32_t delta;
};
constexpr uint8_t kAddDelta = 0;
constexpr uint8_t kFullFold = 1;

struct FullFold {
  uint32_t chars[kMaxCaseFoldLength];  // 0 after the last
};

#include "core/casefold_table.inc"

constexpr size_t kRunCount = sizeof(kFoldRuns) / sizeof(kFoldRuns[0]);

constexpr uint32_t RunLast(const FoldRun& run) {
  return run.first + (run.count - 1u) * run.stride;
}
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
inline const FoldRun* FindRun(uint32_t cp) {
  if (cp > kLastFolded) return nullptr;
  for (size_t i = kBlockFirstRun[cp >> kFoldBlockShift]; i < kRunCount; ++i) {
    const FoldRun& run = kFoldRuns[i];
    if (cp < run.first) return nullptr;
    if (cp <= RunLast(run)) return (cp - run.first) % run.stride == 0 ? &run : nullptr;
  }
  return nullptr;
}

}  // namespace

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

char* PutCaseFolded(char* p, uint32_t cp) {
  if (cp < 0x80) {
    *p++ = FoldAscii(static_cast<char>(cp));
    return p;
  }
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
  char* p = &out[0] + start;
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
