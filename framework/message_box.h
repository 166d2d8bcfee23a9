// The program's messages as Windows message boxes owned by one window.
#pragma once

#include <windows.h>

// Installs the ShowMessage handler: a MessageBox owned by `owner`, always shown on the owner's
// thread (a worker's message is a request to that thread, and the worker waits for the answer).
// Once the owner is gone, messages are dropped and answer 0.
void InstallMessageBoxes(HWND owner);
