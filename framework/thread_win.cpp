#include "framework/thread.h"

#include <process.h>

#include <memory>
#include <mutex>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/handle_win.h"
#include "framework/trace.h"

namespace {

std::mutex g_starterMutex;
ThreadStarter g_starter;

unsigned __stdcall ThreadEntry(void* param) {
  std::unique_ptr<std::function<UINT()>> body(static_cast<std::function<UINT()>*>(param));
  return (*body)();
}

bool StartSystemThread(std::function<UINT()> body) {
  auto* owned = new std::function<UINT()>(std::move(body));
  const CHandle thread(
      reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, &ThreadEntry, owned, 0, nullptr)));
  if (!thread) {
    delete owned;
    return false;
  }
  // Threads start at normal priority; nothing keeps or waits for them.
  return true;
}

UINT RequestMessage() {
  static const UINT message = ::RegisterWindowMessageA("Wayglean.WindowRequest");
  return message;
}

UINT TaskMessage() {
  static const UINT message = ::RegisterWindowMessageA("Wayglean.WindowTask");
  return message;
}

// Another program may send these messages with anything in them: a window runs only what is
// listed here, so the message itself is never trusted.

// Requests in flight, each on the stack of the thread that waits for it.
struct PendingRequest {
  const std::function<bool(CWnd&)>* request;
  bool ran;
};

// Tasks waiting for their window, by the number their message carries. Never destroyed: a
// worker may still post while the process runs its exit.
struct PostedTask {
  HWND window;
  std::function<void(CWnd&)> run;
};
struct Registry {
  std::mutex mutex;
  std::unordered_set<PendingRequest*> requests;
  std::unordered_map<LPARAM, PostedTask> tasks;
  UINT_PTR lastTask = 0;
};
Registry& Pending() {
  static Registry* registry = new Registry;
  return *registry;
}

bool IsOurProcessWindow(HWND hWnd) {
  if (!hWnd || !::IsWindow(hWnd)) return false;
  DWORD process = 0;
  ::GetWindowThreadProcessId(hWnd, &process);
  return process == ::GetCurrentProcessId();
}

bool RunRequest(CWnd& wnd, LPARAM lParam) {
  auto* pending = reinterpret_cast<PendingRequest*>(lParam);
  {
    Registry& registry = Pending();
    std::lock_guard<std::mutex> lock(registry.mutex);
    if (!registry.requests.count(pending)) return false;
  }
  pending->ran = (*pending->request)(wnd);
  return pending->ran;
}

void RunTask(CWnd& wnd, LPARAM id) {
  std::function<void(CWnd&)> task;
  {
    Registry& registry = Pending();
    std::lock_guard<std::mutex> lock(registry.mutex);
    auto it = registry.tasks.find(id);
    // A task runs once, and only on the window it was posted to.
    if (it == registry.tasks.end() || it->second.window != wnd.m_hWnd) return;
    task = std::move(it->second.run);
    registry.tasks.erase(it);
  }
  task(wnd);
}

}  // namespace

namespace thread_detail {

bool SendToWindow(HWND hWnd, const std::function<bool(CWnd&)>& request) {
  if (!IsOurProcessWindow(hWnd)) return false;
  Registry& registry = Pending();
  PendingRequest pending{&request, false};
  {
    std::lock_guard<std::mutex> lock(registry.mutex);
    registry.requests.insert(&pending);
  }
  ::SendMessageA(hWnd, RequestMessage(), 0, reinterpret_cast<LPARAM>(&pending));
  {
    std::lock_guard<std::mutex> lock(registry.mutex);
    registry.requests.erase(&pending);
  }
  return pending.ran;
}

bool PostToWindow(HWND hWnd, std::function<void(CWnd&)> task) {
  if (!IsOurProcessWindow(hWnd)) return false;
  Registry& registry = Pending();
  LPARAM id = 0;
  {
    // Under the lock that DropWindowTasks takes: either the window's object is still bound
    // and its letting go drops this task, or it is gone already and the task is refused.
    std::lock_guard<std::mutex> lock(registry.mutex);
    if (!CWnd::FromHandlePermanent(hWnd)) return false;
    id = static_cast<LPARAM>(++registry.lastTask);
    registry.tasks.emplace(id, PostedTask{hWnd, std::move(task)});
  }
  if (::PostMessageA(hWnd, TaskMessage(), 0, id)) return true;
  // The window went meanwhile, or its queue is full: the task is destroyed here, unrun.
  std::function<void(CWnd&)> refused;
  {
    std::lock_guard<std::mutex> lock(registry.mutex);
    auto it = registry.tasks.find(id);
    if (it != registry.tasks.end()) {
      refused = std::move(it->second.run);
      registry.tasks.erase(it);
    }
  }
  return false;
}

bool HandleWindowMessage(CWnd& wnd, UINT msg, LPARAM lParam, LRESULT* result) {
  if (msg == RequestMessage()) {
    *result = RunRequest(wnd, lParam) ? 1 : 0;
    return true;
  }
  if (msg == TaskMessage()) {
    RunTask(wnd, lParam);
    *result = 0;
    return true;
  }
  return false;
}

void DropWindowTasks(HWND hWnd) {
  std::vector<std::function<void(CWnd&)>> dropped;
  {
    Registry& registry = Pending();
    std::lock_guard<std::mutex> lock(registry.mutex);
    for (auto it = registry.tasks.begin(); it != registry.tasks.end();) {
      if (it->second.window == hWnd) {
        dropped.push_back(std::move(it->second.run));
        it = registry.tasks.erase(it);
      } else {
        ++it;
      }
    }
  }
  // Destroyed out of the lock: what a task holds may post again as it goes.
}

}  // namespace thread_detail

bool BeginThread(std::function<UINT()> body) {
  // What escapes a worker ends its thread, traced, and never the process. A worker that the
  // user waits for catches first itself and says what went wrong.
  body = [body = std::move(body)]() -> UINT {
    try {
      return body();
    } catch (...) {
      TraceCaughtException("a worker thread");
      return kThreadFailed;
    }
  };
  ThreadStarter starter;
  {
    std::lock_guard<std::mutex> lock(g_starterMutex);
    starter = g_starter;
  }
  return starter ? starter(std::move(body)) : StartSystemThread(std::move(body));
}

ThreadStarter SetThreadStarter(ThreadStarter starter) {
  std::lock_guard<std::mutex> lock(g_starterMutex);
  return std::exchange(g_starter, std::move(starter));
}
