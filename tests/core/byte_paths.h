// The byte helpers of core/bytes.h compiled without SSE2 (bytes_word_path.cpp).
#pragma once

#include <cstddef>

const char* WordFindByte(const char* p, size_t n, char c);
void WordCopyBytes(char* to, const char* from, size_t n);
