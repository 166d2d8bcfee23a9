/*
 * Checks which viewer call a report's filter index and path lead to, without starting any program.
 * A recorder stands in for the shell and keeps each call as text, so the tests compare whole
 * command lines as well as the returned result. The table covers the choice of viewer, and the
 * separate tests cover long paths, an empty Windows folder and failed starts.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands/report_viewer.h"
#include "tests/support/shell_recorder.h"

namespace {

// A Windows folder other than the default, so a command line shows where its folder came from.
struct RecordedShell : ShellRecorder {
  RecordedShell() { windows_folder = "D:\\WINNT"; }
};

struct ViewerCase {
  int filter_index;
  const char* path;
  // Expected calls in order; an empty list also means the function must return false.
  std::vector<std::string> calls;
};

class OpenReportViewerTest : public ::testing::TestWithParam<ViewerCase> {};

TEST_P(OpenReportViewerTest, StartsTheFilterViewer) {
  RecordedShell shell;
  const ViewerCase& c = GetParam();
  EXPECT_EQ(OpenReportViewer(c.filter_index, c.path, shell.Ops()), !c.calls.empty());
  EXPECT_EQ(shell.calls, c.calls);
}

// Index 1 opens the path itself, 2 to 5 run Notepad with the path quoted, and 0 and 6 lie outside
// the range. The last path holds double quotes, which would end the quoted argument early, so no
// call is expected.
INSTANTIATE_TEST_SUITE_P(
    Filters, OpenReportViewerTest,
    ::testing::Values(
        ViewerCase{1, "C:\\r\\notes.html", {"open C:\\r\\notes.html"}},
        ViewerCase{
            2, "C:\\r\\my notes.txt", {"run D:\\WINNT\\notepad.exe \"C:\\r\\my notes.txt\""}},
        ViewerCase{
            3, "C:\\r\\archive.tar.xml", {"run D:\\WINNT\\notepad.exe \"C:\\r\\archive.tar.xml\""}},
        ViewerCase{4, "C:\\r\\a.b.csv", {"run D:\\WINNT\\notepad.exe \"C:\\r\\a.b.csv\""}},
        ViewerCase{0, "C:\\r\\x", {}},
        ViewerCase{5, "C:\\r\\day.jsonl", {"run D:\\WINNT\\notepad.exe \"C:\\r\\day.jsonl\""}},
        ViewerCase{6, "C:\\r\\x", {}}, ViewerCase{2, "C:\\r\\x\" & calc \".txt", {}}));

TEST(OpenReportViewer, LongPathsAreKeptWhole) {
  // 3 + 1500 + 7 = 1510 characters before the extension, well past MAX_PATH (260).
  const std::string path = "C:\\" + std::string(1500, 'd') + "\\report";
  RecordedShell shell;
  EXPECT_TRUE(OpenReportViewer(1, path + ".html", shell.Ops()));
  EXPECT_TRUE(OpenReportViewer(2, path + ".txt", shell.Ops()));
  EXPECT_EQ(shell.calls,
            (std::vector<std::string>{"open " + path + ".html",
                                      "run D:\\WINNT\\notepad.exe \"" + path + ".txt\""}));
}

TEST(OpenReportViewer, UnknownWindowsFolderFallsBack) {
  RecordedShell shell;
  shell.windows_folder.clear();
  EXPECT_TRUE(OpenReportViewer(3, "C:\\r.xml", shell.Ops()));
  EXPECT_EQ(shell.calls, std::vector<std::string>{"run C:\\Windows\\notepad.exe \"C:\\r.xml\""});
}

TEST(OpenReportViewer, ViewerThatCannotStartIsNotReported) {
  RecordedShell shell;
  shell.works = false;
  EXPECT_FALSE(OpenReportViewer(2, "C:\\r.txt", shell.Ops()));
  EXPECT_FALSE(OpenReportViewer(1, "C:\\r.html", shell.Ops()));
  // One call for each attempt: a failed start is not tried again another way.
  EXPECT_EQ(shell.calls.size(), 2u);
  EXPECT_FALSE(OpenReportViewer(2, "C:\\r.txt", ShellOps{}));
}

}  // namespace
