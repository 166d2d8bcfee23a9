// The converter's command line: plutil -convert xml1 [-s] -o OUT IN
#pragma once

#include <cstdio>

// Runs one command line; gives the exit code (0 converted, 1 refused or failed). Messages go
// to `out` and `err`, so tests can run the tool in-process.
int RunPlutil(int argc, const char* const* argv, std::FILE* out, std::FILE* err);
