/*
 * Gathers a file's first pieces and stops the reader once the limit is reached.
 */
#include "core/file_read.h"

#include <algorithm>

bool ReadFileStart(const std::string& path, size_t limit, std::string& bytes, std::string& error) {
  bytes.clear();
  if (limit == 0) return true;
  return ReadFileChunks(
      path,
      [&](const uint8_t* data, size_t n) {
        // With limit 10 and 8 bytes held, a piece of 5 adds 2.
        bytes.append(reinterpret_cast<const char*>(data), std::min(n, limit - bytes.size()));
        return bytes.size() < limit;
      },
      error);
}
