// The scanner of a history's entries: it takes the text of a property list's XML one piece at a
// time (a line, or a part of a line too long for one read) and hands each entry that closes to a
// sink. Not an XML parser: it follows fixed markers in the layout the converter writes (one
// element per line).
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

#include "history/history_table.h"

// A piece is at most this many bytes: what fgets with a 5000-byte buffer reads of a line at a
// time, which the cells' cuts were made against.
inline constexpr size_t kPieceLimit = 4999;

class EntryScanner {
 public:
  // With `visits`, each entry is handed on as a visit too (a sink that shows visits).
  EntryScanner(HistoryRowSink& sink, bool visits);
  ~EntryScanner();
  EntryScanner(const EntryScanner&) = delete;
  EntryScanner& operator=(const EntryScanner&) = delete;

  void ScanPiece(std::string_view piece);

  // True when, whatever came before, the scanner stands the same after this piece: it opens a
  // dictionary without closing one, so the entry under way is dropped and the scanner waits
  // for the new one's first key. A scan that begins at such a piece with a new scanner hands
  // on the same rows from there as the scan of the whole text does.
  static bool StartsAfresh(std::string_view piece);

 private:
  class Impl;
  std::unique_ptr<Impl> m_impl;
};
