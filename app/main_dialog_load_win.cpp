// The load command: Show History and its worker, and the three ways a path gets into the box
// besides typing (the default path at start-up is set by OnInitDialog).
#include <functional>
#include <new>
#include <string>
#include <utility>

#include "app/main_dialog.h"
#include "core/message.h"
#include "core/text.h"
#include "framework/file_dialog.h"
#include "framework/thread.h"
#include "framework/trace.h"

void CVintrelDlg::OnShowHistory() {
  if (m_bLoadPending) return;
  const std::string text = m_editHistoryFile.GetWindowText();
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
  m_bLoadPending = BeginThread([hDlg, platform] { return LoadHistoryThread(hDlg, platform); });
}

UINT CVintrelDlg::LoadHistoryThread(HWND hDlg, LoaderPlatform* platform) {
  // Every touch of the dialog goes to its thread; once the window is gone it is dropped, and
  // the worker finishes without it.
  std::string path;
  if (!SendRequest<CVintrelDlg>(hDlg, [&path](CVintrelDlg& dlg) { path = dlg.EnterLoad(); }))
    return 1;

  // The rows and the end of the load are tasks, run in the order they are posted: the worker
  // scans on while the dialog files what it has been given.
  std::string failure;
  try {
    HistoryRowBatcher rows([hDlg](HistoryRowBatch&& batch) {
      PostTask<CVintrelDlg>(hDlg, [batch = std::move(batch)](CVintrelDlg& dlg) mutable {
        dlg.AddLoadedRows(std::move(batch));
      });
    });
    const int result = LoadHistory(*platform, path, rows);
    rows.Flush();
    PostTask<CVintrelDlg>(hDlg, [result](CVintrelDlg& dlg) { dlg.LeaveLoad(result); });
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
  // Giving back the memory of a million rows takes tens of milliseconds: the worker starts the
  // converter meanwhile rather than waiting for it. Tasks run in the order they were posted and
  // before input, so the rows are gone before the first new ones come, and no click reaches a
  // button that is still on.
  PostTask(m_hWnd, [this] {
    m_listHistory.DeleteAllItems();
    for (int id : {IDC_BROWSE, IDC_SHOW_HISTORY, IDC_REMOVE, IDC_REPORT, IDC_SHOW_PASSWORD,
                   IDC_REMOVE_ALL})
      ::EnableWindow(GetDlgItem(id), FALSE);
    m_btnShowHistory.SetWindowText(kLoadingCaption);
  });
  // The loader reads the box anew: the path may have changed since the button was pressed.
  return m_editHistoryFile.GetWindowText();
}

void CVintrelDlg::AddLoadedRows(HistoryRowBatch&& rows) {
  m_listHistory.BeginAppend();
  m_listHistory.Table().AppendRows(std::move(rows));
  m_listHistory.EndAppend();
}

void CVintrelDlg::LeaveLoad(int result) {
  m_bLoading = 0;
  m_bLoadPending = false;
  m_btnShowHistory.SetWindowText(kShowHistoryCaption);
  m_btnBrowse.EnableWindow(TRUE);
  m_btnShowHistory.EnableWindow(TRUE);
  m_listHistory.ShowAllRows();
  if (m_listHistory.GetItemCount() == 0 && result == 1)
    ShowMessage(kMsgNoWebsiteData, WG_MB_OK | WG_MB_ICONINFORMATION);
  ShowRows();
}

void CVintrelDlg::FailLoad(const std::string& message) {
  m_listHistory.DeleteAllItems();
  LeaveLoad(0);
  ShowMessage(message, WG_MB_OK | WG_MB_ICONERROR);
}

void CVintrelDlg::OnBrowse() {
  CFileDialog dialog(TRUE, nullptr, "History.plist", OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST,
                     kBrowseFilter, this);
  if (dialog.DoModal() == IDOK) m_editHistoryFile.SetWindowText(dialog.GetPathName());
}

void CVintrelDlg::OnDropFiles(HDROP hDropInfo) {
  // Only the first file counts; dropping never starts a load.
  char path[520] = {};
  const UINT length = ::DragQueryFileA(hDropInfo, 0, path, sizeof path);
  if (length > 0 && FileExists(*m_pLoaderPlatform, path)) m_editHistoryFile.SetWindowText(path);
  ::DragFinish(hDropInfo);
}
