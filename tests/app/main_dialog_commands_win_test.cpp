// The main dialog's commands under Wine: the list's context menu and Launch Website, the
// selection and the hidden Remove button, Report through the save dialog, Remove All, and the
// version check's notice.
#include <winsock2.h>
#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/main_dialog.h"
#include "framework/file_dialog.h"
#include "reports/report_types.h"
#include "tests/app/app_test_support.h"
#include "tests/update/tiny_http_server_win.h"
#include "update/version_check.h"

namespace {

bool Enabled(HWND hWnd) { return ::IsWindowEnabled(hWnd) != FALSE; }
bool Visible(HWND hWnd) { return (::GetWindowLongA(hWnd, GWL_STYLE) & WS_VISIBLE) != 0; }

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
bool Exists(const std::string& path) {
  return ::GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

class DialogCommandsTest : public MainDialogTest {
 protected:
  void SetUp() override {
    MainDialogTest::SetUp();
    OpenDialog();
  }
  void ShowRows(const std::vector<HistoryEntry>& entries) {
    AddRows(entries);
    In().m_listHistory.ShowAllRows();
    PumpPending();
  }
  void Select(int row) {
    In().m_listHistory.SetItemState(-1, 0, LVIS_SELECTED);
    if (row >= 0)
      In().m_listHistory.SetItemState(row, LVIS_SELECTED | LVIS_FOCUSED,
                                      LVIS_SELECTED | LVIS_FOCUSED);
    PumpPending();
  }
  // A right click with the pointer at `at` (list client coordinates), as the mouse gives it.
  void RightClick(POINT at) {
    HWND list = In().m_listHistory.m_hWnd;
    POINT screen = at;
    ::ClientToScreen(list, &screen);
    ::SetCursorPos(screen.x, screen.y);
    // The release waits in the queue for the list's drag check, which ends on it.
    ::PostMessageA(list, WM_RBUTTONUP, 0, MAKELPARAM(at.x, at.y));
    ::SendMessageA(list, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(at.x, at.y));
    PumpPending();
  }
  POINT RowPoint(int row) {
    RECT rc = {};
    In().m_listHistory.GetItemRect(row, &rc, LVIR_LABEL);
    return POINT{rc.left + 20, (rc.top + rc.bottom) / 2};
  }
};

// What a context menu showed while it was open; the timer that looks chooses its first item.
struct MenuSeen {
  int count = 0;
  RECT rect = {};
  std::string item;
};
MenuSeen g_menu;

void CALLBACK ChooseFirstMenuItem(HWND, UINT, UINT_PTR, DWORD) {
  HWND menu = ::FindWindowA("#32768", nullptr);
  if (!menu || !::IsWindowVisible(menu)) return;
  ++g_menu.count;
  ::GetWindowRect(menu, &g_menu.rect);
  HMENU popup = reinterpret_cast<HMENU>(::SendMessageA(menu, MN_GETHMENU, 0, 0));
  char text[64] = {};
  ::GetMenuStringA(popup, 0, text, sizeof text, MF_BYPOSITION);
  g_menu.item = text;
  ::PostMessageA(menu, WM_KEYDOWN, VK_DOWN, 0);
  ::PostMessageA(menu, WM_KEYDOWN, VK_RETURN, 0);
}

TEST_F(DialogCommandsTest, ContextMenuAtThePointerOpensOnlyTheRowsDecodedWebAddress) {
  const std::string longUrl = "HTTPS://long.example/" + std::string(1100, 'x');
  ShowRows({{"http://a.example/?q=1&amp;r=2", "A", "1", "600000000"},
            {"file:///C:/Windows/notepad.exe", "F", "1", "600000000"},
            {"C:\\Windows\\notepad.exe", "P", "1", "600000000"},
            {longUrl, "L", "1", "600000000"}});
  const UINT_PTR timer = ::SetTimer(nullptr, 0, 50, ChooseFirstMenuItem);

  // The empty area below the rows: nothing is selected, no menu.
  g_menu = {};
  RightClick(POINT{40, RowPoint(3).y + 60});
  EXPECT_EQ(In().m_listHistory.GetSelectedRow(), -1);
  EXPECT_EQ(g_menu.count, 0);

  // A right click on a row selects it and opens the menu with its corner at the pointer.
  const POINT at = RowPoint(0);
  RightClick(at);
  EXPECT_EQ(In().m_listHistory.GetSelectedRow(), 0);
  ASSERT_EQ(g_menu.count, 1);
  POINT screen = at;
  ::ClientToScreen(In().m_listHistory.m_hWnd, &screen);
  EXPECT_EQ(g_menu.rect.left, screen.x);
  EXPECT_EQ(g_menu.rect.top, screen.y);
  EXPECT_EQ(g_menu.item, "Launch Website");
  EXPECT_EQ(shell.opened, std::vector<std::string>{"http://a.example/?q=1&r=2"});

  // Another scheme and a bare path are never handed to the shell.
  for (int row : {1, 2}) {
    RightClick(RowPoint(row));
    EXPECT_EQ(In().m_listHistory.GetSelectedRow(), row);
  }
  EXPECT_EQ(g_menu.count, 3);
  EXPECT_EQ(shell.opened.size(), 1u);

  // A cell longer than the read limit is cut to it.
  RightClick(RowPoint(3));
  ASSERT_EQ(shell.opened.size(), 2u);
  EXPECT_EQ(shell.opened[1], longUrl.substr(0, 999));
  ::KillTimer(nullptr, timer);

  // The command without a selected row does nothing.
  Select(-1);
  ::SendMessageA(dlg->m_hWnd, WM_COMMAND, ID_LAUNCH_WEBSITE, 0);
  EXPECT_EQ(shell.opened.size(), 2u);
}

TEST_F(DialogCommandsTest, SelectionEnablesTheHiddenRemoveButtonExceptDuringALoad) {
  ShowRows(MakeEntries(3));
  HWND remove = Item(IDC_REMOVE);
  Select(1);
  EXPECT_TRUE(Enabled(remove));
  EXPECT_FALSE(Visible(remove));
  Select(-1);
  EXPECT_FALSE(Enabled(remove));

  In().m_bLoading = 1;
  Select(2);
  EXPECT_FALSE(Enabled(remove)) << "a load's notifications change nothing";
  In().m_bLoading = 0;

  // Remove itself does nothing.
  Select(2);
  Click(IDC_REMOVE);
  EXPECT_EQ(In().m_listHistory.GetItemCount(), 3);
  EXPECT_TRUE(messages->shown.empty());
  EXPECT_TRUE(shell.opened.empty());
  EXPECT_TRUE(removal.deleted.empty());
}

TEST_F(DialogCommandsTest, ReportWritesTheChosenFormatUnderItsExtensionAndOpensIt) {
  ShowRows(MakeEntries(2));
  const std::string folder = platform.TempFolder();
  std::vector<FileDialogRequest> asked;
  std::string answerName;
  int answerIndex = 1;
  INT_PTR answer = IDOK;
  FileDialogHandler previous = SetFileDialogHandler([&](FileDialogRequest& request) {
    asked.push_back(request);
    request.fileName = answerName;
    request.filterIndex = answerIndex;
    return answer;
  });

  struct Case {
    int filterIndex;
    const char* typed;
    const char* written;
    const char* marker;  // something only that format holds
  };
  const Case cases[] = {
      {1, "notes.txt", "notes.html", "<html"},
      {2, "report", "report.txt", "https://site1.example/"},
      {3, "archive.tar.gz", "archive.tar.xml", "<?xml"},
      {4, "a.b.c", "a.b.csv", "https://site1.example/"},
  };
  for (const Case& c : cases) {
    shell.opened.clear();
    shell.run.clear();
    answerName = folder + c.typed;
    answerIndex = c.filterIndex;
    Click(IDC_REPORT);
    const std::string path = folder + c.written;
    ASSERT_TRUE(Exists(path)) << path;
    EXPECT_NE(ReadFile(path).find(c.marker), std::string::npos) << path;
    if (c.filterIndex == 1) {
      EXPECT_EQ(shell.opened, std::vector<std::string>{path});
      EXPECT_TRUE(shell.run.empty());
      EXPECT_FALSE(Exists(folder + c.typed)) << "the typed extension is replaced";
    } else {
      EXPECT_TRUE(shell.opened.empty());
      EXPECT_EQ(shell.run, std::vector<std::string>{"C:\\Windows\\notepad.exe \"" + path + "\""});
    }
    ::DeleteFileA(path.c_str());
  }
  ASSERT_EQ(asked.size(), 4u);
  EXPECT_FALSE(asked[0].open);
  EXPECT_EQ(asked[0].fileName, "SafariHistoryList");
  EXPECT_EQ(asked[0].defaultExt, "");
  EXPECT_EQ(asked[0].flags, static_cast<DWORD>(OFN_PATHMUSTEXIST)) << "no overwrite prompt";
  EXPECT_EQ(asked[0].filter,
            "HTML File (*.html)|*.html|Text File (*.txt)|*.txt|XML File (*.xml)|*.xml|"
            "CSV File (*.csv)|*.csv|Timeline (JSON Lines)|*.jsonl||");
  EXPECT_EQ(asked[0].filterIndex, 1);

  // Cancelled: nothing written, nothing opened.
  shell.opened.clear();
  shell.run.clear();
  answer = IDCANCEL;
  answerName = folder + "cancelled.txt";
  answerIndex = 2;
  Click(IDC_REPORT);
  EXPECT_FALSE(Exists(folder + "cancelled.txt"));
  EXPECT_TRUE(shell.opened.empty());
  EXPECT_TRUE(shell.run.empty());

  // A folder that does not exist: the writer tells the user and no viewer starts.
  answer = IDOK;
  answerName = "C:\\no such folder\\r.txt";
  answerIndex = 4;
  Click(IDC_REPORT);
  ASSERT_EQ(messages->shown.size(), 1u);
  EXPECT_EQ(messages->shown[0].type, WG_MB_OK | WG_MB_ICONERROR);
  EXPECT_TRUE(shell.run.empty());
  SetFileDialogHandler(previous);
}

TEST_F(DialogCommandsTest, RemoveAllEmptiesTheDialogOnlyWhenTheFileIsGone) {
  LoadEntries(MakeEntries(9));
  ASSERT_EQ(In().m_listHistory.GetColumnWidth(COL_TITLE), 193);

  // No to the question: nothing is looked at, nothing changes.
  messages->answers = {WG_IDNO};
  Click(IDC_REMOVE_ALL);
  ASSERT_EQ(messages->shown.size(), 1u);
  EXPECT_EQ(messages->shown[0].text, kMsgRemoveAllConfirm);
  EXPECT_EQ(messages->shown[0].type, WG_MB_YESNO | WG_MB_ICONWARNING);
  EXPECT_EQ(removal.runningChecks, 0);
  EXPECT_TRUE(removal.deleted.empty());
  EXPECT_EQ(In().m_listHistory.GetItemCount(), 9);

  // The deletion fails: the user is told, and the table and buttons stay.
  messages->shown.clear();
  removal.deleteWorks = false;
  messages->answers = {WG_IDYES};
  Click(IDC_REMOVE_ALL);
  ASSERT_EQ(messages->shown.size(), 2u);
  EXPECT_EQ(messages->shown[1].text, kMsgRemoveAllFailed);
  EXPECT_EQ(messages->shown[1].type, WG_MB_OK);
  EXPECT_EQ(In().m_listHistory.GetItemCount(), 9);
  EXPECT_TRUE(Visible(Item(IDC_REPORT)));
  EXPECT_TRUE(Enabled(Item(IDC_REMOVE_ALL)));

  // A running browser closed with consent, then the file named in the box now is deleted.
  messages->shown.clear();
  removal.deleted.clear();
  removal.deleteWorks = true;
  removal.running = 2;
  messages->answers = {WG_IDYES, WG_IDYES};
  ::SetWindowTextA(Item(IDC_HISTORY_FILE), "  C:\\other\\History.plist \t");
  Click(IDC_REMOVE_ALL);
  EXPECT_EQ(messages->shown.size(), 2u) << "the two questions, nothing after";
  EXPECT_EQ(removal.closeCalls, 1);
  EXPECT_EQ(removal.deleted, std::vector<std::string>{"C:\\other\\History.plist"});
  EXPECT_EQ(In().m_listHistory.GetItemCount(), 0);
  EXPECT_EQ(::SendMessageA(Item(IDC_HISTORY_LIST), LVM_GETITEMCOUNT, 0, 0), 0);
  EXPECT_EQ(In().m_listHistory.GetColumnWidth(COL_TITLE), 210);
  EXPECT_TRUE(Visible(Item(IDC_DOWNLOAD_LINK)));
  EXPECT_FALSE(Visible(Item(IDC_REPORT)));
  EXPECT_TRUE(Enabled(Item(IDC_REPORT))) << "hidden only";
  EXPECT_FALSE(Enabled(Item(IDC_REMOVE)));
  EXPECT_FALSE(Enabled(Item(IDC_REMOVE_ALL)));
  EXPECT_EQ(ItemText(IDC_HISTORY_FILE), "  C:\\other\\History.plist \t");
}

std::string VersionList(const std::string& version) {
  return "<products>\n<product>\n<name>Wayglean</name>\n<version>" + version +
         "</version>\n</product>\n</products>\n";
}

class VersionNoticeTest : public MainDialogTest {
 protected:
  static void SetUpTestSuite() {
    // Straight to 127.0.0.1 whatever proxy the machine names.
    ::SetEnvironmentVariableA("http_proxy", nullptr);
    _putenv("http_proxy=");
  }
  // The version check reads the list from `port` on this machine, on its worker.
  void ServeFrom(unsigned short port) {
    versionList = [this, port] {
      downloadThread = ::GetCurrentThreadId();
      return DownloadVersionList("127.0.0.1", port);
    };
  }
  DWORD downloadThread = 0;
};

TEST_F(VersionNoticeTest, AnotherVersionOnTheServerTurnsTheUpdateLinkIntoTheNotice) {
  TinyHttpServer server;
  server.SetAnswer(200, VersionList("1.2"));
  ServeFrom(server.port());
  OpenDialog();
  WaitForWorkers();
  EXPECT_EQ(ItemText(IDC_UPDATE_LINK), "New Version 1.2 is Available, Download Now");
  EXPECT_TRUE(Visible(Item(IDC_UPDATE_LINK)));
  EXPECT_EQ(server.Requests().size(), 1u);
  EXPECT_NE(downloadThread, 0u);
  EXPECT_NE(downloadThread, ::GetCurrentThreadId()) << "the dialog never waits for the server";
  EXPECT_TRUE(messages->shown.empty());
}

// The same version, or no server at all: the link stays empty, nothing is said, and the
// dialog works as before.
TEST_F(VersionNoticeTest, SameVersionOrNoServerLeavesTheLinkEmpty) {
  TinyHttpServer server;
  server.SetAnswer(200, VersionList("1.0"));
  for (unsigned short port : {server.port(), DeadPort()}) {
    ServeFrom(port);
    OpenDialog();
    WaitForWorkers();
    EXPECT_NE(downloadThread, 0u) << port;
    EXPECT_EQ(ItemText(IDC_UPDATE_LINK), "") << port;
    EXPECT_TRUE(messages->shown.empty()) << port;
    ::SetWindowTextA(Item(IDC_HISTORY_FILE), "");
    Click(IDC_SHOW_HISTORY);
    EXPECT_EQ(messages->shown.size(), 1u) << "the dialog answers as usual";
    dlg->DestroyWindow();
    dlg.reset();
    downloadThread = 0;
  }
}

// Whether a window of this thread, or a control in one, shows `text`.
struct TextSearch {
  std::string text;
  bool found = false;
};
BOOL CALLBACK LookForText(HWND window, LPARAM param) {
  auto& search = *reinterpret_cast<TextSearch*>(param);
  char shown[256] = {};
  ::GetWindowTextA(window, shown, sizeof shown);
  search.found = search.found || search.text == shown;
  return !search.found;
}
bool ThreadShows(const std::string& text) {
  TextSearch search{text};
  ::EnumThreadWindows(
      ::GetCurrentThreadId(),
      [](HWND window, LPARAM param) -> BOOL {
        if (LookForText(window, param)) ::EnumChildWindows(window, LookForText, param);
        return !reinterpret_cast<TextSearch*>(param)->found;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// The check outlives its dialog: its notice reaches no window, neither the one that is gone nor
// a dialog opened after it, the worker still ends, and the user is told nothing.
TEST_F(VersionNoticeTest, ANoticeForAClosedDialogGoesNowhere) {
  int downloads = 0;
  versionList = [&downloads] {
    ++downloads;
    return VersionList("2.0");
  };
  workers->HoldNext();  // the version check waits until the dialog is gone
  OpenDialog();
  ASSERT_EQ(workers->Started(), 1);
  const HWND closed = dlg->m_hWnd;
  dlg->DestroyWindow();
  dlg.reset();
  ASSERT_FALSE(::IsWindow(closed));

  versionList = [] { return std::string(); };
  OpenDialog();
  workers->ReleaseHeld();
  WaitForWorkers();
  EXPECT_EQ(downloads, 1);
  EXPECT_EQ(ItemText(IDC_UPDATE_LINK), "");
  EXPECT_FALSE(ThreadShows("New Version 2.0 is Available, Download Now"));
  EXPECT_TRUE(messages->shown.empty());
}

}  // namespace
