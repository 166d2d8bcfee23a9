// For stand-in programs of the Windows tests: how this process was started, written where a
// test can read it.
#pragma once

#include <windows.h>

#include <cstdio>
#include <string>

// Writes "flags=F show=S\n" and the command line to `path`. The record appears under its name
// only once it is whole (written aside, then renamed), so a test that sees it may read it.
inline void RecordStart(const std::string& path) {
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  GetStartupInfoA(&startup);
  const std::string aside = path + ".part";
  FILE* out = std::fopen(aside.c_str(), "wb");
  if (!out) return;
  std::fprintf(out, "flags=%lu show=%u\n%s", static_cast<unsigned long>(startup.dwFlags),
               static_cast<unsigned>(startup.wShowWindow), GetCommandLineA());
  if (std::fclose(out) == 0) MoveFileExA(aside.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING);
}
