// The load command: Show History and its worker, and the three ways a path gets into the box
// besides typing (the default path at start-up is set by OnInitDialog).
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <utility>

#include "app/main_dialog.h"
#include "core/message.h"
#include "core/path_win.h"
#include "core/text.h"
#include "framework/file_dialog.h"
#include "framework/thread.h"
#include "framework/trace.h"

namespace {

// Fewer rows than this are freed in a few milliseconds: not worth a thread.
constexpr int kFreeAwayRows = 100000;

}  // namespace

void CVintrelDlg::OnShowHistory() {
  if (m_bLoadPending) return;
  const std::string text = m_editHistoryFile.GetWindowTextUtf8();
  const std::string path(TrimWhiteSpace(text));
  if (path.empty()) {
    ShowMessage(kMsgSpecifyHistoryFile, WG_MB_OK | WG_MB_ICONINFORMATION);
    return;
  }
  if (!FileExists(*m_pLoaderPlatform, path)) {
    ShowMessage(kMsgHistoryFileMissing, WG_MB_OK | WG_MB_ICONERROR);
    return;
  }
  HWND hDlg = m_hWnd;
  LoaderPlatform* platform = m_pLoaderPlatform;
  auto run = std::make_shared<RunningLoad>();
  m_bLoadPending = BeginThread([hDlg, platform, run] {
    const UINT result = LoadHistoryThread(hDlg, platform, run);
    run->Finish();
    return result;
  });
  if (m_bLoadPending) m_pRunningLoad = std::move(run);
}

void CVintrelDlg::StopLoad() {
  if (m_pRunningLoad) m_pRunningLoad->cancel = true;
}

bool CVintrelDlg::WaitForLoad(unsigned milliseconds) {
  return !m_pRunningLoad || m_pRunningLoad->WaitFinished(milliseconds);
}

UINT CVintrelDlg::LoadHistoryThread(HWND hDlg, LoaderPlatform* platform,
                                    const std::shared_ptr<RunningLoad>& run) {
  const std::atomic<bool>& cancel = run->cancel;
  // Every touch of the dialog goes to its thread; once the window is gone it is dropped, and
  // the worker finishes without it.
  std::string path;
  if (!SendRequest<CVintrelDlg>(hDlg, [&path](CVintrelDlg& dlg) { path = dlg.EnterLoad(); }))
    return 1;

  // The rows and the end of the load are tasks, run in the order they are posted: the worker
  // scans on while the dialog files what it has been given.
  std::string failure;
  try {
    HistoryRowBatcher rows([hDlg, &run](HistoryRowBatch&& batch) {
      PostTask<CVintrelDlg>(
          hDlg, [batch = std::move(batch), waiting = run->Post()](CVintrelDlg& dlg) mutable {
            dlg.AddLoadedRows(std::move(batch));
          });
    });
    if (IsFolderPath(path)) {
      auto load = std::make_shared<FolderLoad>(LoadFolder(
          std::string(TrimWhiteSpace(path)), SystemFolderPlatform(), *platform, rows, &cancel));
      rows.Flush();
      PostTask<CVintrelDlg>(hDlg,
                            [load](CVintrelDlg& dlg) { dlg.LeaveFolderLoad(std::move(*load)); });
      return 1;
    }
    // A database's deleted rows are recovered from the same private copy, after the live ones.
    RecoveringHistoryReader reader(rows);
    const int result = LoadHistory(*platform, path, reader, &cancel);
    rows.Flush();
    auto recovery = std::make_shared<SafariRecovery>(reader.Recovery());
    PostTask<CVintrelDlg>(hDlg, [result, recovery](CVintrelDlg& dlg) {
      dlg.m_recovery = std::move(*recovery);
      dlg.LeaveLoad(result);
      dlg.ShowCleared();
      dlg.ShowInventory();
    });
    return 1;
  } catch (const std::bad_alloc&) {
    // A very large history, or a 32-bit process out of address space. What the load held is
    // free again by now.
    failure = std::string(kMsgLoadOutOfMemory) + kMsgOutOfMemoryAdvice;
  } catch (...) {
    TraceCaughtException("the load");
    failure = kMsgLoadFailed;
  }
  PostTask<CVintrelDlg>(hDlg, [failure](CVintrelDlg& dlg) { dlg.FailLoad(failure); });
  return 0;
}

