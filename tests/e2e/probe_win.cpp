// Looks at the running program's main dialog from outside, for the end-to-end tests.
//
//   wgprobe window              the dialog's handle, once it exists (exit 1 while it does not)
//   wgprobe title               the dialog's caption
//   wgprobe rect ID             screen rectangle "x y width height" of control ID
//   wgprobe text ID             window text of control ID
//   wgprobe state ID            "enabled|disabled visible|hidden" of control ID
//   wgprobe header COLUMN       screen centre "x y" of a header item of the history list
//   wgprobe rows                the list's row count
//   wgprobe table               one line per row: its four visible cells as the list shows them,
//                               tab-separated, in UTF-8
//   wgprobe column COLUMN       one line per row: that column's cell as shown
//   wgprobe menu                screen rectangle "x y width height" of the open context menu
//                               (exit 1 while none is open)
//   wgprobe visits ...          rows, table or column of the Visits view's list instead
//   wgprobe select ID INDEX     chooses item INDEX of the drop-down list ID, as the user does
//   wgprobe type ID TEXT        puts TEXT (UTF-8) into the box ID, as typing does
//   wgprobe show maximize|restore   the window maximised or back to its size
//   wgprobe size WIDTH HEIGHT   the window at that size (the least it takes at the most)
#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/handle_win.h"
#include "core/path_win.h"

namespace {

constexpr int kHistoryList = 1018;
constexpr int kVisitsList = 1036;

HWND FindDialog() {
  struct Search {
    HWND found = nullptr;
  } search;
  ::EnumWindows(
      [](HWND window, LPARAM param) -> BOOL {
        char caption[256] = {};
        ::GetWindowTextA(window, caption, sizeof caption);
        char name[32] = {};
        ::GetClassNameA(window, name, sizeof name);
        if (std::strncmp(caption, "Wayglean - ", 11) == 0 && std::strcmp(name, "#32770") == 0) {
          reinterpret_cast<Search*>(param)->found = window;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

std::string Utf8(const wchar_t* text) {
  const int n = ::WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n > 0 ? n : 1), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
  out.resize(std::strlen(out.c_str()));
  return out;
}

// Reads a cell in the program's own address space: the request and its text buffer live in
// memory allocated there.
std::string RemoteCell(HWND list, int row, int column) {
  DWORD pid = 0;
  ::GetWindowThreadProcessId(list, &pid);
  const CHandle process(
      ::OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, pid));
  if (!process) return "?";
  constexpr int kChars = 1024;
  const SIZE_T size = sizeof(LVITEMW) + kChars * sizeof(wchar_t);
  auto* remote = static_cast<char*>(
      ::VirtualAllocEx(process.get(), nullptr, size, MEM_COMMIT, PAGE_READWRITE));
  std::string cell = "?";
  if (remote) {
    LVITEMW item = {};
    item.iSubItem = column;
    item.pszText = reinterpret_cast<wchar_t*>(remote + sizeof(LVITEMW));
    item.cchTextMax = kChars;
    ::WriteProcessMemory(process.get(), remote, &item, sizeof item, nullptr);
    ::SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(row),
                   reinterpret_cast<LPARAM>(remote));
    wchar_t text[kChars + 1] = {};
    ::ReadProcessMemory(process.get(), remote + sizeof(LVITEMW), text, kChars * sizeof(wchar_t),
                        nullptr);
    cell = Utf8(text);
    ::VirtualFreeEx(process.get(), remote, 0, MEM_RELEASE);
  }
  return cell;
}

}  // namespace

std::wstring Wide(const char* utf8) {
  const int n = ::MultiByteToWideChar(CP_UTF8, 0, utf8, -1, nullptr, 0);
  std::wstring out(static_cast<size_t>(n > 0 ? n : 1), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, utf8, -1, out.data(), n);
  return out;
}

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  HWND dialog = FindDialog();
  if (!dialog) return 1;
  int listId = kHistoryList;
  if (std::string(argv[1]) == "visits" && argc > 2) {
    listId = kVisitsList;
    ++argv;
    --argc;
  }
  const std::string command = argv[1];
  const int arg = argc > 2 ? std::atoi(argv[2]) : 0;
  HWND list = ::GetDlgItem(dialog, listId);

