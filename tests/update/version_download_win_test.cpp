// The version check against a real HTTP server on 127.0.0.1: a small server inside the test
// process answers each request with the status and body the test sets.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "framework/messages.h"
#include "framework/wnd.h"
#include "tests/update/tiny_http_server_win.h"
#include "update/version_check.h"
#include "update/version_check_win.h"
#include "update/version_scan.h"

namespace {

// The version attribute in the XML line is not the "<version>" tag and stands before the product
// name, so the scan passes over it.
std::string VersionList(const std::string& version) {
  return "<?xml version=\"1.0\"?>\n<products>\n<product>\n<name>Wayglean</name>\n<version>" +
         version + "</version>\n</product>\n</products>\n";
}

// GoogleTest builds a new fixture for each test, so each starts with its own server and an empty
// request record.
class VersionServerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The requests go straight to 127.0.0.1 whatever proxy the machine names.
    SetEnvironmentVariableA("http_proxy", nullptr);
    // The C runtime keeps its own copy of the environment, which the call above does not change;
    // an empty value removes the name there.
    _putenv("http_proxy=");
  }

  // Each call downloads again, so the answer must be set beforehand and the server records one
  // more request.
  std::string Notice() {
    return VersionCheckNotice([this] { return DownloadVersionList("127.0.0.1", server.port()); });
  }

  TinyHttpServer server;
};

// The name becomes part of the test's name, so it must be unique and hold only letters and digits.
// An empty notice means nothing is announced.
struct ServedCase {
  const char* name;
  int status;
  std::string body;
  std::string notice;
};

class VersionServerCases : public VersionServerTest,
                           public ::testing::WithParamInterface<ServedCase> {};

TEST_P(VersionServerCases, AnnouncesOnlyAnotherVersion) {
  server.SetAnswer(GetParam().status, GetParam().body);
  EXPECT_EQ(Notice(), GetParam().notice);
}

// The rows rely on PRODUCT_VERSION being "1.0": with another value, "SameVersion" would be
// announced. An older version is announced like a newer one, since the scan tests for difference,
// not order. The 404 row is announced because the download ignores the status.
INSTANTIATE_TEST_SUITE_P(
    Answers, VersionServerCases,
    ::testing::Values(
        ServedCase{"SameVersion", 200, VersionList("1.0"), ""},
        ServedCase{"Newer", 200, VersionList("1.2"), "New Version 1.2 is Available, Download Now"},
        ServedCase{"Older", 200, VersionList("0.9"), "New Version 0.9 is Available, Download Now"},
        ServedCase{"EightBytes", 200, VersionList("12.34.56"),
                   "New Version 12.34.56 is Available, Download Now"},
        ServedCase{"NineBytes", 200, VersionList("1.10.1000"), ""},
        ServedCase{"EmptyVersion", 200, VersionList(""), "New Version  is Available, Download Now"},
        ServedCase{"TagOnlyBeforeName", 200, "<version>2.0</version>\n<name>Wayglean</name>\n", ""},
        ServedCase{"NotFoundPageHoldingAnEntry", 404, VersionList("1.2"),
                   "New Version 1.2 is Available, Download Now"},
        ServedCase{"EmptyAnswer", 200, "", ""}),
    [](const ::testing::TestParamInfo<ServedCase>& info) { return std::string(info.param.name); });

TEST_F(VersionServerTest, AsksForTheVersionListAsTheVersionChecker) {
  server.SetAnswer(200, VersionList("1.0"));
  const std::string list = DownloadVersionList("127.0.0.1", server.port());
  EXPECT_EQ(list, VersionList("1.0"));
  const std::vector<std::string> requests = server.Requests();
  // Stops the test here on a wrong count, since the next line would index an empty vector if no
  // request came.
  ASSERT_EQ(requests.size(), 1u);
  const std::string& request = requests[0];
  // Searching backwards from position 0 can match only at the very start, which makes this a
  // prefix check.
  EXPECT_EQ(request.rfind("GET /product_versions.xml HTTP/1.1\r\n", 0), 0u) << request;
  // The agent name is compared byte for byte with the one the download gives WinHttpOpen, so the
  // two change together.
  EXPECT_NE(request.find("\r\nUser-Agent: Wayglean Verion Checker\r\n"), std::string::npos)
      << request;
  // Caches along the way are asked for a fresh copy.
  EXPECT_NE(request.find("no-cache"), std::string::npos) << request;
}

