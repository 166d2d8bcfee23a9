// What the process writes to the debugger's output (OutputDebugString), recorded while the
// recorder lives: the system raises each line as an exception for a debugger to see first, and
// a handler ahead of all others takes a copy before it goes on.
#pragma once

#include <windows.h>

#include <mutex>
#include <string>
#include <vector>

class DebugOutputRecorder {
 public:
  DebugOutputRecorder() {
    Self() = this;
    m_handler = ::AddVectoredExceptionHandler(1, &Take);
  }
  ~DebugOutputRecorder() {
    ::RemoveVectoredExceptionHandler(m_handler);
    Self() = nullptr;
  }
  DebugOutputRecorder(const DebugOutputRecorder&) = delete;
  DebugOutputRecorder& operator=(const DebugOutputRecorder&) = delete;

  bool Holds(const std::string& line) {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const std::string& seen : m_lines)
      if (seen == line) return true;
    return false;
  }

 private:
  static constexpr DWORD kPrintException = 0x40010006;  // DBG_PRINTEXCEPTION_C
  static DebugOutputRecorder*& Self() {
    static DebugOutputRecorder* self = nullptr;
    return self;
  }
  static LONG CALLBACK Take(EXCEPTION_POINTERS* info) {
    const EXCEPTION_RECORD* record = info->ExceptionRecord;
    DebugOutputRecorder* self = Self();
    if (self && record->ExceptionCode == kPrintException && record->NumberParameters >= 2) {
      const auto* text = reinterpret_cast<const char*>(record->ExceptionInformation[1]);
      const size_t length = static_cast<size_t>(record->ExceptionInformation[0]);
      std::string line(text, length && text[length - 1] == '\0' ? length - 1 : length);
      std::lock_guard<std::mutex> lock(self->m_mutex);
      self->m_lines.push_back(std::move(line));
    }
    return EXCEPTION_CONTINUE_SEARCH;
  }

  PVOID m_handler = nullptr;
  std::mutex m_mutex;
  std::vector<std::string> m_lines;
};