  if (command == "window") {
    std::printf("%p\n", static_cast<void*>(dialog));
  } else if (command == "title") {
    char caption[256] = {};
    ::GetWindowTextA(dialog, caption, sizeof caption);
    std::printf("%s\n", caption);
  } else if (command == "rect") {
    RECT rect = {};
    ::GetWindowRect(::GetDlgItem(dialog, arg), &rect);
    std::printf("%ld %ld %ld %ld\n", rect.left, rect.top, rect.right - rect.left,
                rect.bottom - rect.top);
  } else if (command == "text") {
    // Another process's control text is asked of the control itself.
    char text[1024] = {};
    ::SendMessageA(::GetDlgItem(dialog, arg), WM_GETTEXT, sizeof text,
                   reinterpret_cast<LPARAM>(text));
    std::printf("%s\n", text);
  } else if (command == "state") {
    HWND control = ::GetDlgItem(dialog, arg);
    std::printf("%s %s\n", ::IsWindowEnabled(control) ? "enabled" : "disabled",
                ::IsWindowVisible(control) ? "visible" : "hidden");
  } else if (command == "header") {
    HWND header = reinterpret_cast<HWND>(::SendMessageA(list, LVM_GETHEADER, 0, 0));
    RECT rect = {};
    ::GetWindowRect(header, &rect);
    // Columns stand in their own order and the list is not scrolled sideways.
    long left = rect.left;
    for (int c = 0; c < arg; ++c)
      left += static_cast<long>(::SendMessageA(list, LVM_GETCOLUMNWIDTH, c, 0));
    const long width = static_cast<long>(::SendMessageA(list, LVM_GETCOLUMNWIDTH, arg, 0));
    std::printf("%ld %ld\n", left + width / 2, (rect.top + rect.bottom) / 2);
  } else if (command == "rows") {
    std::printf("%ld\n", static_cast<long>(::SendMessageA(list, LVM_GETITEMCOUNT, 0, 0)));
  } else if (command == "table") {
    const int rows = static_cast<int>(::SendMessageA(list, LVM_GETITEMCOUNT, 0, 0));
    for (int r = 0; r < rows; ++r) {
      for (int c = 0; c < 4; ++c)
        std::printf("%s%s", c ? "\t" : "", RemoteCell(list, r, c).c_str());
      std::printf("\n");
    }
  } else if (command == "column") {
    const int rows = static_cast<int>(::SendMessageA(list, LVM_GETITEMCOUNT, 0, 0));
    for (int r = 0; r < rows; ++r) std::printf("%s\n", RemoteCell(list, r, arg).c_str());
  } else if (command == "select" && argc > 3) {
    HWND combo = ::GetDlgItem(dialog, arg);
    ::SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(std::atoi(argv[3])), 0);
    ::SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(arg, CBN_SELCHANGE),
                   reinterpret_cast<LPARAM>(combo));
  } else if (command == "type" && argc > 3) {
    // The text as the system has it: the C library's arguments are in the ANSI code page.
    const std::vector<std::string> words = CommandLineArguments();
    ::SendMessageW(::GetDlgItem(dialog, arg), WM_SETTEXT, 0,
                   reinterpret_cast<LPARAM>(Wide(words.back().c_str()).c_str()));
  } else if (command == "show" && argc > 2) {
    ::ShowWindow(dialog, std::string(argv[2]) == "maximize" ? SW_MAXIMIZE : SW_RESTORE);
  } else if (command == "size" && argc > 3) {
    ::SetWindowPos(dialog, nullptr, 0, 0, arg, std::atoi(argv[3]), SWP_NOZORDER | SWP_NOMOVE);
  } else if (command == "menu") {
    HWND menu = ::FindWindowA("#32768", nullptr);
    if (!menu || !::IsWindowVisible(menu)) return 1;
    RECT rect = {};
    ::GetWindowRect(menu, &rect);
    std::printf("%ld %ld %ld %ld\n", rect.left, rect.top, rect.right - rect.left,
                rect.bottom - rect.top);
  } else {
    return 2;
  }
  return 0;
}
