// Reading a file that may be evidence: opened for reading only, shared with any program that
// writes it meanwhile, never locked, and read in pieces so a file of any size costs one buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

// Takes the next piece of the file; false stops the reading early (which is no failure).
using FileChunkHandler = std::function<bool(const uint8_t* data, size_t size)>;

// Reads the regular file at `path` (UTF-8) from its start, piece by piece. False, with the
// system's reason in `error`, when it cannot be opened or read, or is not a regular file (a
// device or pipe could block the reader for ever).
bool ReadFileChunks(const std::string& path, const FileChunkHandler& handle_chunk,
                    std::string& error);

// Up to `limit` bytes from the start of the file into `bytes`.
bool ReadFileStart(const std::string& path, size_t limit, std::string& bytes, std::string& error);
