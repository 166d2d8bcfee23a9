// The program's strings hold paths (and every other text it exchanges with the system) in
// UTF-8, whatever the system's ANSI code page: only UTF-16 reaches every file name in every
// script. These turn them into what the wide calls take, and back.
#pragma once

#include <windows.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "core/ansi_win.h"

// Bytes that are not UTF-8 become U+FFFD.
inline std::wstring Utf8ToWide(std::string_view utf8) { return AnsiToWide(utf8, CP_UTF8); }
// A surrogate without its partner becomes U+FFFD.
std::string WideToUtf8(std::wstring_view wide);
// The same, but false for a surrogate without its partner, which UTF-8 cannot carry: a file
// name that holds one cannot be named again through UTF-8.
bool NarrowUtf8(std::wstring_view wide, std::string& utf8);

// A path (UTF-8) for the wide file calls; empty when it is not UTF-8. An absolute path
// ("C:\..." or "\\server\share\...") of more than 259 characters is given the "\\?\" form
// ("\\?\UNC\" for a share), with its separators made backslashes and its "." and ".." parts
// resolved, which that form leaves to the caller: without it the calls refuse such a path
// unless the system has been told to allow long ones.
std::wstring WidePath(std::string_view utf8);

// The text a wide call fills in: `fill(buffer, size)` gives the characters written, or the size
// needed when the buffer is too small (as GetTempPathW and its kind do); empty when it fails.
template <typename Fill>
std::string WideCallText(Fill fill) {
  std::wstring buffer(MAX_PATH + 1, L'\0');
  for (int attempt = 0; attempt < 4; ++attempt) {
    const DWORD n = fill(buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return {};
    if (n < buffer.size()) return WideToUtf8(std::wstring_view(buffer.data(), n));
    buffer.assign(std::max<size_t>(n + 1, buffer.size() * 2), L'\0');
  }
  return {};
}

// The program's arguments as the system has them (UTF-16), in UTF-8: the C library's would be in
// the ANSI code page, which cannot hold every file name.
std::vector<std::string> CommandLineArguments();
