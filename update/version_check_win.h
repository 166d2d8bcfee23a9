// Starting the version check from a window: the worker hands its notice to the window on the
// window's own thread, and only while the window exists.
#pragma once

#include <windows.h>

#include <string>

#include "wayglean_settings.h"

// What the dialog receives when there is something to announce: sent (not posted) to the
// window, wParam 0, lParam a `const char*` to the notice text, valid only during the call.
// A window that is already gone receives nothing and nothing else is touched.
inline constexpr UINT WM_VERSION_NOTICE = WM_APP + 0x41;

// Runs the check on a worker thread of its own that nobody waits for; the thread ends after
// one request and at most one message.
void StartVersionCheck(HWND notify_window, UINT message = WM_VERSION_NOTICE,
                       const std::string& host = MAKER_WEB_HOST, unsigned short port = 80);

// The worker's body, run on the caller's thread: true when a notice was sent to the window.
bool RunVersionCheck(HWND notify_window, UINT message, const std::string& host,
                     unsigned short port);
