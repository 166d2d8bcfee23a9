// The main dialog under Wine: start-up, the load command with its button states and messages,
// browsing, dropping, and the ways the dialog ends.
#include <windows.h>
#include <shlobj.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <new>
#include <stdexcept>
#include <thread>
#include <vector>

#include "app/main_dialog.h"
#include "framework/file_dialog.h"
#include "framework/message_box.h"
#include "tests/app/app_test_support.h"

namespace {

bool Enabled(HWND hWnd) { return ::IsWindowEnabled(hWnd) != FALSE; }
bool Visible(HWND hWnd) { return (::GetWindowLongA(hWnd, GWL_STYLE) & WS_VISIBLE) != 0; }

class StartUpTest : public MainDialogTest {};

TEST_F(StartUpTest, WithoutDefaultHistoryTheBoxShowsTheDropHintAndTheDialogIsEmpty) {
  OpenDialog();
  EXPECT_EQ(ItemText(IDC_HISTORY_FILE), kDropHint);
  EXPECT_EQ(In().m_listHistory.GetItemCount(), 0);
  EXPECT_EQ(ItemText(IDC_SHOW_HISTORY), "Show History");
  EXPECT_TRUE(Enabled(Item(IDC_SHOW_HISTORY)));
  EXPECT_TRUE(Enabled(Item(IDC_BROWSE)));
  EXPECT_FALSE(Visible(Item(IDC_REPORT)));
  EXPECT_FALSE(Enabled(Item(IDC_REPORT)));
  EXPECT_TRUE(Visible(Item(IDC_REMOVE_ALL)));
  EXPECT_FALSE(Enabled(Item(IDC_REMOVE_ALL)));
  EXPECT_FALSE(Enabled(Item(IDC_REMOVE)));
  EXPECT_FALSE(Enabled(Item(IDC_SHOW_PASSWORD)));
  EXPECT_TRUE(Visible(Item(IDC_DOWNLOAD_LINK)));
  EXPECT_EQ(In().m_bLoading, 0);
  EXPECT_EQ(workers->Started(), 1) << "start-up starts the version check alone";
  EXPECT_EQ(platform.converterRuns, 0);
}

TEST_F(StartUpTest, WithDefaultHistoryTheBoxHoldsItsPathAndNothingIsLoaded) {
  platform.existing.insert(platform.DefaultHistoryPath());
  OpenDialog();
  EXPECT_EQ(ItemText(IDC_HISTORY_FILE),
            "C:\\fake\\AppData\\Roaming\\Apple Computer\\Safari\\History.plist");
  EXPECT_EQ(In().m_listHistory.GetItemCount(), 0);
  EXPECT_EQ(platform.converterRuns, 0);
}

TEST_F(StartUpTest, SystemMenuEndsWithSeparatorAndAboutItem) {
  OpenDialog();
  HMENU menu = ::GetSystemMenu(dlg->m_hWnd, FALSE);
  const int count = ::GetMenuItemCount(menu);
  ASSERT_GE(count, 2);
  EXPECT_EQ(::GetMenuItemID(menu, count - 1), static_cast<UINT>(IDM_ABOUTBOX));
  char text[64] = {};
  ::GetMenuStringA(menu, count - 1, text, sizeof text, MF_BYPOSITION);
  EXPECT_STREQ(text, "&About Wayglean...");
  EXPECT_TRUE(::GetMenuState(menu, count - 2, MF_BYPOSITION) & MF_SEPARATOR);
}

// The About item opens the About box, also when the system adds its low four bits.
TEST_F(StartUpTest, AboutItemOpensTheAboutBox) {
  OpenDialog();
  for (WPARAM command : {WPARAM{IDM_ABOUTBOX}, WPARAM{IDM_ABOUTBOX + 0xF}}) {
    static bool seen;
    seen = false;
    // The About box runs its own modal loop; a timer inside it finds it and closes it.
    const UINT_PTR timer = ::SetTimer(nullptr, 0, 50, [](HWND, UINT, UINT_PTR, DWORD) {
      if (HWND about = ::FindWindowA("#32770", "About Wayglean")) {
        seen = true;
        ::PostMessageA(about, WM_COMMAND, IDCANCEL, 0);
      }
    });
    ::SendMessageA(dlg->m_hWnd, WM_SYSCOMMAND, command, 0);
    ::KillTimer(nullptr, timer);
    EXPECT_TRUE(seen) << command;
    EXPECT_EQ(::FindWindowA("#32770", "About Wayglean"), nullptr);
  }
}

TEST_F(StartUpTest, WindowCarriesTheProgramIconInBothSizes) {
  OpenDialog();
  EXPECT_EQ(::SendMessageA(dlg->m_hWnd, WM_GETICON, ICON_BIG, 0),
            reinterpret_cast<LRESULT>(In().m_hIcon));
  EXPECT_EQ(::SendMessageA(dlg->m_hWnd, WM_GETICON, ICON_SMALL, 0),
            reinterpret_cast<LRESULT>(In().m_hIcon));
  EXPECT_NE(In().m_hIcon, nullptr);
  EXPECT_EQ(::SendMessageA(dlg->m_hWnd, WM_QUERYDRAGICON, 0, 0),
            reinterpret_cast<LRESULT>(In().m_hIcon));
}

// Escape, the close box and Alt+F4 all end a modal run of the dialog with IDCANCEL.
TEST_F(StartUpTest, EscapeCloseBoxAndAltF4EndTheDialog) {
  struct Way {
    const char* name;
    std::function<void(HWND)> end;
  };
  const Way ways[] = {
      {"Escape",
       [](HWND d) { ::PostMessageA(::GetFocus() ? ::GetFocus() : d, WM_KEYDOWN, VK_ESCAPE, 0); }},
      {"close box", [](HWND d) { ::PostMessageA(d, WM_CLOSE, 0, 0); }},
      {"Alt+F4", [](HWND d) { ::PostMessageA(d, WM_SYSCOMMAND, SC_CLOSE, 0); }},
  };
  for (const Way& way : ways) {
    CVintrelDlg modal;
    modal.SetLoaderPlatform(platform);
    modal.SetVersionListDownloader(versionList);
    static CVintrelDlg* current;
    static const Way* pending;
    current = &modal;
    pending = &way;
    // Once the modal loop runs, a timer ends it the user's way.
    const UINT_PTR timer = ::SetTimer(nullptr, 0, 100, [](HWND, UINT, UINT_PTR id, DWORD) {
      if (!current->m_hWnd || !pending) return;
      ::KillTimer(nullptr, id);
      pending->end(current->m_hWnd);
      pending = nullptr;
    });
    EXPECT_EQ(modal.DoModal(), IDCANCEL) << way.name;
    ::KillTimer(nullptr, timer);
    EXPECT_EQ(modal.m_hWnd, nullptr) << way.name;
  }
}

class LoadCommandTest : public MainDialogTest {
 protected:
  void SetUp() override {
    MainDialogTest::SetUp();
    OpenDialog();
  }
};

TEST_F(LoadCommandTest, ShowHistoryRefusesAnEmptyOrMissingPathWithItsMessage) {
  struct Case {
    const char* box;
    const char* message;
    unsigned type;
  };
  const Case cases[] = {
      {"", kMsgSpecifyHistoryFile, WG_MB_OK | WG_MB_ICONINFORMATION},
      {" \t  ", kMsgSpecifyHistoryFile, WG_MB_OK | WG_MB_ICONINFORMATION},
      {kDropHint, kMsgHistoryFileMissing, WG_MB_OK | WG_MB_ICONERROR},
      {"C:\\nowhere\\History.plist", kMsgHistoryFileMissing, WG_MB_OK | WG_MB_ICONERROR},
  };
  for (const Case& c : cases) {
    messages->shown.clear();
    ::SetWindowTextA(Item(IDC_HISTORY_FILE), c.box);
    Click(IDC_SHOW_HISTORY);
    ASSERT_EQ(messages->shown.size(), 1u) << c.box;
    EXPECT_EQ(messages->shown[0].text, c.message);
    EXPECT_EQ(messages->shown[0].caption, "Wayglean");
    EXPECT_EQ(messages->shown[0].type, c.type);
  }
  EXPECT_EQ(LoadsStarted(), 0);
  EXPECT_STREQ(
      kMsgHistoryFileMissing,
      "Specified 'Safari History File' does not exist.Make sure you have entered valid path.");
}

TEST_F(LoadCommandTest, ButtonStatesAndCaptionsThroughALoad) {
  AddRows(MakeEntries(3));  // an earlier load's rows
  platform.gate.reset(::CreateEventA(nullptr, TRUE, FALSE, nullptr));
  platform.xml = HistoryXml(MakeEntries(12));
  platform.existing.insert("C:\\h\\History.plist");
  ::SetWindowTextA(Item(IDC_HISTORY_FILE), "  C:\\h\\History.plist ");
  Click(IDC_SHOW_HISTORY);

  // Loading: the converter runs, the earlier rows are gone, every starting button is off (the
  // buttons go off as the worker goes on, so the caption tells when).
  ASSERT_TRUE(PumpUntil([this] {
    return platform.converterRunning.load() && ItemText(IDC_SHOW_HISTORY) == "Loading...";
  }));
  EXPECT_EQ(In().m_listHistory.GetItemCount(), 0);
  EXPECT_EQ(ItemText(IDC_SHOW_HISTORY), "Loading...");
  for (int id :
       {IDC_SHOW_HISTORY, IDC_BROWSE, IDC_REPORT, IDC_REMOVE_ALL, IDC_REMOVE, IDC_SHOW_PASSWORD})
    EXPECT_FALSE(Enabled(Item(id))) << id;
  EXPECT_EQ(In().m_bLoading, 1);
  // The dialog answers meanwhile: a second Show History starts nothing.
  Click(IDC_SHOW_HISTORY);
  EXPECT_EQ(LoadsStarted(), 1);

  ::SetEvent(platform.gate.get());
  WaitForWorkers();

  // Loaded.
  EXPECT_EQ(In().m_listHistory.GetItemCount(), 12);
  EXPECT_EQ(ItemText(IDC_SHOW_HISTORY), "Show History");
  EXPECT_TRUE(Enabled(Item(IDC_SHOW_HISTORY)));
  EXPECT_TRUE(Enabled(Item(IDC_BROWSE)));
  EXPECT_TRUE(Visible(Item(IDC_REPORT)));
  EXPECT_TRUE(Enabled(Item(IDC_REPORT)));
  EXPECT_TRUE(Enabled(Item(IDC_REMOVE_ALL)));
  EXPECT_FALSE(Visible(Item(IDC_DOWNLOAD_LINK)));
  EXPECT_FALSE(Enabled(Item(IDC_REMOVE))) << "stays for the selection to enable";
  EXPECT_FALSE(Enabled(Item(IDC_SHOW_PASSWORD)));
  EXPECT_EQ(In().m_bLoading, 0);
  EXPECT_TRUE(messages->shown.empty());
  // The converter was given the trimmed path, and its file is gone.
  EXPECT_EQ(::GetFileAttributesA((platform.TempFolder() + kTempFileName).c_str()),
            INVALID_FILE_ATTRIBUTES);
  // All four cells of a row arrive.
  EXPECT_EQ(In().m_listHistory.GetItemText(11, COL_URL), "https://site11.example/");
  EXPECT_EQ(In().m_listHistory.GetItemText(11, COL_TITLE), "Page 11");
  EXPECT_EQ(In().m_listHistory.GetItemText(11, COL_VISITS), "12");
  EXPECT_EQ(In().m_listHistory.GetItemText(11, COL_DATE).size(), 20u);
  EXPECT_EQ(In().m_listHistory.GetItemText(11, COL_BACK_COLOR), "16777215");
  // The list view shows every row.
  EXPECT_EQ(::SendMessageA(Item(IDC_HISTORY_LIST), LVM_GETITEMCOUNT, 0, 0), 12);
}

// The worker hands its rows over and scans on: it ends while the dialog's thread looks at no
// message, and the rows and the end of the load reach the dialog once that thread does.
TEST_F(LoadCommandTest, TheWorkerDoesNotWaitForTheDialogToFileItsRows) {
  platform.gate.reset(::CreateEventA(nullptr, TRUE, FALSE, nullptr));
  platform.xml = HistoryXml(MakeEntries(20000));  // rows for several hand-overs
  platform.existing.insert("C:\\h\\History.plist");
  ::SetWindowTextA(Item(IDC_HISTORY_FILE), "C:\\h\\History.plist");
  Click(IDC_SHOW_HISTORY);
  ASSERT_TRUE(PumpUntil([this] { return platform.converterRunning.load(); }));
  ::SetEvent(platform.gate.get());
  const DWORD start = ::GetTickCount();
  while (!workers->AllDone() && ::GetTickCount() - start < 20000) ::Sleep(10);
  EXPECT_TRUE(workers->AllDone()) << "the worker waited for the dialog";
  EXPECT_EQ(In().m_listHistory.GetItemCount(), 0);
  EXPECT_EQ(ItemText(IDC_SHOW_HISTORY), "Loading...");

  WaitForWorkers();
  EXPECT_EQ(In().m_listHistory.GetItemCount(), 20000);
  EXPECT_EQ(In().m_listHistory.GetItemText(19999, COL_URL), "https://site19999.example/");
  EXPECT_EQ(ItemText(IDC_SHOW_HISTORY), "Show History");
  EXPECT_TRUE(Visible(Item(IDC_REPORT)));
  EXPECT_TRUE(messages->shown.empty());
}

// A worker posting faster than the dialog files lets the dialog catch up: past the most batches
// that may wait it posts again only once all are filed (or dropped), or once the load is stopped.
TEST(RunningLoadTest, AWorkerAheadOfTheDialogWaitsForEveryBatchToBeFiled) {
  auto run = std::make_shared<RunningLoad>();
  std::vector<std::shared_ptr<void>> waiting;
  for (int i = 0; i < RunningLoad::kMostWaiting; ++i) waiting.push_back(run->Post());
  std::atomic<bool> posted{false};
  std::thread worker([&] {
    auto next = run->Post();
    posted = true;
  });
  ::Sleep(200);
  EXPECT_FALSE(posted.load()) << "posted past the most that may wait";
  waiting.pop_back();
  ::Sleep(200);
  EXPECT_FALSE(posted.load()) << "posted again before the dialog had caught up";
  waiting.clear();
  worker.join();
  EXPECT_TRUE(posted.load());

  for (int i = 0; i < RunningLoad::kMostWaiting; ++i) waiting.push_back(run->Post());
  std::thread stopped([&] { run->Post(); });
  run->cancel = true;
  stopped.join();  // a stopped load no longer waits
}

// A load cut short by an exception on its worker (memory running out, or anything else) ends
// like any other, with a message that says why; the rows it had filed are not the history and
// go. The dialog loads again afterwards.
TEST_F(LoadCommandTest, ALoadCutShortByAnExceptionEndsWithAMessageAndNoRows) {
  struct Case {
    std::function<void()> thrower;
    std::string message;
  };
  const Case cases[] = {
      {[] { throw std::bad_alloc(); }, std::string(kMsgLoadOutOfMemory) + kMsgOutOfMemoryAdvice},
      {[] { throw std::runtime_error("broken"); }, kMsgLoadFailed},
  };
  for (const Case& c : cases) {
    messages->shown.clear();
    // The scan is over and every row posted when the converter's file is removed.
    platform.beforeRemove = c.thrower;
    LoadEntries(MakeEntries(20000));
    EXPECT_EQ(In().m_listHistory.GetItemCount(), 0) << c.message;
    ASSERT_EQ(messages->shown.size(), 1u) << c.message;
    EXPECT_EQ(messages->shown[0].text, c.message);
    EXPECT_EQ(messages->shown[0].type, WG_MB_OK | WG_MB_ICONERROR);
    EXPECT_EQ(ItemText(IDC_SHOW_HISTORY), "Show History");
    EXPECT_TRUE(Enabled(Item(IDC_SHOW_HISTORY)));
    EXPECT_FALSE(Visible(Item(IDC_REPORT)));
    EXPECT_EQ(In().m_bLoading, 0);
    platform.beforeRemove = nullptr;
    ::DeleteFileA((platform.TempFolder() + kTempFileName).c_str());
  }
  messages->shown.clear();
  LoadEntries(MakeEntries(5));
  EXPECT_EQ(In().m_listHistory.GetItemCount(), 5);
  EXPECT_TRUE(messages->shown.empty());
}

TEST_F(LoadCommandTest, TitleWidthAndEndStateFollowTheRowCount) {
  struct Case {
    const char* name;
    int rows;
    bool converts;
    int width;
    bool noDataMessage;
  };
  const Case cases[] = {
      {"nine rows", 9, true, 193, false},
      {"eight rows", 8, true, 210, false},
      {"one row", 1, true, 210, false},
      {"a file without entries", 0, true, 210, true},
      {"a file the converter cannot read", 0, false, 210, false},
  };
  for (const Case& c : cases) {
    messages->shown.clear();
    In().m_listHistory.SetColumnWidth(COL_TITLE, 150);
    platform.writeXml = c.converts;
    LoadEntries(MakeEntries(c.rows));
    EXPECT_EQ(In().m_listHistory.GetItemCount(), c.rows) << c.name;
    EXPECT_EQ(In().m_listHistory.GetColumnWidth(COL_TITLE), c.width) << c.name;
    EXPECT_EQ(Visible(Item(IDC_REPORT)), c.rows > 0) << c.name;
    EXPECT_EQ(Visible(Item(IDC_DOWNLOAD_LINK)), c.rows == 0) << c.name;
    EXPECT_EQ(Enabled(Item(IDC_REMOVE_ALL)), c.rows > 0) << c.name;
    EXPECT_EQ(Enabled(Item(IDC_REPORT)), c.rows > 0) << c.name;
    if (c.noDataMessage) {
      ASSERT_EQ(messages->shown.size(), 1u) << c.name;
      EXPECT_EQ(messages->shown[0].text,
                "No website data found in the specified Safari history file.");
      EXPECT_EQ(messages->shown[0].type, WG_MB_OK | WG_MB_ICONINFORMATION);
    } else {
      EXPECT_TRUE(messages->shown.empty()) << c.name;
    }
  }
}

// The loader's own two messages reach the user through the same road.
TEST_F(LoadCommandTest, LoaderMessagesForAPathThatChangedOrThatTheShellDenies) {
  // The shell's test denies a path that the attribute test accepts.
  platform.existing.insert("C:\\odd\\History.plist");
  platform.shellDenies.insert("C:\\odd\\History.plist");
  ::SetWindowTextA(Item(IDC_HISTORY_FILE), "C:\\odd\\History.plist");
  Click(IDC_SHOW_HISTORY);
  WaitForWorkers();
  ASSERT_EQ(messages->shown.size(), 1u);
  EXPECT_EQ(messages->shown[0].text, "Specified Safari History File is not found.");
  EXPECT_EQ(messages->shown[0].type, WG_MB_OK | WG_MB_ICONERROR);

  // The box is emptied after Show History accepted it: the worker reads it anew.
  messages->shown.clear();
  platform.existing.insert("C:\\h\\History.plist");
  ::SetWindowTextA(Item(IDC_HISTORY_FILE), "C:\\h\\History.plist");
  workers->HoldNext();
  Click(IDC_SHOW_HISTORY);
  ::SetWindowTextA(Item(IDC_HISTORY_FILE), "   ");
  workers->ReleaseHeld();
  WaitForWorkers();
  ASSERT_EQ(messages->shown.size(), 1u);
  EXPECT_EQ(messages->shown[0].text, "Kindly specify the valid Safari History File");
  EXPECT_EQ(messages->shown[0].type, WG_MB_OK | WG_MB_ICONERROR);
  EXPECT_EQ(platform.converterRuns, 0);
  EXPECT_TRUE(Visible(Item(IDC_DOWNLOAD_LINK)));
  EXPECT_EQ(ItemText(IDC_SHOW_HISTORY), "Show History");
}

// A message from a worker is a real message box owned by the dialog, shown on the dialog's
// thread while the worker waits for the answer.
TEST_F(LoadCommandTest, WorkerMessageIsAMessageBoxOwnedByTheDialogOnItsThread) {
  messages.reset();  // the real handler
  InstallMessageBoxes(dlg->m_hWnd);
  static HWND owner;
  static std::string seenText, seenCaption;
  static DWORD seenThread;
  owner = dlg->m_hWnd;
  seenText.clear();
  seenThread = 0;
  // The box runs its own modal loop on this thread; a timer inside it reads and closes it.
  const UINT_PTR timer = ::SetTimer(nullptr, 0, 50, [](HWND, UINT, UINT_PTR, DWORD) {
    ::EnumThreadWindows(
        ::GetCurrentThreadId(),
        [](HWND box, LPARAM) -> BOOL {
          if (::GetWindow(box, GW_OWNER) != owner || !::IsWindowVisible(box)) return TRUE;
          char text[256] = {}, caption[64] = {};
          ::GetDlgItemTextA(box, 0xFFFF, text, sizeof text);
          ::GetWindowTextA(box, caption, sizeof caption);
          seenText = text;
          seenCaption = caption;
          seenThread = ::GetWindowThreadProcessId(box, nullptr);
          ::PostMessageA(box, WM_COMMAND, IDOK, 0);
          return FALSE;
        },
        0);
  });
  std::atomic<int> answer{-1};
  std::thread worker([&] { answer = ShowMessage("From the worker", WG_MB_OK | WG_MB_ICONERROR); });
  const bool answered = PumpUntil([&] { return answer != -1; }, 20000);
  ::KillTimer(nullptr, timer);
  worker.join();
  ASSERT_TRUE(answered);
  EXPECT_EQ(answer, WG_IDOK);
  EXPECT_EQ(seenText, "From the worker");
  EXPECT_EQ(seenCaption, "Wayglean");
  EXPECT_EQ(seenThread, ::GetCurrentThreadId());
  messages = std::make_unique<MessageRecorder>();
}

// A load still running when the dialog goes never touches it: its requests are dropped.
TEST_F(LoadCommandTest, LoadOutlivingTheDialogLeavesItAlone) {
  platform.gate.reset(::CreateEventA(nullptr, TRUE, FALSE, nullptr));
  platform.xml = HistoryXml({});  // would end with the no-data message
  platform.existing.insert("C:\\h\\History.plist");
  ::SetWindowTextA(Item(IDC_HISTORY_FILE), "C:\\h\\History.plist");
  messages.reset();
  InstallMessageBoxes(dlg->m_hWnd);  // as the program runs
  Click(IDC_SHOW_HISTORY);
  ASSERT_TRUE(PumpUntil([this] { return platform.converterRunning.load(); }));
  dlg->DestroyWindow();
  dlg.reset();
  ::SetEvent(platform.gate.get());
  WaitForWorkers();
  // The worker ran to its end; nothing was shown (no box exists on this thread).
  bool boxShown = false;
  ::EnumThreadWindows(
      ::GetCurrentThreadId(),
      [](HWND window, LPARAM found) -> BOOL {
        char name[32] = {};
        ::GetClassNameA(window, name, sizeof name);
        if (std::strcmp(name, "#32770") == 0 && ::IsWindowVisible(window))
          *reinterpret_cast<bool*>(found) = true;
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&boxShown));
  EXPECT_FALSE(boxShown);
  EXPECT_EQ(ShowMessage("after the dialog", WG_MB_OK), 0) << "dropped, not shown";
  messages = std::make_unique<MessageRecorder>();
}

TEST_F(LoadCommandTest, BrowseOffersHistoryPlistAndTakesTheChosenPath) {
  std::vector<FileDialogRequest> asked;
  INT_PTR answer = IDOK;
  FileDialogHandler previous = SetFileDialogHandler([&](FileDialogRequest& request) {
    asked.push_back(request);
    request.fileName = "D:\\Backups\\History copy.plist";
    return answer;
  });
  ::SetWindowTextA(Item(IDC_HISTORY_FILE), "before");
  Click(IDC_BROWSE);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_TRUE(asked[0].open);
  EXPECT_EQ(asked[0].fileName, "History.plist");
  EXPECT_EQ(asked[0].defaultExt, "");
  EXPECT_EQ(asked[0].flags, static_cast<DWORD>(OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST));
  EXPECT_EQ(asked[0].filter,
            "PLIST Files (*.plist)|*.plist|History Database (History.db)|History.db|"
            "All Files (*.*)|*.*||");
  EXPECT_EQ(asked[0].filterIndex, 1);
  EXPECT_EQ(asked[0].owner, dlg->m_hWnd);
  EXPECT_EQ(ItemText(IDC_HISTORY_FILE), "D:\\Backups\\History copy.plist");

  answer = IDCANCEL;
  Click(IDC_BROWSE);
  EXPECT_EQ(ItemText(IDC_HISTORY_FILE), "D:\\Backups\\History copy.plist");
  EXPECT_EQ(LoadsStarted(), 0) << "browsing never loads";
  SetFileDialogHandler(previous);
}

// What the shell hands over when files are dropped on the window.
HGLOBAL MakeDrop(const std::vector<std::string>& files) {
  std::string list;
  for (const std::string& f : files) list += f + '\0';
  list += '\0';
  HGLOBAL drop = ::GlobalAlloc(GHND, sizeof(DROPFILES) + list.size());
  auto* header = static_cast<DROPFILES*>(::GlobalLock(drop));
  header->pFiles = sizeof(DROPFILES);
  header->fWide = FALSE;
  std::memcpy(reinterpret_cast<char*>(header) + sizeof(DROPFILES), list.data(), list.size());
  ::GlobalUnlock(drop);
  return drop;
}

TEST_F(LoadCommandTest, DroppingTakesTheFirstFileWhenItExistsAndNeverLoads) {
  platform.existing.insert("C:\\one\\History.plist");
  platform.existing.insert("C:\\two\\History.plist");
  ::SetWindowTextA(Item(IDC_HISTORY_FILE), "before");

  ::SendMessageA(
      dlg->m_hWnd, WM_DROPFILES,
      reinterpret_cast<WPARAM>(MakeDrop({"C:\\missing.plist", "C:\\one\\History.plist"})), 0);
  EXPECT_EQ(ItemText(IDC_HISTORY_FILE), "before");

  ::SendMessageA(dlg->m_hWnd, WM_DROPFILES,
                 reinterpret_cast<WPARAM>(MakeDrop(
                     {"C:\\one\\History.plist", "C:\\two\\History.plist", "C:\\missing.plist"})),
                 0);
  EXPECT_EQ(ItemText(IDC_HISTORY_FILE), "C:\\one\\History.plist");
  EXPECT_EQ(LoadsStarted(), 0);
  EXPECT_TRUE(::GetWindowLongA(dlg->m_hWnd, GWL_EXSTYLE) & WS_EX_ACCEPTFILES);
}

}  // namespace
