// The load command: Show History and its worker, and the three ways a path gets into the box
// besides typing (the default path at start-up is set by OnInitDialog).
#include <iterator>
#include <utility>
#include <vector>

#include "app/vintrel_dlg.h"
#include "core/message.h"
#include "core/text.h"
#include "framework/file_dialog.h"
#include "framework/thread.h"

namespace {

// Rows handed to the dialog per request: large enough that a big history costs few
// round trips, small enough that the dialog stays responsive between them.
constexpr size_t kRowsPerRequest = 2000;

// The scanner's rows, collected on the worker and appended to the list on the dialog's
// thread, a batch per request.
class DialogRowBatch : public HistoryRowSink {
 public:
  explicit DialogRowBatch(HWND hDlg) : m_hDlg(hDlg) {}

  void AddHistoryRow(const std::string& url, const std::string& title, const std::string& visits,
                     const std::string& date) override {
    AppendRow(url, title, visits, date);
  }
  void AppendRow(std::string url, std::string title, std::string visits,
                 std::string date) override {
    if (url.empty()) return;
    m_rows.push_back({std::move(url), std::move(title), std::move(visits), std::move(date)});
    if (m_rows.size() >= kRowsPerRequest) Flush();
  }

  void Flush() {
    if (m_rows.empty()) return;
    SendRequest(m_hDlg, [this](CWnd& wnd) {
      if (auto* dlg = dynamic_cast<CVintrelDlg*>(&wnd)) dlg->QueueRows(std::move(m_rows));
    });
    m_rows.clear();
    m_rows.reserve(kRowsPerRequest);
  }

 private:
  HWND m_hDlg;
  std::vector<CVintrelDlg::PendingRow> m_rows;
};

}  // namespace

void CVintrelDlg::QueueRows(std::vector<PendingRow>&& rows) {
  if (m_pendingRows.empty()) {
    m_pendingRows = std::move(rows);
  } else {
    m_pendingRows.insert(m_pendingRows.end(), std::make_move_iterator(rows.begin()),
                         std::make_move_iterator(rows.end()));
  }
  if (!m_bFilingPosted) m_bFilingPosted = ::PostMessageA(m_hWnd, WM_FILE_PENDING_ROWS, 0, 0) != 0;
}

void CVintrelDlg::FilePendingRows() {
  m_bFilingPosted = false;
  if (m_pendingRows.empty()) return;
  CEnhancedListCtrl& list = m_listHistory;
  list.BeginAppend();
  for (PendingRow& row : m_pendingRows)
    list.Table().AppendRow(std::move(row[0]), std::move(row[1]), std::move(row[2]),
                           std::move(row[3]));
  list.EndAppend();
  m_pendingRows.clear();
}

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
  // Every touch of the dialog is a request to its thread; once the window is gone they are
  // dropped, and the worker finishes without it.
  std::string path;
  bool dialogOpen = false;
  SendRequest(hDlg, [&](CWnd& wnd) {
    auto* dlg = dynamic_cast<CVintrelDlg*>(&wnd);
    if (!dlg) return;
    dialogOpen = true;
    dlg->m_listHistory.DeleteAllItems();
    dlg->m_pendingRows.clear();
    for (int id : {IDC_BROWSE, IDC_SHOW_HISTORY, IDC_REMOVE, IDC_REPORT, IDC_SHOW_PASSWORD,
                   IDC_REMOVE_ALL})
      ::EnableWindow(dlg->GetDlgItem(id), FALSE);
    dlg->m_btnShowHistory.SetWindowText(kLoadingCaption);
    dlg->m_bLoading = 1;
    // The loader reads the box anew: the path may have changed since the button was pressed.
    path = dlg->m_editHistoryFile.GetWindowText();
  });
  if (!dialogOpen) return 1;

  DialogRowBatch batch(hDlg);
  const int result = LoadHistory(*platform, path, batch);
  batch.Flush();

  SendRequest(hDlg, [result](CWnd& wnd) {
    auto* found = dynamic_cast<CVintrelDlg*>(&wnd);
    if (!found) return;
    CVintrelDlg& dlg = *found;
    dlg.m_bLoading = 0;
    dlg.m_bLoadPending = false;
    dlg.m_btnShowHistory.SetWindowText(kShowHistoryCaption);
    dlg.m_btnBrowse.EnableWindow(TRUE);
    dlg.m_btnShowHistory.EnableWindow(TRUE);

    dlg.FilePendingRows();
    dlg.m_listHistory.ShowAllRows();
    const int rows = dlg.m_listHistory.GetItemCount();
    if (rows > 0) {
      dlg.m_linkDownload.ShowWindow(SW_HIDE);
      dlg.m_btnReport.ShowWindow(SW_SHOW);
      dlg.m_btnReport.EnableWindow(TRUE);
      dlg.m_btnRemoveAll.EnableWindow(TRUE);
      dlg.m_listHistory.SetColumnWidth(
          COL_TITLE, rows > kRowsWithoutScrolling ? kTitleWidthScrolling : kTitleWidthFitting);
    } else {
      if (result == 1) ShowMessage(kMsgNoWebsiteData, WG_MB_OK | WG_MB_ICONINFORMATION);
      dlg.m_linkDownload.ShowWindow(SW_SHOW);
      dlg.m_btnReport.ShowWindow(SW_HIDE);
      dlg.m_listHistory.SetColumnWidth(COL_TITLE, kTitleWidthFitting);
    }
  });
  return 1;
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
