/*
 * Registers a handler that calls MessageBoxA directly on the owner's thread, else through
 * SendRequest, whose wait keeps the by-reference captures valid.
 */
#include "framework/message_box.h"

#include "core/message.h"
#include "framework/thread.h"

void InstallMessageBoxes(HWND owner) {
  SetMessageHandler([owner](const std::string& text, const std::string& caption, unsigned type) {
    // Stays 0 if the owner goes after the IsWindow check, since SendRequest then runs nothing.
    int answer = 0;
    auto show = [&] { answer = ::MessageBoxA(owner, text.c_str(), caption.c_str(), type); };
    if (!::IsWindow(owner)) return 0;
    if (::GetWindowThreadProcessId(owner, nullptr) == ::GetCurrentThreadId()) show();
    else SendRequest<CWnd>(owner, [&](CWnd&) { show(); });
    return answer;
  });
}
