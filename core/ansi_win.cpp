/*
 * Converts text from a given code page to UTF-16, measuring first and then converting; empty input
 * or a failed conversion gives an empty string.
 */
#include "core/ansi_win.h"

std::wstring AnsiToWide(std::string_view text, UINT codePage) {
  if (text.empty()) return std::wstring();
  const int length = static_cast<int>(text.size());
  const int n = ::MultiByteToWideChar(codePage, 0, text.data(), length, nullptr, 0);
  if (n <= 0) return std::wstring();
  std::wstring wide(static_cast<size_t>(n), L'\0');
  const int written = ::MultiByteToWideChar(codePage, 0, text.data(), length, wide.data(), n);
  wide.resize(written > 0 ? static_cast<size_t>(written) : 0);
  return wide;
}
