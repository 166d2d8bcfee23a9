// Browse and Report through the system's own open and save dialogs, driven as a user would:
// the file name typed into the dialog's box, a file type chosen, then its OK button.
#include <windows.h>
#include <commctrl.h>
#include <dlgs.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/app/app_test_support.h"

namespace {

// What the user does in the next file dialog, and what the dialog showed before.
struct DialogUser {
  HWND mainDialog = nullptr;
  std::string typed;  // into the file name box
  int fileType = 0;   // the file type list's item (from 1) to choose; 0 leaves it
  // Seen in the dialog:
  HWND dialog = nullptr;
  std::string initialName;
  std::vector<std::string> fileTypes;
  int initialType = 0;
  bool stillOpen = false;  // it did not close after OK and had to be cancelled
  DWORD okAt = 0;
};
DialogUser g_user;

std::string Text(HWND window) {
  char text[1024] = {};
  ::GetWindowTextA(window, text, sizeof text);
  return text;
}

// The file dialog is a top-level dialog of this thread with a file name box.
HWND FindFileDialog() {
  struct Search {
    HWND found = nullptr;
  } search;
  ::EnumThreadWindows(
      ::GetCurrentThreadId(),
      [](HWND window, LPARAM param) -> BOOL {
        char name[16] = {};
        ::GetClassNameA(window, name, sizeof name);
        if (window == g_user.mainDialog || std::string(name) != "#32770" ||
            !::IsWindowVisible(window) || !::GetDlgItem(window, edt1))
          return TRUE;
        reinterpret_cast<Search*>(param)->found = window;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// Runs in the file dialog's own message loop while it is open.
void CALLBACK ActInFileDialog(HWND, UINT, UINT_PTR, DWORD) {
  if (g_user.dialog) {
    // OK was pressed; a dialog that stays (a complaint, a prompt) is cancelled so the test ends.
    if (::GetTickCount() - g_user.okAt < 10000) return;
    ::EnumThreadWindows(
        ::GetCurrentThreadId(),
        [](HWND window, LPARAM) -> BOOL {
          if (window != g_user.mainDialog && ::IsWindowVisible(window)) {
            g_user.stillOpen = true;
            ::PostMessageA(window, WM_COMMAND, IDCANCEL, 0);
          }
          return TRUE;
        },
        0);
    return;
  }
  HWND dialog = FindFileDialog();
  if (!dialog) return;
  g_user.dialog = dialog;
  HWND name = ::GetDlgItem(dialog, edt1);
  HWND types = ::GetDlgItem(dialog, cmb1);
  g_user.initialName = Text(name);
  const int count = static_cast<int>(::SendMessageA(types, CB_GETCOUNT, 0, 0));
  for (int i = 0; i < count; ++i) {
    char item[256] = {};
    ::SendMessageA(types, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(item));
    g_user.fileTypes.emplace_back(item);
  }
  g_user.initialType = static_cast<int>(::SendMessageA(types, CB_GETCURSEL, 0, 0)) + 1;
  if (g_user.fileType > 0) {
    // As a choice with the mouse reports it to the dialog.
    ::SendMessageA(types, CB_SETCURSEL, static_cast<WPARAM>(g_user.fileType - 1), 0);
    ::SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(cmb1, CBN_SELCHANGE),
                   reinterpret_cast<LPARAM>(types));
  }
  ::SetWindowTextA(name, g_user.typed.c_str());
  g_user.okAt = ::GetTickCount();
  ::PostMessageA(::GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0);
}

class SystemFileDialogs : public MainDialogTest {
 protected:
  void SetUp() override {
    MainDialogTest::SetUp();
    OpenDialog();
    g_user = DialogUser{};
    g_user.mainDialog = dlg->m_hWnd;
    m_timer = ::SetTimer(nullptr, 0, 50, ActInFileDialog);
  }
  void TearDown() override {
    ::KillTimer(nullptr, m_timer);
    MainDialogTest::TearDown();
  }
  UINT_PTR m_timer = 0;
};

TEST_F(SystemFileDialogs, BrowsePutsThePickedFileIntoThePathBox) {
  const std::string picked = platform.TempFolder() + "Picked History.plist";
  std::ofstream(picked) << "bplist00";
  g_user.typed = picked;
  Click(IDC_BROWSE);
  ASSERT_TRUE(g_user.dialog) << "no file dialog came up";
  EXPECT_FALSE(g_user.stillOpen);
  EXPECT_EQ(g_user.initialName, "History.plist");
  EXPECT_EQ(g_user.fileTypes,
            (std::vector<std::string>{"PLIST Files (*.plist)", "History Database (History.db)",
                                      "All Files (*.*)"}));
  EXPECT_EQ(ItemText(IDC_HISTORY_FILE), picked);
  EXPECT_EQ(LoadsStarted(), 0) << "choosing a file loads nothing";
  ::DeleteFileA(picked.c_str());
}

// The chosen file type decides the format and the extension. (A name typed without one: Wine's
// dialog adds the type's own extension to a name that has another, Windows' does not.)
TEST_F(SystemFileDialogs, ReportSavesInTheFormatOfTheChosenFileType) {
  AddRows(MakeEntries(2));
  g_user.typed = platform.TempFolder() + "chosen";
  g_user.fileType = 3;  // XML File (*.xml)
  Click(IDC_REPORT);
  ASSERT_TRUE(g_user.dialog) << "no file dialog came up";
  EXPECT_FALSE(g_user.stillOpen);
  EXPECT_EQ(g_user.initialName, "SafariHistoryList");
  EXPECT_EQ(g_user.fileTypes,
            (std::vector<std::string>{"HTML File (*.html)", "Text File (*.txt)", "XML File (*.xml)",
                                      "CSV File (*.csv)", "Timeline (JSON Lines)"}));
  EXPECT_EQ(g_user.initialType, 1);

  const std::string written = platform.TempFolder() + "chosen.xml";
  std::ifstream in(written, std::ios::binary);
  const std::string report((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  in.close();
  EXPECT_EQ(report.rfind("<?xml", 0), 0u) << written << " holds: " << report.substr(0, 80);
  EXPECT_NE(report.find("https://site1.example/"), std::string::npos);
  EXPECT_EQ(shell.run, std::vector<std::string>{"C:\\Windows\\notepad.exe \"" + written + "\""});
  ::DeleteFileA(written.c_str());
}

}  // namespace
