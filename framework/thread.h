// Worker threads and their way back to the user interface.
//
// A worker never touches a window object. It holds the window's handle and hands work to the
// window's own thread, where the object bound to that window receives it, typed:
//
//   // A request: the worker waits until it has run, so it can bring an answer back.
//   std::string path;
//   SendRequest<CVintrelDlg>(hDlg, [&path](CVintrelDlg& dlg) { path = dlg.EnterLoad(); });
//
//   // A task: the worker goes on at once; the window's thread runs it when it comes to it.
//   PostTask<CVintrelDlg>(hDlg, [rows = std::move(rows)](CVintrelDlg& dlg) mutable {
//     dlg.AddLoadedRows(std::move(rows));
//   });
//
//   // A window's own code putting work off until its thread is free again.
//   PostTask(m_hWnd, [this] { SortRows(); });
//
// Only a window of this process that is bound to an object takes requests and tasks, and only
// an object of the type named runs them. A window that is gone refuses: a request gives false
// and does not run; a task that is waiting when its window's object lets go of the window
// (the window is destroyed, or its object unsubclasses it) is destroyed without running. So a
// worker that outlives its dialog does nothing harmful, and a task that an object posts to its
// own window may hold `this`. Tasks for one window run in the order they were posted; a
// request, run as soon as the window's thread looks at its messages, may overtake them.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

#include "framework/wnd.h"

namespace thread_detail {

// The one cast of requests and tasks: the object bound to the window as the type asked for.
template <class T>
T* As(CWnd& wnd) {
  static_assert(std::is_base_of_v<CWnd, T>, "requests and tasks go to window objects");
  if constexpr (std::is_same_v<T, CWnd>) return &wnd;
  else return dynamic_cast<T*>(&wnd);
}

// Runs `request` on the thread of `hWnd` with the window's object; false when the window is
// gone or not ours, or when `request` gives false.
bool SendToWindow(HWND hWnd, const std::function<bool(CWnd&)>& request);
// Queues `task` for the thread of `hWnd`; false (and `task` destroyed) when the window is gone
// or not ours.
bool PostToWindow(HWND hWnd, std::function<void(CWnd&)> task);

// The window layer's part, on the window's thread. Runs a request or task addressed to `wnd`
// (true, its result in *result); false for every other message.
bool HandleWindowMessage(CWnd& wnd, UINT msg, LPARAM lParam, LRESULT* result);
// The object bound to `hWnd` lets go of it: the tasks waiting for it are destroyed.
void DropWindowTasks(HWND hWnd);

}  // namespace thread_detail

// Runs `request(T&)` on the thread of `hWnd` while the caller waits. False, and not run, when
// the window is gone, is not ours, or its object is not a T.
template <class T, class F>
bool SendRequest(HWND hWnd, F&& request) {
  return thread_detail::SendToWindow(hWnd, [&request](CWnd& wnd) {
    T* target = thread_detail::As<T>(wnd);
    if (!target) return false;
    request(*target);
    return true;
  });
}

// Runs `task(T&)` on the thread of `hWnd` later; the caller does not wait. False when the
// window is gone or not ours; a task whose window's object is no T when it comes up is dropped.
// The task may hold what cannot be copied (a batch of rows is moved, never copied): it waits in
// one place, which the std::function that carries it shares.
template <class T, class F>
bool PostTask(HWND hWnd, F&& task) {
  auto held = std::make_shared<std::decay_t<F>>(std::forward<F>(task));
  return thread_detail::PostToWindow(hWnd, [held](CWnd& wnd) {
    if (T* target = thread_detail::As<T>(wnd)) (*held)(*target);
  });
}

// Runs `task` on the thread of `hWnd` later, as above, whatever the window's object.
inline bool PostTask(HWND hWnd, std::function<void()> task) {
  return thread_detail::PostToWindow(hWnd, [task = std::move(task)](CWnd&) { task(); });
}

// Starts `body` on a new thread at normal priority with the default stack; the thread frees
// itself when the body returns. Gives false when no thread could be started. An exception that
// escapes the body ends the thread with kThreadFailed (traced, see framework/trace.h).
inline constexpr UINT kThreadFailed = ~UINT{0};
bool BeginThread(std::function<UINT()> body);

// Tests replace how threads are started (to know when a worker has ended); an empty starter
// restores the real one. Gives the starter it replaces.
using ThreadStarter = std::function<bool(std::function<UINT()> body)>;
ThreadStarter SetThreadStarter(ThreadStarter starter);