TEST_F(VersionServerTest, KeepsAtMostTheCapOfALongAnswer) {
  // The entry stands at the start of an answer longer than the cap: the stored part is scanned.
  server.SetAnswer(200, VersionList("1.2") + std::string(300000, 'x'));
  const std::string list = DownloadVersionList("127.0.0.1", server.port());
  // An empty list would also pass the cap check below. The exact size is left open because the
  // download stops before the chunk that would pass the cap, and chunk sizes vary.
  EXPECT_GT(list.size(), 0u);
  EXPECT_LE(list.size(), MAX_VERSION_LIST);
  EXPECT_EQ(list.compare(0, 20, VersionList("1.2"), 0, 20), 0);
  EXPECT_EQ(Notice(), "New Version 1.2 is Available, Download Now");

  // An entry beyond the cap is never read.
  server.SetAnswer(200, std::string(250000, 'x') + VersionList("1.2"));
  // The entry starts at byte 250000, past the 200000 that can be kept, so the scan finds no
  // product name.
  EXPECT_EQ(Notice(), "");
}

TEST(VersionCheckNoServer, GivesNothingAndSaysNothing) {
  const unsigned short port = DeadPort();
  EXPECT_EQ(DownloadVersionList("127.0.0.1", port), "");
  EXPECT_EQ(DownloadVersionList("", port), "");
  EXPECT_FALSE(RunVersionCheck(nullptr, [port] { return DownloadVersionList("127.0.0.1", port); }));
}

// The window the notice goes to, as the update link takes it: a window of ours that records
// on which thread its text was set.
class NoticeWindow : public CWnd {
 public:
  NoticeWindow() {
    // The message must still go on to Default, because a test reads the text back from the window
    // afterwards.
    Bind<wm::SetText>([this](const char*) -> BOOL {
      threads.push_back(GetCurrentThreadId());
      return static_cast<BOOL>(Default());
    });
  }
  // Created without WS_VISIBLE, so the window turning visible later is the sign that the notice
  // arrived.
  bool Create() { return CreateEx(0, "STATIC", "", WS_POPUP, 0, 0, 300, 20, nullptr, nullptr); }
  std::vector<DWORD> threads;
};

TEST_F(VersionServerTest, WorkerShowsTheNoticeInTheWindowOnItsThread) {
  server.SetAnswer(200, VersionList("1.2"));
  NoticeWindow window;
  ASSERT_TRUE(window.Create());
  ASSERT_FALSE(window.IsWindowVisible());
  // Nobody joins the worker, and its download uses this fixture's server. The notice follows the
  // download, so waiting for the window below also keeps the server alive long enough.
  StartVersionCheck(window, [this] { return DownloadVersionList("127.0.0.1", server.port()); });
  const DWORD deadline = GetTickCount() + 30000;
  // A message sent from the worker is handled only while this thread retrieves messages; without
  // this loop the worker would block in its send and the window would stay hidden.
  while (!window.IsWindowVisible() && GetTickCount() < deadline) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_ALLINPUT);
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
  }
  EXPECT_TRUE(window.IsWindowVisible());
  EXPECT_EQ(window.GetWindowText(), "New Version 1.2 is Available, Download Now");
  // Exactly one entry with this thread's id: the text was set once, on the window's own thread,
  // though the worker asked for it.
  EXPECT_EQ(window.threads, std::vector<DWORD>{GetCurrentThreadId()});
}

TEST_F(VersionServerTest, ClosedWindowIsLeftAlone) {
  server.SetAnswer(200, VersionList("1.2"));
  NoticeWindow window;
  ASSERT_TRUE(window.Create());
  // Copied while the window exists, so that the check below gets the handle of a window since
  // destroyed.
  const HWND closed = window;
  window.DestroyWindow();
  EXPECT_FALSE(
      RunVersionCheck(closed, [this] { return DownloadVersionList("127.0.0.1", server.port()); }));
  EXPECT_TRUE(window.threads.empty());
  // One request shows that the download did run, so the false above comes from the closed window
  // and not from a missing answer.
  EXPECT_EQ(server.Requests().size(), 1u);
}

}  // namespace
