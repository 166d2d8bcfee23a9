// Times the search box's matcher over a generated history, in this process.
//
//   bench_search ROWS_FILE NEEDLES_FILE ROUNDS
//
// ROWS_FILE holds one row a line, its URL and title cells separated by a tab, NEEDLES_FILE one
// needle a line, both UTF-8 (bench_search.py writes them; a file, since a Windows program's
// command line comes in the ANSI code page). The cells are loaded once into one buffer, as a table
// holds them; then, for each needle, ROUNDS times over all rows, the time from building the matcher
// to the last row's answer, a row matching when its URL or its title does. Prints one line a
// needle: the needle, the rows matched and the median time in seconds. A portable program: it runs
// natively and, built for Windows, under Wine.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "core/text_search.h"

namespace {

bool ReadFile(const char* path, std::string& text) {
  std::FILE* file = std::fopen(path, "rb");
  if (!file) {
    std::fprintf(stderr, "cannot open %s\n", path);
    return false;
  }
  char chunk[1 << 16];
  for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, file)) > 0;) text.append(chunk, n);
  std::fclose(file);
  return true;
}

std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

}  // namespace

int main(int argc, char** argv) {
  std::string text, needles;
  if (argc != 4) {
    std::fprintf(stderr, "usage: bench_search ROWS_FILE NEEDLES_FILE ROUNDS\n");
    return 2;
  }
  if (!ReadFile(argv[1], text) || !ReadFile(argv[2], needles)) return 1;

  struct Row {
    std::string_view url, title;
  };
  std::vector<Row> rows;
  for (const std::string_view line : Lines(text)) {
    const size_t tab = line.find('\t');
    if (tab != std::string_view::npos) rows.push_back({line.substr(0, tab), line.substr(tab + 1)});
  }

  const int rounds = std::max(1, std::atoi(argv[3]));
  for (const std::string_view needle : Lines(needles)) {
    std::vector<double> times;
    size_t matched = 0;
    for (int round = 0; round < rounds; ++round) {
      const auto start = std::chrono::steady_clock::now();
      SearchMatcher matcher(needle);
      matched = 0;
      for (const Row& row : rows) matched += matcher.Matches(row.url) || matcher.Matches(row.title);
      times.push_back(
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    std::printf("%.*s\t%llu\t%.4f\n", static_cast<int>(needle.size()), needle.data(),
                static_cast<unsigned long long>(matched), times[times.size() / 2]);
  }
  return 0;
}