std::string CVintrelDlg::EnterLoad() {
  m_bLoading = 1;
  // The worker waits for this: the rows are gone before the first new ones come, and no click
  // reaches a button that is still on.
  const bool many =
      m_listHistory.Table().RowCount() + m_listVisits.Table().RowCount() > kFreeAwayRows;
  auto released = std::make_shared<std::pair<HistoryTable::Released, HistoryTable::Released>>(
      m_listHistory.DeleteAllItems(), m_listVisits.DeleteAllItems());
  ShowMarkColumns();
  m_inventory.clear();
  m_folderNotes.clear();
  m_bFolderLoaded = false;
  m_recovery = SafariRecovery();
  ShowInventory();
  ShowCleared();
  for (int id : {IDC_BROWSE, IDC_BROWSE_FOLDER, IDC_SHOW_HISTORY, IDC_REMOVE, IDC_REPORT,
                 IDC_SHOW_PASSWORD, IDC_REMOVE_ALL})
    ::EnableWindow(GetDlgItem(id), FALSE);
  m_btnShowHistory.SetWindowText(kLoadingCaption);
  // The window shows the load begun before the reading starts: painted beside the reading and
  // the freeing below, on a machine of few processors, it took several times as long.
  RedrawWindow(nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
  // Many rows of the load before are let go of on a worker: freeing millions of them would keep
  // the dialog from its messages for a tenth of a second and more.
  if (many)
    BeginThread([released = std::move(released)]() mutable {
      released.reset();
      return UINT{0};
    });
  // The loader reads the box anew: the path may have changed since the button was pressed.
  std::string path = m_editHistoryFile.GetWindowTextUtf8();
  m_strLoadedPath = std::string(TrimWhiteSpace(path));
  return path;
}

void CVintrelDlg::AddLoadedRows(HistoryRowBatch&& rows) {
  CEnhancedListCtrl& list = rows.Shape() == kVisitsShape ? m_listVisits : m_listHistory;
  list.AppendRows(std::move(rows));
}

void CVintrelDlg::LeaveLoad(int result) {
  m_bLoading = 0;
  m_bLoadPending = false;
  m_pRunningLoad.reset();
  m_btnShowHistory.SetWindowText(kShowHistoryCaption);
  m_btnBrowse.EnableWindow(TRUE);
  m_btnBrowseFolder.EnableWindow(TRUE);
  m_btnShowHistory.EnableWindow(TRUE);
  m_listHistory.ShowAllRows();
  m_listVisits.ShowAllRows();
  ShowMarkColumns();
  // Recovered rows came last: they are left out unless asked for.
  if (m_listHistory.Table().RecoveredRows() + m_listVisits.Table().RecoveredRows() > 0)
    FiltersChanged();
  // A database hands its visits on newest first; a plist, in the order of its entries.
  if (!m_listVisits.Table().NewestFirst()) m_listVisits.SortBy(VCOL_TIME, FALSE);
  ShowFilterCount();
  if (m_listHistory.Table().RowCount() == 0 && result == 1)
    ShowMessage(kMsgNoWebsiteData, WG_MB_OK | WG_MB_ICONINFORMATION);
  ShowRows();
}

void CVintrelDlg::FailLoad(const std::string& message) {
  m_listHistory.DeleteAllItems();
  m_listVisits.DeleteAllItems();
  LeaveLoad(0);
  ShowMessage(message, WG_MB_OK | WG_MB_ICONERROR);
}

void CVintrelDlg::OnBrowse() {
  CFileDialog dialog(TRUE, nullptr, "History.plist", OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST,
                     kBrowseFilter, this);
  if (dialog.DoModal() == IDOK) m_editHistoryFile.SetWindowTextUtf8(dialog.GetPathName());
}

void CVintrelDlg::OnDropFiles(HDROP hDropInfo) {
  // Only the first file counts; dropping never starts a load.
  const UINT length = ::DragQueryFileW(hDropInfo, 0, nullptr, 0);
  std::wstring wide(length + 1, L'\0');
  if (length > 0 && ::DragQueryFileW(hDropInfo, 0, wide.data(), length + 1) == length) {
    wide.resize(length);
    const std::string path = WideToUtf8(wide);
    if (FileExists(*m_pLoaderPlatform, path)) m_editHistoryFile.SetWindowTextUtf8(path);
  }
  ::DragFinish(hDropInfo);
}
