// Base64 as property lists write it: the standard alphabet with '=' padding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The text length of `n` bytes.
inline constexpr size_t Base64Length(size_t n) { return (n + 2) / 3 * 4; }

// Writes the base64 of `n` bytes at p (room for Base64Length(n)); gives the end.
char* PutBase64(char* p, const uint8_t* s, size_t n);

// Appends the bytes of `text`, where white space (space, tab, CR, LF) may stand anywhere and
// '=' only at the end. False for any other byte, or a letter after the padding.
bool DecodeBase64(std::string_view text, std::string& bytes);
