// What a cell of the table holds of a value from a history file: the rules that both readers,
// the scanner of converted property lists and the History.db reader, cut and escape by, so
// the same site gives the same cells from either kind of file.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The longest cell value kept, in bytes.
inline constexpr size_t kMaxCellValue = 999;

// A value as a cell keeps it: up to its first NUL byte, then cut as CutCellValue cuts.
std::string_view TakeCellValue(std::string_view raw);

// Cuts a value to at most `limit` bytes without splitting a UTF-8 character or an XML
// reference, so a cut cell stays valid UTF-8 and valid XML text. Only what would be split goes:
// bytes that are no part of a character (a stray continuation byte) are cut like any other.
std::string_view CutCellValue(std::string_view value, size_t limit = kMaxCellValue);

// Text as the converter writes it into its XML: valid UTF-8 (bytes that are not become U+FFFD),
// only &, < and > escaped; then taken as a cell. Only as much of the text is read as a cell can
// hold, since no byte becomes fewer bytes.
std::string XmlCellValue(std::string_view text);
