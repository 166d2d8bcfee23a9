// The Sources view, and loads of a whole folder: every history found in it read under its
// source, and the inventory of what was found and read.
#include <windows.h>
#include <commctrl.h>
#include <shlobj.h>

#include <memory>
#include <string>
#include <utility>

#include "app/main_dialog.h"
#include "core/message.h"
#include "core/path_win.h"
#include "core/text.h"
#include "framework/thread.h"
#include "reports/inventory_csv.h"
#include "sources/folder_platform.h"

namespace {

struct SourcesColumn {
  const char* heading;
  int width;  // at 96 DPI
};
constexpr SourcesColumn kSourcesColumns[] = {
    {"File", 230},           {"What", 150},  {"Size", 80}, {"SHA-256", 150},
    {"Modified (UTC)", 130}, {"Schema", 55}, {"Rows", 60}, {"State", 260},
};

// A cell of the Sources list, in UTF-16 so every character of a path shows.
void SetSourcesCell(HWND list, int row, int column, const std::string& text) {
  std::wstring wide = Utf8ToWide(text);
  LVITEMW item = {};
  item.mask = LVIF_TEXT;
  item.iItem = row;
  item.iSubItem = column;
  item.pszText = wide.data();
  ::SendMessageW(list, column == 0 ? LVM_INSERTITEMW : LVM_SETITEMTEXTW,
                 column == 0 ? 0 : static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
}

std::string StateOf(const InventoryLine& line) {
  if (!line.not_read_because.empty()) return "Not read: " + line.not_read_because;
  switch (line.check) {
    case InventoryCheck::Unchanged: return "Read; unchanged";
    case InventoryCheck::Changed: return "Read; changed during the load: " + line.change;
    default: return "Read";
  }
}

}  // namespace

bool IsFolderPath(const std::string& path) {
  PathFacts facts;
  return SystemFolderPlatform().Facts(std::string(TrimWhiteSpace(path)), facts) &&
         facts.type == EntryType::Folder;
}

void CVintrelDlg::InitSourcesList() {
  HWND list = m_listSources.m_hWnd;
  ::SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0,
                 LVS_EX_FULLROWSELECT | LVS_EX_INFOTIP | LVS_EX_HEADERDRAGDROP);
  for (int column = 0; column < static_cast<int>(std::size(kSourcesColumns)); ++column)
    m_listSources.InsertColumn(column, kSourcesColumns[column].heading, LVCFMT_LEFT,
                               Scaled(kSourcesColumns[column].width));
}

void CVintrelDlg::ShowInventory() {
  HWND list = m_listSources.m_hWnd;
  ::SendMessageW(list, LVM_DELETEALLITEMS, 0, 0);
  int row = 0;
  for (const InventoryLine& line : m_inventory) {
    SetSourcesCell(list, row, 0, line.relative_path.empty() ? line.path : line.relative_path);
    SetSourcesCell(list, row, 1,
                   line.source.empty() ? line.what : line.what + " (" + line.source + ")");
    SetSourcesCell(list, row, 2, line.have_facts ? std::to_string(line.size) : std::string());
    SetSourcesCell(list, row, 3, line.sha256);
    SetSourcesCell(list, row, 4,
                   line.have_facts ? InventoryTimeText(line.modified) : std::string());
    SetSourcesCell(list, row, 5, line.schema_version ? std::to_string(*line.schema_version) : "");
    SetSourcesCell(list, row, 6, line.rows_read ? std::to_string(*line.rows_read) : "");
    SetSourcesCell(list, row, 7, StateOf(line));
    ++row;
  }
  // What the search left out, under the files.
  for (const std::string& note : m_folderNotes) {
    SetSourcesCell(list, row, 0, "");
    SetSourcesCell(list, row, 7, note);
    ++row;
  }
  // What the browser recorded as cleared, and its sync generations.
  const bool utc = m_listHistory.Table().ShowsUtc();
  for (const ClearedRange& range : m_recovery.cleared) {
    SetSourcesCell(list, row, 0, "Cleared");
    SetSourcesCell(list, row, 1, range.recovered ? "Cleared range (recovered)" : "Cleared range");
    SetSourcesCell(
        list, row, 7,
        ClearedLine(range, utc) + (range.recovered ? " (from " + range.place + ")" : ""));
    ++row;
  }
  for (const SyncGeneration& generation : m_recovery.generations) {
    SetSourcesCell(list, row, 0, "Cleared");
    SetSourcesCell(list, row, 1,
                   generation.recovered ? "Sync generation (recovered)" : "Sync generation");
    SetSourcesCell(list, row, 7, generation.key + ": " + generation.value);
    ++row;
  }
}

void CVintrelDlg::ShowCleared() {
  std::string text;
  const bool utc = m_listHistory.Table().ShowsUtc();
  for (const ClearedRange& range : m_recovery.cleared) {
    if (!text.empty()) text += "; ";
    text += ClearedLine(range, utc);
  }
  const bool shown = !text.empty();
  const bool was = m_staticCleared.IsWindowVisible() != FALSE;
  // Repainting under the line repaints the list beneath it (80 ms under Wine at every load,
  // with the line hidden before and after): only a line that changes is worth it.
  if (shown == was && text == m_staticCleared.GetWindowTextUtf8()) return;
  SetTextOnShading(m_staticCleared, text);
  if (shown != was) {
    m_staticCleared.ShowWindow(shown ? SW_SHOW : SW_HIDE);
    RECT client = {};
    GetClientRect(&client);
    LayOutForSize(client.right - client.left, client.bottom - client.top);
    RepaintUnder(m_staticCleared);
  }
}

void CVintrelDlg::LeaveFolderLoad(FolderLoad&& load) {
  m_inventory = std::move(load.inventory);
  m_folderNotes = std::move(load.notes);
  m_bFolderLoaded = true;
  ShowInventory();
  // Rows came from several sources: the Source column shows them, and search and sorts take it.
  LeaveLoad(load.histories_read > 0 ? 1 : 0);
  if (load.cancelled || load.histories_found > 0) return;
  // Nothing to read: say what was found instead, an encrypted backup above all.
  std::string message = kMsgNoHistoryInFolder;
  for (const FoundSource& source : load.discovery.sources)
    if (!source.IsHistory()) message += "\n\n" + source.relative_path + ": " + source.reason;
  ShowMessage(message, WG_MB_OK | WG_MB_ICONINFORMATION);
}

void CVintrelDlg::OnBrowseFolder() {
  BROWSEINFOW info = {};
  info.hwndOwner = m_hWnd;
  const std::wstring title = Utf8ToWide(kFolderDialogTitle);
  info.lpszTitle = title.c_str();
  info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
  PIDLIST_ABSOLUTE chosen = ::SHBrowseForFolderW(&info);
  if (!chosen) return;
  std::wstring path(32768, L'\0');
  if (::SHGetPathFromIDListEx(chosen, path.data(), static_cast<DWORD>(path.size()),
                              GPFIDL_DEFAULT)) {
    path.resize(wcslen(path.c_str()));
    m_editHistoryFile.SetWindowTextUtf8(WideToUtf8(path));
  }
  ::CoTaskMemFree(chosen);
}
