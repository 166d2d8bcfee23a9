// What the dialog's commands ask of the shell: open a document or a web address, start a
// program, name the Windows folder. Commands take the calls as a struct so that tests can
// record them instead of opening windows.
#pragma once

#include <functional>
#include <string>

struct ShellOps {
  // The shell's "open" verb on a file or web address, shown normally; true when it was taken.
  std::function<bool(const std::string& target)> open;
  // Starts a complete command line, maximised and without a console; true when it started.
  std::function<bool(const std::string& command_line)> run;
  // The system's Windows folder, without a trailing backslash.
  std::function<std::string()> windows_folder;
};

inline constexpr const char* kDefaultWindowsFolder = "C:\\Windows";

#ifdef _WIN32
// The real calls: ShellExecuteW, RunCommandLine and GetWindowsFolder (texts in UTF-8).
ShellOps SystemShellOps();

// Starts the program of a complete command line with its window maximised and no console, and
// does not wait for it. 1 when the process was created, 0 when not.
int RunCommandLine(const std::string& command_line);

// GetSystemWindowsDirectoryW, or "C:\Windows" when it fails.
std::string GetWindowsFolder();
#endif
