// A stand-in program for tests. Without arguments it stands in for the browser: it only waits,
// so that a test can find it by its image name and close it. Given a file name (as a viewer is
// given a report), it writes how it was started into that name plus ".started" and ends.
#include <windows.h>

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
  if (argc > 1) {
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    GetStartupInfoA(&startup);
    const std::string marker = std::string(argv[argc - 1]) + ".started";
    if (FILE* out = std::fopen(marker.c_str(), "wb")) {
      std::fprintf(out, "flags=%lu show=%u\n%s", static_cast<unsigned long>(startup.dwFlags),
                   static_cast<unsigned>(startup.wShowWindow), GetCommandLineA());
      std::fclose(out);
    }
    return 0;
  }
  // Long enough for any test, short enough that a forgotten copy goes away by itself; an exit
  // of its own is told apart from a termination by its code.
  Sleep(120000);
  return 3;
}
