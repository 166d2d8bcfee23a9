// What a command asked of the shell, recorded instead of opening windows: the targets of the
// "open" verb, the command lines started, and both in the order they were asked for.
#pragma once

#include <string>
#include <vector>

#include "commands/shell_ops.h"

struct ShellRecorder {
  std::vector<std::string> opened;  // the "open" verb's targets
  std::vector<std::string> run;     // command lines started
  std::vector<std::string> calls;   // "open <target>" and "run <command line>", in order
  std::string windows_folder = "C:\\Windows";
  bool works = true;  // what the shell answers

  ShellOps Ops() {
    ShellOps ops;
    ops.open = [this](const std::string& target) {
      opened.push_back(target);
      calls.push_back("open " + target);
      return works;
    };
    ops.run = [this](const std::string& command_line) {
      run.push_back(command_line);
      calls.push_back("run " + command_line);
      return works;
    };
    ops.windows_folder = [this] { return windows_folder; };
    return ops;
  }
};
