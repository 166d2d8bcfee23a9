// The load command: Show History and its worker, and the three ways a path gets into the box
// besides typing (the default path at start-up is set by OnInitDialog).
#include <functional>
#include <string>
#include <utility>

#include "app/main_dialog.h"
#include "core/message.h"
#include "core/text.h"
#include "framework/file_dialog.h"
#include "framework/thread.h"

namespace {

// Rows handed to the dialog per task: large enough that a big history costs few round trips,
// small enough that the dialog stays responsive while it files them. A batch's text buffer is
// made once at its full size and never grows: the table keeps every buffer, and buffers that
// grew and shrank would leave the heap strewn with holes that later ones are searched past.
constexpr size_t kRowsPerTask = 8000;
constexpr size_t kBytesPerTask = size_t(1) << 20;

// The scanner's rows, gathered on the worker and handed on a batch at a time.
class BatchedRows : public HistoryRowSink {
 public:
  explicit BatchedRows(std::function<void(HistoryRowBatch&&)> handOn)
      : m_handOn(std::move(handOn)) {}

  void AddHistoryRow(const std::string& url, const std::string& title, const std::string& visits,
                     const std::string& date) override {
    const size_t bytes = url.size() + title.size() + visits.size() + date.size();
    if (m_rows.TextBytes() + bytes > kBytesPerTask) Flush();
    if (m_rows.empty()) m_rows.Reserve(kRowsPerTask, kBytesPerTask);
    m_rows.AddHistoryRow(url, title, visits, date);
    if (m_rows.size() >= kRowsPerTask) Flush();
  }

  void Flush() {
    if (!m_rows.empty()) m_handOn(std::exchange(m_rows, HistoryRowBatch()));
  }

 private:
  std::function<void(HistoryRowBatch&&)> m_handOn;
  HistoryRowBatch m_rows;
};

}  // namespace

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
  BatchedRows rows([hDlg](HistoryRowBatch&& batch) {
    PostTask<CVintrelDlg>(hDlg, [batch = std::move(batch)](CVintrelDlg& dlg) mutable {
      dlg.AddLoadedRows(std::move(batch));
    });
  });
  const int result = LoadHistory(*platform, path, rows);
  rows.Flush();
  PostTask<CVintrelDlg>(hDlg, [result](CVintrelDlg& dlg) { dlg.LeaveLoad(result); });
  return 1;
}

std::string CVintrelDlg::EnterLoad() {
  m_listHistory.DeleteAllItems();
  for (int id : {IDC_BROWSE, IDC_SHOW_HISTORY, IDC_REMOVE, IDC_REPORT, IDC_SHOW_PASSWORD,
                 IDC_REMOVE_ALL})
    ::EnableWindow(GetDlgItem(id), FALSE);
  m_btnShowHistory.SetWindowText(kLoadingCaption);
  m_bLoading = 1;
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
