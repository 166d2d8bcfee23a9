// The byte helpers as a processor without SSE2 runs them (the 32-bit build, compiled for any
// x86), so that the test can hold that path against the plain loops as well: the header again,
// in a namespace of its own, with SSE2 taken out of its sight.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "tests/core/byte_paths.h"

#undef __SSE2__
namespace word_path {
#include "core/bytes.h"
}  // namespace word_path

const char* WordFindByte(const char* p, size_t n, char c) { return word_path::FindByte(p, n, c); }

void WordCopyBytes(char* to, const char* from, size_t n) { word_path::CopyBytes(to, from, n); }
