#include "update/version_check_win.h"

#include <memory>

#include "core/handle_win.h"
#include "update/version_check.h"

namespace {

struct VersionCheckJob {
  HWND window;
  UINT message;
  std::string host;
  unsigned short port;
};

DWORD WINAPI VersionCheckThread(LPVOID parameter) {
  std::unique_ptr<VersionCheckJob> job(static_cast<VersionCheckJob*>(parameter));
  RunVersionCheck(job->window, job->message, job->host, job->port);
  return 0;
}

}  // namespace

bool RunVersionCheck(HWND notify_window, UINT message, const std::string& host,
                     unsigned short port) {
  const std::string notice =
      VersionCheckNotice([&] { return DownloadVersionList(host, port); });
  if (notice.empty()) return false;
  // A window that has closed meanwhile is no longer a window: the request goes nowhere.
  if (!IsWindow(notify_window)) return false;
  SendMessageA(notify_window, message, 0, reinterpret_cast<LPARAM>(notice.c_str()));
  return true;
}

void StartVersionCheck(HWND notify_window, UINT message, const std::string& host,
                       unsigned short port) {
  auto job = std::make_unique<VersionCheckJob>(VersionCheckJob{notify_window, message, host, port});
  const CHandle thread(CreateThread(nullptr, 0, VersionCheckThread, job.get(), 0, nullptr));
  if (!thread) return;  // no check this time; the dialog is not affected
  job.release();
}
