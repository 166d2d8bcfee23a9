// A stand-in converter for the loader's tests: "-convert xml1 -s -o OUT IN" copies IN to OUT,
// so a test decides the XML the loader scans. It records how it was started in OUT.started.
#include <cstdio>
#include <cstring>
#include <string>

#include "tests/win/start_record.h"

int main(int argc, char** argv) {
  const char* out = nullptr;
  const char* in = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "-o") == 0 && i + 1 < argc) out = argv[++i];
    else if (argv[i][0] != '-' && std::strcmp(argv[i], "xml1") != 0) in = argv[i];
  }
  if (!out || !in) return 1;
  RecordStart(std::string(out) + ".started");
  std::FILE* src = std::fopen(in, "rb");
  if (!src) return 1;
  std::FILE* dst = std::fopen(out, "wb");
  if (!dst) return 1;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, src)) > 0) std::fwrite(buffer, 1, n, dst);
  std::fclose(src);
  std::fclose(dst);
  return 0;
}
