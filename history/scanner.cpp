#include "history/scanner.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "core/bytes.h"
#include "history/entry_scanner.h"
#include "history/scan_stream.h"

// The parallel parts of a large file's scan.
namespace {

// Below this a file is scanned in one part: a few megabytes take less than starting a thread
// under some systems costs.
constexpr uint64_t kPartsFrom = uint64_t(8) << 20;
constexpr size_t kMaxParts = 4;
constexpr uint64_t kNoStart = UINT64_MAX;

// The first line at or after `near` where a part of the scan may begin (see
// EntryScanner::StartsAfresh), looked for within a window; kNoStart when there is none.
uint64_t FindPartStart(std::FILE* stream, uint64_t near) {
  constexpr size_t kWindow = 64 << 10;
  // From the byte before, which tells whether `near` itself begins a line.
  const uint64_t at = near == 0 ? 0 : near - 1;
  if (!SeekFile(stream, at)) return kNoStart;
  std::vector<char> window(kWindow);
  const size_t got = std::fread(window.data(), 1, window.size(), stream);
  const char* data = window.data();
  size_t line = 0;
  if (near > 0) {
    const char* lf = FindByte(data, got, '\n');
    if (!lf) return kNoStart;
    line = static_cast<size_t>(lf - data) + 1;
  }
  std::string piece;
  while (line < got) {
    // A line that runs past the window, or the last line of all, never begins a part.
    const char* lf = FindByte(data + line, got - line, '\n');
    if (!lf) return kNoStart;
    const size_t end = static_cast<size_t>(lf - data) + 1;
    // The line's first piece as the scan of the whole file would meet it.
    piece.assign(data + line, end - line);
    piece.resize(std::min(FoldLineEnds(piece.data(), piece.size()), kPieceLimit));
    if (EntryScanner::StartsAfresh(piece)) return at + line;
    line = end;
  }
  return kNoStart;
}

// A part of the file scanned on a thread of its own, its rows gathered until the parts before
// it have been handed on.
struct Part {
  uint64_t begin = 0;
  uint64_t size = kToTheEnd;
  std::vector<HistoryRowBatch> rows;
  bool gathered = false;  // by a helper, whole; read once the helper has been joined
  std::thread worker;
  ~Part() {
    if (worker.joinable()) worker.join();
  }
};

// Scans [part.begin, part.begin + part.size) into the sink with a scanner of its own.
void ScanPart(std::FILE* stream, const Part& part, HistoryRowSink& sink, bool visits) {
  EntryScanner scanner(sink, visits);
  if (SeekFile(stream, part.begin)) ScanStream(stream, part.size, scanner);
}

// Scans the whole stream, split into parts at the first entries at or after each of `near`;
// the first part is scanned on this thread straight into the sink.
void ScanInParts(const std::string& path, std::FILE* stream, const std::vector<uint64_t>& near,
                 HistoryRowSink& sink) {
  std::vector<uint64_t> starts = {0};
  for (const uint64_t n : near) {
    const uint64_t start = FindPartStart(stream, n);
    if (start != kNoStart && start > starts.back()) starts.push_back(start);
  }
  std::vector<Part> parts(starts.size());
  for (size_t i = 0; i < parts.size(); ++i) {
    parts[i].begin = starts[i];
    if (i + 1 < parts.size()) parts[i].size = starts[i + 1] - starts[i];
  }
  // The later parts start first; one that cannot have a thread is scanned here in its turn.
  const bool visits = sink.WantsVisits();
  for (size_t i = 1; i < parts.size(); ++i) {
    Part& part = parts[i];
    try {
      part.worker = std::thread([&path, &part, visits] {
        const Stream own = OpenStream(path);
        if (!own) return;
        try {
          HistoryRowBatcher gather(
              [&part](HistoryRowBatch&& batch) { part.rows.push_back(std::move(batch)); });
          ScanPart(own.get(), part, gather, visits);
          gather.Flush();
          part.gathered = true;
        } catch (...) {
          part.rows.clear();
        }
      });
    } catch (const std::system_error&) {
    }
  }
  for (Part& part : parts) {
    if (part.worker.joinable()) part.worker.join();
    // A part without a helper, or whose helper could not finish it, is read here, where what
    // goes wrong reaches the caller.
    if (!part.gathered) {
      ScanPart(stream, part, sink, visits);
      continue;
    }
    for (HistoryRowBatch& batch : part.rows) sink.AddHistoryRows(std::move(batch));
    part.rows.clear();
  }
}

}  // namespace

void ScanHistoryXmlText(std::string_view text, HistoryRowSink& sink) {
  EntryScanner scanner(sink, sink.WantsVisits());
  std::string folded(text);
  folded.resize(FoldLineEnds(folded.data(), folded.size()));
  ScanPieces(folded, true, scanner);
}

void ScanHistoryXml(std::FILE* stream, HistoryRowSink& sink) {
  EntryScanner scanner(sink, sink.WantsVisits());
  ScanStream(stream, kToTheEnd, scanner);
}

bool ScanHistoryXmlFile(const std::string& path, HistoryRowSink& sink) {
  const Stream stream = OpenStream(path);
  if (!stream) return false;
  const uint64_t size = FileSize(stream.get());
  const unsigned processors = std::thread::hardware_concurrency();
  const size_t parts = size < kPartsFrom ? 1 : std::clamp<size_t>(processors, 1, kMaxParts);
  std::vector<uint64_t> near;
  for (size_t i = 1; i < parts; ++i) near.push_back(size / parts * i);
  ScanInParts(path, stream.get(), near, sink);
  return true;
}

bool ScanHistoryXmlFileInParts(const std::string& path, const std::vector<uint64_t>& near,
                               HistoryRowSink& sink) {
  const Stream stream = OpenStream(path);
  if (!stream) return false;
  ScanInParts(path, stream.get(), near, sink);
  return true;
}
