// Remove All against real processes under the browser's image name.
#include <windows.h>
#include <psapi.h>

#include <gtest/gtest.h>

#include <deque>
#include <fstream>
#include <string>
#include <vector>

#include "core/handle_win.h"
#include "core/message.h"
#include "removal/remove_all.h"
#include "removal/safari_process.h"
#include "tests/support/message_recorder.h"

namespace {

// Keeps the trailing backslash so a file name can be appended: C:\t\x.exe has its last backslash
// at index 4, and the first 5 characters give C:\t\.
std::string ProgramFolder() {
  char path[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string folder = path;
  return folder.substr(0, folder.rfind('\\') + 1);
}

std::string TempFolder() {
  char path[MAX_PATH] = {};
  GetTempPathA(MAX_PATH, path);
  return path;
}

// True for a folder as well, since only the attributes are asked for.
bool Exists(const std::string& path) {
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Owns one process started from the given program and ends it on destruction, so a failed check
// leaves no browser image running for the next test.
class RunningStandIn {
 public:
  explicit RunningStandIn(const std::string& exe)
      : m_process(StartProcess("\"" + exe + "\"", SW_SHOWDEFAULT, CREATE_NO_WINDOW)) {
    if (!m_process) return;
    // Its image name can be read only once the process has started up.
    char name[1024];
    // Tries up to 100 times with 50 ms between, about 5 seconds, and stops at the first name read.
    // Without this wait a search by image name could miss a process just started.
    for (int i = 0; i < 100 && !GetModuleBaseNameA(m_process.Handle(), nullptr, name, sizeof name);
         ++i)
      Sleep(50);
  }
  ~RunningStandIn() {
    if (!m_process) return;
    // Code 9 differs from the 0 that the tests expect after CloseSafari.
    if (Running()) TerminateProcess(m_process.Handle(), 9);
    m_process.Wait(5000);
  }
  bool started() const { return static_cast<bool>(m_process); }
  // A wait of 0 ms only polls the process.
  bool Running() const { return m_process.Wait(0) == WAIT_TIMEOUT; }
  // The exit code once the process has ended, or -1 while it still runs after `wait_ms`.
  long ExitCode(DWORD wait_ms = 5000) const {
    if (m_process.Wait(wait_ms) != WAIT_OBJECT_0) return -1;
    DWORD code = 0;
    GetExitCodeProcess(m_process.Handle(), &code);
    return static_cast<long>(code);
  }

 private:
  CProcess m_process;
};

class RemoveAllWinTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // No copy of an earlier run may disturb the count.
    if (IsSafariRunning()) CloseSafari();
    // A fatal failure here skips the test body, whose expectations assume no other browser
    // process.
    ASSERT_EQ(IsSafariRunning(), 0);
    standin = ProgramFolder() + "Safari.exe";
    ASSERT_TRUE(Exists(standin)) << standin;
    history = TempFolder() + "wg-remove-all-History.plist";
    std::ofstream(history) << "<plist/>";
  }
  void TearDown() override { DeleteFileA(history.c_str()); }

  std::string standin;
  std::string history;
  // Must stay declared before the two references below, which bind to its members in declaration
  // order.
  MessageRecorder messages;
  std::deque<int>& answers = messages.answers;
  std::vector<ShownMessage>& shown = messages.shown;
};

TEST_F(RemoveAllWinTest, YesClosesEveryBrowserProcessAndDeletesTheFile) {
  RunningStandIn first(standin), second(standin);
  ASSERT_TRUE(first.started() && second.started());
  // Two processes still give 1; that both were closed shows in their exit codes.
  ASSERT_EQ(IsSafariRunning(), 1);
  answers = {WG_IDYES, WG_IDYES};
  EXPECT_EQ(RemoveAllHistory(SystemRemoveAllPlatform(), "  " + history + " \t"),
            RemoveAllResult::Removed);
  EXPECT_EQ(shown.size(), 2u);
  EXPECT_EQ(first.ExitCode(), 0);
  EXPECT_EQ(second.ExitCode(), 0);
  EXPECT_FALSE(Exists(history));
}

TEST_F(RemoveAllWinTest, NoLeavesTheBrowserAndTheFile) {
  RunningStandIn first(standin), second(standin);
  ASSERT_TRUE(first.started() && second.started());
  answers = {WG_IDYES, WG_IDNO};
  EXPECT_EQ(RemoveAllHistory(SystemRemoveAllPlatform(), history), RemoveAllResult::Declined);
  EXPECT_EQ(shown.size(), 2u);
  // The first wait leaves half a second for an unwanted close to take effect, so the second
  // process needs only a poll.
  EXPECT_EQ(first.ExitCode(500), -1);
  EXPECT_EQ(second.ExitCode(0), -1);
  EXPECT_TRUE(Exists(history));
}

TEST_F(RemoveAllWinTest, ImageNameMatchesInAnyLetterCase) {
  const std::string upper = TempFolder() + "SAFARI.EXE";
  ASSERT_TRUE(CopyFileA(standin.c_str(), upper.c_str(), FALSE));
  {
    // The inner block ends the process before the copy is deleted, as Windows does not delete the
    // image of a running program.
    RunningStandIn browser(upper);
    ASSERT_TRUE(browser.started());
    EXPECT_EQ(IsSafariRunning(), 1);
    EXPECT_EQ(CloseSafari(), 1);
    EXPECT_EQ(browser.ExitCode(), 0);
    EXPECT_EQ(IsSafariRunning(), 0);
  }
  DeleteFileA(upper.c_str());
}

TEST_F(RemoveAllWinTest, MissingFileIsToldUnderTheProgramsName) {
  // One answer suffices, because SetUp made sure that no browser runs and so no second question
  // comes.
  answers = {WG_IDYES};
  const std::string missing = TempFolder() + "wg-no-such-History.plist";
  EXPECT_EQ(RemoveAllHistory(SystemRemoveAllPlatform(), missing), RemoveAllResult::DeleteFailed);
  ASSERT_EQ(shown.size(), 2u);
  // The title is the test program's own name, so renaming that program means changing it here.
  EXPECT_EQ(shown[1], (ShownMessage{kMsgRemoveAllFailed, "removal_win_tests", WG_MB_OK}));
  EXPECT_TRUE(Exists(history));
}

}  // namespace
