/*
 * Passes the command line to RunPlutil and returns its exit code; on Windows the arguments are
 * first fetched as strings, which must outlive the pointers into them.
 */
#include "plutil/tool.h"

#ifdef _WIN32
#include <string>
#include <vector>

#include "core/path_win.h"

int main() {
  const std::vector<std::string> arguments = CommandLineArguments();
  std::vector<const char*> argv;
  argv.reserve(arguments.size() + 1);
  for (const std::string& argument : arguments) argv.push_back(argument.c_str());
  argv.push_back(nullptr);
  return RunPlutil(static_cast<int>(arguments.size()), argv.data(), stdout, stderr);
}
#else
int main(int argc, char** argv) { return RunPlutil(argc, argv, stdout, stderr); }
#endif
