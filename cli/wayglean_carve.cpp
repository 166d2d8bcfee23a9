// wayglean-carve: the recovery of deleted records alone, for any SQLite database.
#include <cstdio>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include "recovery/carve_tool.h"

int main(int argc, char** argv) {
#ifdef _WIN32
  // Lines end in a line feed alone, as on every other system.
  _setmode(_fileno(stdout), _O_BINARY);
#endif
  return RunCarve(argc, argv, stdout, stderr);
}
