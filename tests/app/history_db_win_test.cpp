// The main dialog with a real History.db under Wine: typed into the box and loaded, shown
// decoded, sorted, reported, launched from, and removed together with its companions.
#include <windows.h>
#include <commctrl.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/main_dialog.h"
#include "core/handle_win.h"
#include "framework/file_dialog.h"
#include "tests/app/app_test_support.h"

namespace {

bool Exists(const std::string& path) {
  return ::GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The rules database made for the Windows tests (history_db_fixtures in CTest).
std::string RulesFixture() {
  const char* folder = std::getenv("WG_DB_FIXTURES");
  std::string path = std::string("Z:") + (folder ? folder : "") + "/rules/History.db";
  for (char& c : path)
    if (c == '/') c = '\\';
  return path;
}

// Deletes for real, so the files beside the database can be looked at afterwards.
class FileRemovalPlatform : public FakeRemoveAllPlatform {
 public:
  bool DeleteHistoryFile(const std::string& path) override {
    FakeRemoveAllPlatform::DeleteHistoryFile(path);
    return ::DeleteFileA(path.c_str()) != FALSE;
  }
};

class HistoryDbDialogTest : public MainDialogTest {
 protected:
  void SetUp() override {
    MainDialogTest::SetUp();
    db = platform.TempFolder() + "History.db";
    ASSERT_TRUE(::CopyFileA(RulesFixture().c_str(), db.c_str(), FALSE)) << RulesFixture();
    OpenDialog();
    dlg->SetRemoveAllPlatform(fileRemoval);
  }
  void TearDown() override {
    MainDialogTest::TearDown();
    for (const char* suffix : {"", "-wal", "-shm", "-lock"}) ::DeleteFileA((db + suffix).c_str());
  }
  // What the list shows in a cell.
  std::wstring Shown(int row, int column) {
    wchar_t text[1100] = {};
    LVITEMW item = {};
    item.iSubItem = column;
    item.pszText = text;
    item.cchTextMax = 1100;
    ::SendMessageW(In().m_listHistory.m_hWnd, LVM_GETITEMTEXTW, row,
                   reinterpret_cast<LPARAM>(&item));
    return text;
  }
  void LoadTyped() {
    ::SetWindowTextA(Item(IDC_HISTORY_FILE), ("  " + db + " ").c_str());
    Click(IDC_SHOW_HISTORY);
    WaitForWorkers();
  }
  int RowOf(const std::string& url) {
    for (int row = 0; row < In().m_listHistory.GetItemCount(); ++row)
      if (In().m_listHistory.GetItemText(row, COL_URL) == url) return row;
    return -1;
  }

  std::string db;
  FileRemovalPlatform fileRemoval;
};

TEST_F(HistoryDbDialogTest, LoadsShowsDecodedSortsReportsAndLaunches) {
  LoadTyped();
  EXPECT_TRUE(messages->shown.empty());
  ASSERT_EQ(In().m_listHistory.GetItemCount(), 12);
  EXPECT_EQ(In().m_listHistory.GetColumnWidth(COL_TITLE), 193);
  EXPECT_TRUE(::IsWindowVisible(Item(IDC_REPORT)));
  EXPECT_TRUE(::IsWindowEnabled(Item(IDC_REMOVE_ALL)));
  // Most recent first, as the database orders them.
  EXPECT_EQ(In().m_listHistory.GetItemText(0, COL_URL), "http://late-fraction.example/");
  EXPECT_EQ(In().m_listHistory.GetItemText(0, COL_DATE), "08-03-2023  20:26:40");

  // The cells keep the escaped bytes; the screen shows the characters.
  const int changing = RowOf("http://changing.example/");
  ASSERT_GE(changing, 0);
  EXPECT_EQ(In().m_listHistory.GetItemText(changing, COL_TITLE), "New &amp; &lt;improved&gt;");
  EXPECT_EQ(Shown(changing, COL_TITLE), L"New & <improved>");
  const int text = RowOf("http://text.example/\xc3\xa9");
  ASSERT_GE(text, 0);
  EXPECT_EQ(Shown(text, COL_TITLE),
            L"He said \"hi\", then left \u2014 caf\u00e9 \u65e5\u672c \U0001F600");

  // A header click sorts by that column, the highest first.
  ClickHeader(COL_VISITS);
  const std::vector<std::string> visits = Column(COL_VISITS);
  EXPECT_EQ(visits.front(), "12");
  EXPECT_EQ(visits.back(), "0");

  // Launch Website hands the shell the decoded address of the selected row.
  const int redirected = RowOf("http://redirected.example/?a=1&amp;b=&lt;2&gt;");
  ASSERT_GE(redirected, 0);
  In().m_listHistory.SetItemState(redirected, LVIS_SELECTED | LVIS_FOCUSED,
                                  LVIS_SELECTED | LVIS_FOCUSED);
  ::SendMessageA(dlg->m_hWnd, WM_COMMAND, ID_LAUNCH_WEBSITE, 0);
  EXPECT_EQ(shell.opened, std::vector<std::string>{"http://redirected.example/?a=1&b=<2>"});

  // Report writes the rows as the table holds them, in the order shown.
  const std::string report = platform.TempFolder() + "report.csv";
  FileDialogHandler previous = SetFileDialogHandler([&](FileDialogRequest& request) {
    request.fileName = report;
    request.filterIndex = 4;
    return static_cast<INT_PTR>(IDOK);
  });
  Click(IDC_REPORT);
  SetFileDialogHandler(previous);
  const std::string csv = ReadFile(report);
  EXPECT_EQ(shell.run, std::vector<std::string>{"C:\\Windows\\notepad.exe \"" + report + "\""});
  EXPECT_NE(csv.find("2,01-01-2001  00:00:20,\"New &amp; &lt;improved&gt;\","
                     "http://changing.example/\r\n"),
            std::string::npos)
      << csv;
  EXPECT_LT(csv.find("http://text.example/"), csv.find("http://never.example/"));
  ::DeleteFileA(report.c_str());
}

TEST_F(HistoryDbDialogTest, RemoveAllDeletesTheDatabaseWithItsCompanions) {
  LoadTyped();
  ASSERT_EQ(In().m_listHistory.GetItemCount(), 12);

  // While the database cannot be deleted, its companions stay and the user is told.
  for (const char* suffix : {"-wal", "-shm", "-lock"}) std::ofstream(db + suffix) << "x";
  CFileHandle held(
      ::CreateFileA(db.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(held);
  messages->answers = {WG_IDYES};
  Click(IDC_REMOVE_ALL);
  held.reset();
  ASSERT_EQ(messages->shown.size(), 2u);
  EXPECT_EQ(messages->shown[0].text, kMsgRemoveAllConfirm);
  EXPECT_EQ(messages->shown[1].text, kMsgRemoveAllFailed);
  for (const char* suffix : {"", "-wal", "-shm", "-lock"})
    EXPECT_TRUE(Exists(db + suffix)) << suffix;
  EXPECT_EQ(In().m_listHistory.GetItemCount(), 12);

  // The same question, and then all four go.
  messages->shown.clear();
  messages->answers = {WG_IDYES};
  Click(IDC_REMOVE_ALL);
  ASSERT_EQ(messages->shown.size(), 1u);
  EXPECT_EQ(messages->shown[0].text, kMsgRemoveAllConfirm);
  for (const char* suffix : {"", "-wal", "-shm", "-lock"})
    EXPECT_FALSE(Exists(db + suffix)) << suffix;
  EXPECT_EQ(In().m_listHistory.GetItemCount(), 0);
  EXPECT_FALSE(::IsWindowEnabled(Item(IDC_REMOVE_ALL)));
}

// Makes every folder of `path` (a wide path of the long form or not).
void MakeFolders(const std::wstring& path) {
  for (size_t at = path.find(L'\\', 7); at != std::wstring::npos; at = path.find(L'\\', at + 1))
    ::CreateDirectoryW(path.substr(0, at).c_str(), nullptr);
  ::CreateDirectoryW(path.c_str(), nullptr);
}

bool ExistsW(const std::wstring& path) {
  return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::string Utf8(const std::wstring& wide) {
  const int n = ::WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<size_t>(n), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, text.data(), n, nullptr, nullptr);
  text.resize(static_cast<size_t>(n - 1));
  return text;
}

std::wstring Wide(const std::string& utf8) {
  const int n = ::MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, nullptr, 0);
  std::wstring wide(static_cast<size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, wide.data(), n);
  wide.resize(static_cast<size_t>(n - 1));
  return wide;
}

// A history, the temporary folder its copy goes to and the report, each under folders named in
// other scripts than the system's code page; and a history under a path longer than the 260
// characters the ANSI calls allow.
TEST_F(HistoryDbDialogTest, PathsInEveryScriptAndOfEveryLength) {
  const std::wstring base = L"C:\\users\\Public\\Donn\u00e9es\\\u65e5\u672c";
  const std::wstring temp = base + L"\\\u4e34\u65f6";
  MakeFolders(temp);
  wchar_t saved[MAX_PATH] = {}, saved_tmp[MAX_PATH] = {};
  ::GetEnvironmentVariableW(L"TEMP", saved, MAX_PATH);
  ::GetEnvironmentVariableW(L"TMP", saved_tmp, MAX_PATH);
  ::SetEnvironmentVariableW(L"TEMP", temp.c_str());
  ::SetEnvironmentVariableW(L"TMP", temp.c_str());

  std::wstring deep = base;
  for (int i = 0; i < 5; ++i) deep += L"\\" + std::wstring(60, static_cast<wchar_t>(L'a' + i));
  MakeFolders(L"\\\\?\\" + deep);
  const std::string fixture = RulesFixture();
  const std::wstring source(fixture.begin(), fixture.end());
  for (const std::wstring& folder : {base, deep}) {
    const std::wstring history = folder + L"\\History.db";
    SCOPED_TRACE(Utf8(history));
    ASSERT_TRUE(::CopyFileW(source.c_str(), (L"\\\\?\\" + history).c_str(), FALSE));
    ::SetWindowTextW(Item(IDC_HISTORY_FILE), history.c_str());
    Click(IDC_SHOW_HISTORY);
    WaitForWorkers();
    EXPECT_TRUE(messages->shown.empty())
        << (messages->shown.empty() ? "" : messages->shown[0].text);
    EXPECT_EQ(In().m_listHistory.GetItemCount(), 12);
    ASSERT_FALSE(platform.privateFolders.empty());
    const std::string copy = platform.privateFolders.back();
    EXPECT_EQ(copy.rfind(Utf8(temp), 0), 0u) << copy;
    EXPECT_FALSE(ExistsW(L"\\\\?\\" + Wide(copy))) << copy;
    ::DeleteFileW((L"\\\\?\\" + history).c_str());
  }
  EXPECT_GT(deep.size(), 300u);

  // The report goes where the save dialog says.
  const std::wstring report = base + L"\\\u62a5\u544a.csv";
  FileDialogHandler previous = SetFileDialogHandler([&](FileDialogRequest& request) {
    request.fileName = Utf8(report);
    request.filterIndex = 4;
    return static_cast<INT_PTR>(IDOK);
  });
  Click(IDC_REPORT);
  SetFileDialogHandler(previous);
  EXPECT_TRUE(ExistsW(report));
  ::DeleteFileW(report.c_str());

  ::SetEnvironmentVariableW(L"TEMP", saved);
  ::SetEnvironmentVariableW(L"TMP", saved_tmp);
}

// Closing the window (or Escape) while a load runs stops it, and the load removes its private
// copy before it ends.
TEST_F(HistoryDbDialogTest, ClosingTheWindowStopsALoadAndRemovesItsCopy) {
  platform.copyGate.reset(::CreateEventA(nullptr, TRUE, FALSE, nullptr));
  ::SetWindowTextA(Item(IDC_HISTORY_FILE), db.c_str());
  Click(IDC_SHOW_HISTORY);
  // The load asks the dialog for the path first: the test's thread is the dialog's.
  ASSERT_TRUE(PumpUntil([this] { return platform.copyWaiting.load(); }));
  ::SendMessageA(dlg->m_hWnd, WM_COMMAND, IDCANCEL, 0);
  ::SetEvent(platform.copyGate.get());
  EXPECT_TRUE(dlg->WaitForLoad(10000));
  ASSERT_EQ(platform.privateFolders.size(), 1u);
  EXPECT_FALSE(Exists(platform.privateFolders[0]));
  EXPECT_TRUE(messages->shown.empty());
}

}  // namespace
