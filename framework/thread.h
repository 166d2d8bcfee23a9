// Worker threads and their way back to the user interface.
//
// A worker never touches a window object. It holds the window's handle and asks for work to be
// done on the window's own thread:
//
//   SendRequest(hDlg, [&](CWnd& wnd) { static_cast<CVintrelDlg&>(wnd).m_bLoading = 1; });
//
// The function runs on the thread that owns the window while the worker waits, with the object
// bound to that window. When the window is gone the request is dropped and SendRequest gives
// false, so a worker that outlives its dialog does nothing harmful.
#pragma once

#include <windows.h>

#include <functional>

class CWnd;

using WindowRequest = std::function<void(CWnd&)>;

// Runs `request` on the thread of `hWnd`; false (and not run) when the window is gone or is
// not one of ours.
bool SendRequest(HWND hWnd, const WindowRequest& request);

// Starts `body` on a new thread at normal priority with the default stack; the thread frees
// itself when the body returns. Gives false when no thread could be started.
bool BeginThread(std::function<UINT()> body);

// Tests replace how threads are started (to know when a worker has ended); an empty starter
// restores the real one. Gives the starter it replaces.
using ThreadStarter = std::function<bool(std::function<UINT()> body)>;
ThreadStarter SetThreadStarter(ThreadStarter starter);
