/*
 * Paths and names cross between UTF-8 and UTF-16 here, each conversion calling the system once to
 * measure and once to fill. The strict flags make malformed input fail at the measuring call
 * instead of being altered. Empty input is answered first, because the system reports a zero
 * length as an error.
 */
#include "core/wide_path_win.h"

namespace {

// Longer than this, a path needs the prefix: MAX_PATH counts the terminating NUL.
constexpr size_t kMaxPlainPath = MAX_PATH - 1;

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

}  // namespace

std::wstring WidePath(std::string_view path) {
  if (path.empty()) return {};
  const int length = static_cast<int>(path.size());
  const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.data(), length, nullptr, 0);
  if (n <= 0) return {};
  std::wstring wide(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.data(), length, wide.data(), n);
  if (wide.size() <= kMaxPlainPath) return wide;

  // A path such as "C:name" has no separator after the colon and depends on the drive's current
  // directory, so it gets no prefix.
  const bool drive = wide.size() >= 3 && wide[1] == L':' && IsSeparator(wide[2]) &&
                     ((wide[0] >= L'A' && wide[0] <= L'Z') || (wide[0] >= L'a' && wide[0] <= L'z'));
  // Indexing is in range because only paths over 259 characters get this far.
  const bool share = IsSeparator(wide[0]) && IsSeparator(wide[1]) && wide[2] != L'?' &&
                     wide[2] != L'.';
  if (!drive && !share) return wide;  // relative, or already in the system's own form
  for (wchar_t& c : wide)
    if (c == L'/') c = L'\\';
  return drive ? L"\\\\?\\" + wide : L"\\\\?\\UNC\\" + wide.substr(2);
}

bool NarrowUtf8(std::wstring_view wide, std::string& utf8) {
  utf8.clear();
  if (wide.empty()) return true;
  const int length = static_cast<int>(wide.size());
  const int n = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(), length, nullptr, 0,
                                    nullptr, nullptr);
  if (n <= 0) return false;
  utf8.resize(static_cast<size_t>(n));
  WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(), length, utf8.data(), n, nullptr,
                      nullptr);
  return true;
}
