#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "core/message.h"
#include "removal/remove_all.h"

namespace {

struct Shown {
  std::string text;
  unsigned type;
  std::string caption;
  bool operator==(const Shown& o) const {
    return text == o.text && type == o.type && caption == o.caption;
  }
};

std::ostream& operator<<(std::ostream& out, const Shown& s) {
  return out << "{" << s.text << " | type " << s.type << " | " << s.caption << "}";
}

// Answers each question from a script and records what the user was shown.
class ScriptedUser {
 public:
  explicit ScriptedUser(std::deque<int> answers) : m_answers(std::move(answers)) {
    m_previous = SetMessageHandler([this](const std::string& text, const std::string& caption,
                                          unsigned type) {
      shown.push_back({text, type, caption});
      if (m_answers.empty()) return static_cast<int>(WG_IDOK);
      const int answer = m_answers.front();
      m_answers.pop_front();
      return answer;
    });
  }
  ~ScriptedUser() { SetMessageHandler(m_previous); }
  std::vector<Shown> shown;

 private:
  std::deque<int> m_answers;
  MessageHandler m_previous;
};

class FakeRemovalPlatform : public RemoveAllPlatform {
 public:
  int IsSafariRunning() override {
    ++searches;
    return safari_processes > 0 ? 1 : 0;
  }
  int CloseSafari() override {
    ++closes;
    if (!safari_resists) safari_processes = 0;
    return 1;
  }
  bool DeleteHistoryFile(const std::string& path) override {
    deleted.push_back(path);
    return delete_works;
  }
  std::string ApplicationName() override { return "WaygleanPortable"; }

  int safari_processes = 0;
  bool safari_resists = false;
  bool delete_works = true;
  int searches = 0;
  int closes = 0;
  std::vector<std::string> deleted;
};

// The user's texts, word for word.
const Shown kConfirm{
    "Are you sure you want to PERMANENTLY remove ALL the Websites from the Safari History file?",
    WG_MB_YESNO | WG_MB_ICONWARNING, "Wayglean"};
const Shown kCloseSafari{
    "Safari browser is running currently. We need to close it before we proceed further.\n\n"
    "Do you want to close it now and proceed?",
    WG_MB_YESNO | WG_MB_ICONWARNING, "Wayglean"};
const Shown kNotClosed{
    "Unable to close Safari browser running on your system. \n\n"
    "Kindly close it manually or try running this application as Administrator.",
    WG_MB_OK | WG_MB_ICONERROR, "Wayglean"};
const char* const kDeleteFailed =
    "Failed to remove all the websites from the specified Safari History file. \n\n"
    "Make sure Safari is not running on your system. If so please close it and try again.";

const char* kPath = "C:\\Users\\me\\History.plist";

TEST(RemoveAll, NoToTheFirstQuestionLooksAtNothing) {
  for (int answer : {static_cast<int>(WG_IDNO), static_cast<int>(WG_IDCANCEL)}) {
    ScriptedUser user({answer});
    FakeRemovalPlatform platform;
    platform.safari_processes = 1;
    EXPECT_EQ(RemoveAllHistory(platform, kPath), RemoveAllResult::Declined);
    EXPECT_EQ(user.shown, std::vector<Shown>{kConfirm});
    EXPECT_EQ(platform.searches, 0);
    EXPECT_TRUE(platform.deleted.empty());
  }
}

TEST(RemoveAll, DeletesTheTrimmedPathWhenTheBrowserIsNotRunning) {
  ScriptedUser user({WG_IDYES});
  FakeRemovalPlatform platform;
  EXPECT_EQ(RemoveAllHistory(platform, std::string(" \t") + kPath + " \r\n\v\f"),
            RemoveAllResult::Removed);
  EXPECT_EQ(user.shown, std::vector<Shown>{kConfirm});
  EXPECT_EQ(platform.closes, 0);
  EXPECT_EQ(platform.deleted, std::vector<std::string>{kPath});
}

TEST(RemoveAll, ClosesTheRunningBrowserOnlyWithConsent) {
  {
    ScriptedUser user({WG_IDYES, WG_IDNO});
    FakeRemovalPlatform platform;
    platform.safari_processes = 2;
    EXPECT_EQ(RemoveAllHistory(platform, kPath), RemoveAllResult::Declined);
    EXPECT_EQ(user.shown, (std::vector<Shown>{kConfirm, kCloseSafari}));
    EXPECT_EQ(platform.closes, 0);
    EXPECT_TRUE(platform.deleted.empty());
  }
  {
    ScriptedUser user({WG_IDYES, WG_IDYES});
    FakeRemovalPlatform platform;
    platform.safari_processes = 2;
    EXPECT_EQ(RemoveAllHistory(platform, kPath), RemoveAllResult::Removed);
    EXPECT_EQ(user.shown, (std::vector<Shown>{kConfirm, kCloseSafari}));
    EXPECT_EQ(platform.closes, 1);
    EXPECT_EQ(platform.searches, 2);
    EXPECT_EQ(platform.deleted, std::vector<std::string>{kPath});
  }
}

TEST(RemoveAll, BrowserThatWillNotCloseStopsBeforeDeleting) {
  ScriptedUser user({WG_IDYES, WG_IDYES});
  FakeRemovalPlatform platform;
  platform.safari_processes = 1;
  platform.safari_resists = true;
  EXPECT_EQ(RemoveAllHistory(platform, kPath), RemoveAllResult::SafariNotClosed);
  EXPECT_EQ(user.shown, (std::vector<Shown>{kConfirm, kCloseSafari, kNotClosed}));
  EXPECT_TRUE(platform.deleted.empty());
}

TEST(RemoveAll, FailedDeletionIsToldWithoutIconUnderTheProgramName) {
  for (const char* path : {kPath, "   "}) {
    ScriptedUser user({WG_IDYES});
    FakeRemovalPlatform platform;
    platform.delete_works = false;
    EXPECT_EQ(RemoveAllHistory(platform, path), RemoveAllResult::DeleteFailed);
    ASSERT_EQ(user.shown.size(), 2u);
    EXPECT_EQ(user.shown[1], (Shown{kDeleteFailed, WG_MB_OK, "WaygleanPortable"}));
  }
}

}  // namespace
