// What the user can do besides loading: the list's context menu and Launch Website, the
// selection's effect on the hidden Remove button, Report and Remove All.
#include <string>

#include "app/main_dialog.h"
#include "commands/report_viewer.h"
#include "commands/website.h"
#include "core/message.h"
#include "framework/file_dialog.h"
#include "reports/report_types.h"
#include "reports/timeline_report.h"

void CVintrelDlg::OnRclickHistoryList(NMHDR*, LRESULT* result) {
  *result = 0;
  // The list selects the row under the pointer before it reports the right click.
  if (ShownList().GetSelectedRow() < 0 || !m_pListMenu) return;
  POINT at = {};
  ::GetCursorPos(&at);
  // The menu's command comes back to this dialog, which is where it is handled.
  m_pListMenu->TrackPopupMenu(TPM_LEFTALIGN | TPM_TOPALIGN | TPM_RIGHTBUTTON, at.x, at.y, m_hWnd);
}

void CVintrelDlg::OnLaunchWebsite() {
  CEnhancedListCtrl& list = ShownList();
  const int row = list.GetSelectedRow();
  if (row < 0) return;
  // Only web addresses reach the shell; anything else is dropped as silently as a shell
  // that could not open it.
  LaunchWebsite(list.GetItemText(row, m_nView == kVisitsView ? int{VCOL_URL} : int{COL_URL}),
                m_shellOps);
}

void CVintrelDlg::OnItemchangedHistoryList(NMHDR*, LRESULT* result) {
  *result = 0;
  // A load's many notifications change nothing.
  if (m_bLoading) return;
  m_btnRemove.EnableWindow(m_listHistory.GetSelectedRow() >= 0);
}

void CVintrelDlg::OnRemove() {
  // Removing a single site is not offered: the button stays hidden.
}

void CVintrelDlg::OnReport() {
  // No overwrite prompt: an existing report of the same name is replaced.
  CFileDialog dialog(FALSE, nullptr, kReportInitialFileName, OFN_PATHMUSTEXIST, kReportFilter);
  if (dialog.DoModal() != IDOK) return;
  const int type = static_cast<int>(dialog.GetOFN().nFilterIndex);
  // The filter decides the format, and its extension replaces the one typed.
  const std::string path = BuildReportPath(dialog.GetPathName(), type);
  if (path.empty()) return;
  // The rows shown, in their order, in the zone shown. A writer that fails has told the user
  // already.
  const HistoryTable& shown = ShownList().Table();
  int written = 0;
  if (type == REPORT_TIMELINE) written = WriteTimelineReport(path, shown, m_strLoadedPath);
  else if (m_nView == kVisitsView) written = WriteReport(type, path, SitesOfVisits(shown));
  else written = WriteReport(type, path, shown);
  if (!written) return;
  OpenReportViewer(type, path, m_shellOps);
}

void CVintrelDlg::OnRemoveAll() {
  // A folder may be evidence, or a whole home: nothing in it is deleted from here.
  if (IsFolderPath(m_editHistoryFile.GetWindowTextUtf8())) {
    ShowMessage(kMsgRemoveAllNotForFolder, WG_MB_OK | WG_MB_ICONINFORMATION);
    return;
  }
  if (RemoveAllHistory(*m_pRemoveAllPlatform, m_editHistoryFile.GetWindowTextUtf8()) !=
      RemoveAllResult::Removed)
    return;
  // The dialog as it is with nothing loaded; the box keeps the path of the deleted file.
  m_listHistory.DeleteAllItems();
  m_btnRemove.EnableWindow(FALSE);
  ShowRows();
}
