#include "update/version_check_win.h"

#include <string>
#include <utility>

#include "framework/thread.h"

bool RunVersionCheck(HWND noticeWindow, const VersionListDownloader& download) {
  const std::string notice = VersionCheckNotice(download);
  if (notice.empty()) return false;
  // A window that has closed meanwhile drops the request: the notice goes nowhere.
  return SendRequest<CWnd>(noticeWindow, [&notice](CWnd& window) {
    window.SetWindowText(notice);
    window.ShowWindow(SW_SHOWNORMAL);
  });
}

void StartVersionCheck(HWND noticeWindow, VersionListDownloader download) {
  // Without a thread there is no check this time; the dialog is not affected.
  BeginThread([noticeWindow, download = std::move(download)] {
    RunVersionCheck(noticeWindow, download);
    return 0u;
  });
}
