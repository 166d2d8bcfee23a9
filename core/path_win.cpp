/*
 * Converts between the program's UTF-8 strings and the UTF-16 of the Windows calls. Each
 * conversion calls the system twice, first to learn the length and then to fill a string of that
 * size. Paths too long for the plain form are also made absolute and prefixed, and the command
 * line is split by the system before its parts are converted.
 */
#include "core/path_win.h"

#include <shellapi.h>

#include <string>

#include "core/handle_win.h"

namespace {

// Longer than this, a path needs the long form: MAX_PATH counts the terminating NUL.
constexpr size_t kMaxPlainPath = MAX_PATH - 1;

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

}  // namespace

std::string WideToUtf8(std::wstring_view wide) {
  if (wide.empty()) return {};
  const int n = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                      nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<size_t>(n > 0 ? n : 0), '\0');
  if (n > 0)
    ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), n,
                          nullptr, nullptr);
  return utf8;
}

// The output is cleared first, so a refusal leaves it empty; an empty name succeeds.
bool NarrowUtf8(std::wstring_view wide, std::string& utf8) {
  utf8.clear();
  if (wide.empty()) return true;
  const int length = static_cast<int>(wide.size());
  const int n = ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(), length, nullptr,
                                      0, nullptr, nullptr);
  if (n <= 0) return false;
  utf8.resize(static_cast<size_t>(n));
  ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(), length, utf8.data(), n, nullptr,
                        nullptr);
  return true;
}

std::wstring WidePath(std::string_view utf8) {
  if (utf8.empty()) return {};
  const int length = static_cast<int>(utf8.size());
  const int n =
      ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), length, nullptr, 0);
  if (n <= 0) return {};
  std::wstring wide(static_cast<size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), length, wide.data(), n);
  if (wide.size() <= kMaxPlainPath) return wide;
  const bool drive = wide.size() >= 3 && wide[1] == L':' && IsSeparator(wide[2]) &&
                     ((wide[0] >= L'A' && wide[0] <= L'Z') || (wide[0] >= L'a' && wide[0] <= L'z'));
  // Reading the first three characters needs no length check, as shorter paths have already
  // returned. A '?' or '.' in third place marks a device or long form, which must not be prefixed
  // again.
  const bool share =
      IsSeparator(wide[0]) && IsSeparator(wide[1]) && wide[2] != L'?' && wide[2] != L'.';
  if (!drive && !share) return wide;  // relative, or already in the system's own form
  // The system resolves "." and ".." and turns "/" into "\" for us, without the length limit.
  const DWORD size = ::GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  // The first call's size counts the terminating NUL, the second's result does not, so success
  // means got < size. If either call fails, the path goes on unresolved.
  if (size != 0) {
    std::wstring full(size, L'\0');
    const DWORD got = ::GetFullPathNameW(wide.c_str(), size, full.data(), nullptr);
    if (got != 0 && got < size) wide.assign(full, 0, got);
  }
  for (wchar_t& c : wide)
    if (c == L'/') c = L'\\';
  // A share's two leading separators are dropped before the prefix: "\\server\share\a" becomes
  // "\\?\UNC\server\share\a".
  return drive ? L"\\\\?\\" + wide : L"\\\\?\\UNC\\" + wide.substr(2);
}

std::vector<std::string> CommandLineArguments() {
  std::vector<std::string> arguments;
  int count = 0;
  const CLocalMemory<wchar_t*> wide(::CommandLineToArgvW(::GetCommandLineW(), &count));
  if (!wide) return arguments;
  for (int i = 0; i < count; ++i) arguments.push_back(WideToUtf8(wide.get()[i]));
  return arguments;
}
