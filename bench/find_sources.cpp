// Searches a folder for Safari's histories as a load of that folder would, and prints what was
// found (with --print) and how long the search took. The speed benchmark (bench_sources.py)
// runs it over a generated tree beside a peer that walks the same tree.
//
//   find_sources FOLDER [--print] [--inventory OUT.csv]
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "reports/inventory_csv.h"
#include "sources/discovery.h"
#include "sources/source_inventory.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: find_sources FOLDER [--print] [--inventory OUT.csv]\n");
    return 2;
  }
  bool print = false;
  const char* inventory = nullptr;
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "--print") == 0) print = true;
    if (std::strcmp(argv[i], "--inventory") == 0 && i + 1 < argc) inventory = argv[++i];
  }
  const auto start = std::chrono::steady_clock::now();
  const Discovery found =
      FindSafariSources(argv[1], SystemFolderPlatform(), SystemLoaderPlatform());
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (print) {
    for (const FoundSource& source : found.sources) {
      std::printf("%s\t%s\t%s\n", source.label.c_str(), source.relative_path.c_str(),
                  source.reason.c_str());
      for (const SourceFile& file : source.files)
        std::printf("\t%s\t%s\t%s\n", file.relative_path.c_str(), file.copy_name.c_str(),
                    file.what.c_str());
    }
    for (const std::string& note : DiscoveryNotes(found)) std::printf("note: %s\n", note.c_str());
  }
  if (inventory && !WriteInventoryCsv(inventory, InventoryOf(found))) return 1;
  size_t histories = 0;
  for (const FoundSource& source : found.sources) histories += source.IsHistory();
  std::printf("%zu histories, %zu sources, %.3f s\n", histories, found.sources.size(), seconds);
  return found.listed ? 0 : 1;
}
