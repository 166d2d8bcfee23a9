// A stand-in program for tests. Without arguments it stands in for the browser: it only waits,
// so that a test can find it by its image name and close it. Given a file name (as a viewer is
// given a report), it writes how it was started into that name plus ".started" and ends.
#include <windows.h>

#include <string>

#include "tests/win/start_record.h"

int main(int argc, char** argv) {
  if (argc > 1) {
    RecordStart(std::string(argv[argc - 1]) + ".started");
    return 0;
  }
  // Long enough for any test, short enough that a forgotten copy goes away by itself; an exit
  // of its own is told apart from a termination by its code.
  Sleep(120000);
  return 3;
}
