// Owners of the system's kernel handles, modules and WinHTTP handles, and the one way the
// program starts another program. They sit in core, not in the window layer, because the
// converter, the loader and the other portable parts' Windows halves hold such handles too.
#pragma once

#include <windows.h>
#include <winhttp.h>

#include <string>

#include "core/unique_handle.h"

// The closing function of kernel handles, for owners declared where <windows.h> is not.
inline bool CloseKernelHandle(HANDLE handle) { return ::CloseHandle(handle) != FALSE; }

// A process, thread, event or other kernel object: none is null.
using CHandle = UniqueHandle<HANDLE, CloseKernelHandle>;
// A handle of CreateFile: none is INVALID_HANDLE_VALUE.
using CFileHandle = UniqueHandle<HANDLE, CloseKernelHandle, -1>;
// A search of FindFirstFile.
using CFindHandle = UniqueHandle<HANDLE, ::FindClose, -1>;
// A library of LoadLibrary.
using CModule = UniqueHandle<HMODULE, ::FreeLibrary>;
// A WinHTTP session, connection or request.
using CInternetHandle = UniqueHandle<HINTERNET, ::WinHttpCloseHandle>;

// What CreateProcess hands back: the new process and its first thread, both closed when the
// owner goes.
class CProcess {
 public:
  CProcess() = default;
  explicit CProcess(const PROCESS_INFORMATION& info)
      : m_process(info.hProcess), m_thread(info.hThread) {}

  explicit operator bool() const { return static_cast<bool>(m_process); }
  HANDLE Handle() const { return m_process.get(); }
  // Waits for the process to end (WaitForSingleObject's answer).
  DWORD Wait(DWORD milliseconds = INFINITE) const {
    return ::WaitForSingleObject(m_process.get(), milliseconds);
  }

 private:
  CHandle m_process;
  CHandle m_thread;  // never used, only closed
};

// Starts `command_line` (in UTF-8; the program found as CreateProcess finds it), its window shown as
// `show`, with the creation `flags`. Empty when the program could not be started; GetLastError
// says why.
CProcess StartProcess(const std::string& command_line, WORD show, DWORD flags = 0);
