#include "framework/thread.h"

#include <process.h>

#include <memory>
#include <mutex>
#include <utility>

#include "core/handle_win.h"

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

}  // namespace

bool BeginThread(std::function<UINT()> body) {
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
