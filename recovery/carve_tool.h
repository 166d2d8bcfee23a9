// The command line of wayglean-carve: wayglean-carve [--wal FILE] [--journal FILE] DB
#pragma once

#include <cstdio>

// Runs one command line; gives the exit code (0 read, 1 not readable, 2 a bad command line).
// Records go to `out` as JSON lines, messages to `err`, so tests can run it in-process.
int RunCarve(int argc, const char* const* argv, std::FILE* out, std::FILE* err);
