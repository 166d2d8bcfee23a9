// Owners of the system's kernel handles, modules, WinHTTP handles and the memory the system
// hands its callers, and the one way the
// program starts another program. They sit in core, not in the window layer, because the
// converter, the loader and the other portable parts' Windows halves hold such handles too.
#pragma once

#include <windows.h>
#include <objbase.h>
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

// Memory that a call allocated for its caller with LocalAlloc (FormatMessage's text, a SID as
// text, a security descriptor, CommandLineToArgvW's array): LocalFree gives null when it freed.
template <typename T>
bool FreeLocalMemory(T* memory) {
  return ::LocalFree(memory) == nullptr;
}
template <typename T>
using CLocalMemory = UniqueHandle<T*, FreeLocalMemory<T>>;
// Memory that a COM call allocated for its caller (a shell item's path).
template <typename T>
bool FreeTaskMemory(T* memory) {
  ::CoTaskMemFree(memory);
  return true;
}
template <typename T>
using CTaskMemory = UniqueHandle<T*, FreeTaskMemory<T>>;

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

// Starts `command_line` (in UTF-8; the program found as CreateProcess finds it), its window shown
// as `show`, with the creation `flags`. Empty when the program could not be started; GetLastError
// says why.
CProcess StartProcess(const std::string& command_line, WORD show, DWORD flags = 0);
