// Small byte-string helpers shared by the loader, the commands and the reports.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The white-space set of the C library's isspace in the classic locale.
inline bool IsAsciiSpace(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Removes that white space from both ends.
std::string_view TrimWhiteSpace(std::string_view text);

// Case-blind comparison of bytes with only A-Z folded, as _stricmp does in the classic locale.
int CompareNoCase(std::string_view a, std::string_view b);

// Position of `needle` (lower-case ASCII) in `hay` with A-Z folded, or npos.
size_t FindNoCase(std::string_view hay, std::string_view needle);

// The leading integer as atol/_atoi64 read it: white space, optional sign, digits.
// Out-of-range values saturate, so a crafted file cannot cause undefined behaviour.
int64_t ParseLeadingInt64(std::string_view text);
