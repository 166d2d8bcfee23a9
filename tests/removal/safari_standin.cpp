// A stand-in for the browser in tests: a program that only waits, so that a test can find it
// by its image name and close it. Given a file name, it first writes there how it was started.
#include <windows.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc > 1) {
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    GetStartupInfoA(&startup);
    if (FILE* out = std::fopen(argv[argc - 1], "wb")) {
      std::fprintf(out, "flags=%lu show=%u\n%s", static_cast<unsigned long>(startup.dwFlags),
                   static_cast<unsigned>(startup.wShowWindow), GetCommandLineA());
      std::fclose(out);
    }
  }
  // Long enough for any test, short enough that a forgotten copy goes away by itself; an exit
  // of its own is told apart from a termination by its code.
  Sleep(120000);
  return 3;
}
