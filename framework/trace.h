// Where an exception that cannot be reported otherwise is told: the debugger's output
// (OutputDebugString, shown by a debugger or a viewer of debug output). A window procedure or
// a thread's entry stops an exception that must not unwind further; it says so here rather than
// swallowing it.
#pragma once

// Call inside a catch block: traces "Wayglean: <where>: <what the exception says>". Never
// throws, even when memory has run out.
void TraceCaughtException(const char* where) noexcept;
