/*
 * Has the system allocate and fill a buffer with the message, copies it into a string, trims the
 * end, and falls back to the number if nothing is left.
 */
#include "core/system_error_win.h"

#include <cstdio>

#include "core/handle_win.h"

std::string SystemErrorText(DWORD code) {
  char* raw = nullptr;
  // Placeholders such as %1 must stay unexpanded, as no arguments are passed for them.
  const DWORD n = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<char*>(&raw), 0, nullptr);
  const CLocalMemory<char> text(raw);
  std::string message = n && text ? std::string(text.get(), n) : std::string();
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                              message.back() == ' ' || message.back() == '.')) {
    message.pop_back();
  }
  if (message.empty()) {
    char fallback[32];
    std::snprintf(fallback, sizeof fallback, "system error %lu", static_cast<unsigned long>(code));
    message = fallback;
  }
  return message;
}
