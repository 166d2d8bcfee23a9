// The viewer start through the real process calls: a stand-in program records how it was
// started, in place of Notepad, so no viewer window opens.
#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "commands/report_viewer.h"
#include "commands/shell_ops.h"

namespace {

std::string ProgramFolder() {
  char path[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string folder = path;
  return folder.substr(0, folder.rfind('\\'));
}

std::string TempFolder() {
  char path[MAX_PATH] = {};
  GetTempPathA(MAX_PATH, path);
  std::string folder = path;
  if (!folder.empty() && folder.back() == '\\') folder.pop_back();
  return folder;
}

bool Exists(const std::string& path) {
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The stand-in under a name of its own, so that no browser search of a test running beside
// this one takes it for the browser.
std::string StandInCopy(const std::string& folder, const std::string& name) {
  std::string copy = folder + "\\" + name;
  CopyFileA((ProgramFolder() + "\\Safari.exe").c_str(), copy.c_str(), FALSE);
  return copy;
}

// What the stand-in wrote about its start. Its record takes its name only when whole.
std::string WaitForStart(const std::string& marker) {
  for (int i = 0; i < 400 && !Exists(marker); ++i) Sleep(25);
  std::ifstream in(marker, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(RunCommandLine, StartsTheProgramMaximised) {
  const std::string marker = TempFolder() + "\\wg-run-command";
  DeleteFileA((marker + ".started").c_str());
  const std::string program = StandInCopy(TempFolder(), "wg-viewer-standin.exe");
  const std::string command_line = "\"" + program + "\" \"" + marker + "\"";
  EXPECT_EQ(RunCommandLine(command_line), 1);
  const std::string started = WaitForStart(marker + ".started");
  EXPECT_EQ(started, "flags=1 show=3\n" + command_line);
  DeleteFileA((marker + ".started").c_str());
  DeleteFileA(program.c_str());
}

TEST(RunCommandLine, GivesZeroForAProgramThatIsNotThere) {
  EXPECT_EQ(RunCommandLine("\"C:\\no such folder\\no such program.exe\" x"), 0);
  EXPECT_EQ(RunCommandLine(""), 0);
}

TEST(GetWindowsFolder, NamesTheFolderThatHoldsNotepad) {
  const std::string folder = GetWindowsFolder();
  ASSERT_FALSE(folder.empty());
  EXPECT_NE(folder.back(), '\\');
  EXPECT_TRUE(Exists(folder + "\\notepad.exe")) << folder;
}

TEST(OpenReportViewer, StartsNotepadOfTheWindowsFolderWithTheQuotedReport) {
  // A Windows folder of the test's own, whose notepad.exe is the stand-in.
  const std::string folder = TempFolder() + "\\wg-viewer-windows";
  CreateDirectoryA(folder.c_str(), nullptr);
  ASSERT_TRUE(Exists(StandInCopy(folder, "notepad.exe")));
  const std::string report = TempFolder() + "\\wg my report.txt";
  std::ofstream(report) << "report\n";
  DeleteFileA((report + ".started").c_str());

  ShellOps ops = SystemShellOps();
  // NOLINTNEXTLINE(performance-no-automatic-move): the lambda hands out copies of the test's folder
  ops.windows_folder = [&] { return folder; };
  ops.open = [](const std::string&) -> bool {
    ADD_FAILURE() << "a text report is not for the shell";
    return false;
  };
  EXPECT_TRUE(OpenReportViewer(2, report, ops));
  EXPECT_EQ(WaitForStart(report + ".started"),
            "flags=1 show=3\n" + folder + "\\notepad.exe \"" + report + "\"");

  DeleteFileA((report + ".started").c_str());
  DeleteFileA(report.c_str());
  DeleteFileA((folder + "\\notepad.exe").c_str());
  RemoveDirectoryA(folder.c_str());
}

}  // namespace
