// Reading a history's XML from a stream or from memory into pieces for the entry scanner, with
// the line ends folded as reading in text mode would.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "core/file.h"
#include "history/entry_scanner.h"

// Splits text (line feeds only) into the pieces fgets would give.
// Gives the number of bytes consumed; a trailing partial line is left unless `final`.
size_t ScanPieces(std::string_view text, bool final, EntryScanner& scanner);

// Drops each carriage return that stands before a line feed, as reading in text mode does.
size_t FoldLineEnds(char* data, size_t size);

inline constexpr uint64_t kToTheEnd = UINT64_MAX;

// Reads up to `limit` bytes of the stream from where it stands (kToTheEnd: all that is left)
// and scans them.
void ScanStream(std::FILE* stream, uint64_t limit, EntryScanner& scanner);

using Stream = FileHandle;
Stream OpenStream(const std::string& path);
