// Reads UTF-8 on standard input and writes its case folding to standard output, for
// casefold_check.py to compare with Python's.
#include <cstdio>
#include <iostream>
#include <iterator>
#include <string>

#include "core/casefold.h"

int main() {
  std::ios::sync_with_stdio(false);
  const std::string input{std::istreambuf_iterator<char>(std::cin), {}};
  std::string folded;
  AppendCaseFolded(input, folded);
  std::fwrite(folded.data(), 1, folded.size(), stdout);
  return 0;
}
