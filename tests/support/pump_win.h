// The Windows tests' message pump: what a modal loop would dispatch, run on the test's thread.
#pragma once

#include <windows.h>

#include <functional>

// Dispatches this thread's messages until `done` holds (true) or the time is up (false).
bool PumpUntil(const std::function<bool()>& done, DWORD timeoutMs = 30000);
// Dispatches what is waiting now.
void PumpPending();
