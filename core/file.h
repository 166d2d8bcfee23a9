// Files opened through the C library by a path in UTF-8, on every platform alike.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "core/unique_handle.h"

inline bool CloseFile(std::FILE* file) { return std::fclose(file) == 0; }
// A stream of the C library; closing it can fail when its last writes do.
using FileHandle = UniqueHandle<std::FILE*, CloseFile>;

// fopen of a UTF-8 path (on Windows through the wide call, long paths included).
FileHandle OpenFile(const std::string& path, const char* mode);
// remove of a UTF-8 path, likewise.
bool RemoveFileAt(const std::string& path);

// Moves to `at` bytes from the start, past 2 GiB too (where fseek's long stops on Windows).
bool SeekFile(std::FILE* file, uint64_t at);
// The file's size, the stream left at its start; 0 when it cannot be told.
uint64_t FileSize(std::FILE* file);
