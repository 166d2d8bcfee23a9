// Starting the version check from a window: the worker hands its notice to a window of the
// caller's (the update link) on that window's own thread, and only while the window exists.
#pragma once

#include <windows.h>

#include "update/version_check.h"

// Runs the check on a worker thread of its own that nobody waits for; the thread ends after
// one download and at most one request: the notice becomes the text of `noticeWindow`, which
// is then shown. A window that is gone by then is left alone.
void StartVersionCheck(HWND noticeWindow, VersionListDownloader download);

// The worker's body, run on the caller's thread: true when the notice reached the window.
bool RunVersionCheck(HWND noticeWindow, const VersionListDownloader& download);
