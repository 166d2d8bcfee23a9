#include "history/scan_stream.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/bytes.h"

size_t ScanPieces(std::string_view text, bool final, EntryScanner& scanner) {
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t avail = text.size() - pos;
    const size_t window = avail < kPieceLimit ? avail : kPieceLimit;
    const char* lf = FindByte(text.data() + pos, window, '\n');
    size_t len;
    if (lf) {
      len = static_cast<size_t>(lf - (text.data() + pos)) + 1;
    } else if (window == kPieceLimit) {
      len = kPieceLimit;
    } else if (final) {
      len = avail;
    } else {
      break;  // wait for the rest of the line
    }
    scanner.ScanPiece(text.substr(pos, len));
    pos += len;
  }
  return pos;
}

size_t FoldLineEnds(char* data, size_t size) {
  const char* cr = FindByte(data, size, '\r');
  if (!cr) return size;
  size_t out = static_cast<size_t>(cr - data);
  for (size_t i = out; i < size; ++i) {
    if (data[i] == '\r' && i + 1 < size && data[i + 1] == '\n') continue;
    data[out++] = data[i];
  }
  return out;
}

void ScanStream(std::FILE* stream, uint64_t limit, EntryScanner& scanner) {
  constexpr size_t kChunk = 1 << 20;
  std::vector<char> buffer(kChunk + kPieceLimit + 1);
  size_t kept = 0;  // bytes of an unfinished line carried over from the last read
  for (;;) {
    const size_t want = static_cast<size_t>(std::min<uint64_t>(kChunk, limit));
    const size_t got = want ? std::fread(buffer.data() + kept, 1, want, stream) : 0;
    limit -= got;
    size_t size = kept + got;
    const bool final = got == 0;
    // A carriage return at the end of a read may belong with a line feed not yet read.
    size_t held_cr = 0;
    if (!final && size > 0 && buffer[size - 1] == '\r') held_cr = 1;
    size_t folded = FoldLineEnds(buffer.data(), size - held_cr);
    const size_t used = ScanPieces(std::string_view(buffer.data(), folded), final, scanner);
    if (final) break;
    // Keep the unfinished line (shorter than one piece) and the held carriage return.
    const size_t rest = folded - used;
    std::memmove(buffer.data(), buffer.data() + used, rest);
    if (held_cr) buffer[rest] = '\r';
    kept = rest + held_cr;
  }
}

Stream OpenStream(const std::string& path) { return OpenFile(path, "rb"); }
