/*
 * Drains the thread's message queue before each test of the condition, sleeping at most 10 ms
 * between rounds.
 */
#include "tests/support/pump_win.h"

bool PumpUntil(const std::function<bool()>& done, DWORD timeoutMs) {
  const DWORD start = ::GetTickCount();
  for (;;) {
    PumpPending();
    if (done()) return true;
    // Unsigned subtraction keeps the elapsed time right when the tick count wraps to zero.
    if (::GetTickCount() - start > timeoutMs) return false;
    ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  }
}

void PumpPending() {
  MSG msg;
  while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    ::TranslateMessage(&msg);
    ::DispatchMessageA(&msg);
  }
}
