#include "removal/remove_all.h"

#include "core/message.h"
#include "core/text.h"
#include "history/history_db.h"
#include "history/loader.h"

RemoveAllResult RemoveAllHistory(RemoveAllPlatform& platform, const std::string& path_text) {
  if (ShowMessage(kMsgRemoveAllConfirm, WG_MB_YESNO | WG_MB_ICONWARNING) != WG_IDYES)
    return RemoveAllResult::Declined;

  // The file must not be in use by the browser while it is deleted.
  if (platform.IsSafariRunning()) {
    if (ShowMessage(kMsgCloseSafariConfirm, WG_MB_YESNO | WG_MB_ICONWARNING) != WG_IDYES)
      return RemoveAllResult::Declined;
    platform.CloseSafari();
    if (platform.IsSafariRunning()) {
      ShowMessage(kMsgSafariNotClosed, WG_MB_OK | WG_MB_ICONERROR);
      return RemoveAllResult::SafariNotClosed;
    }
  }

  const std::string path(TrimWhiteSpace(path_text));
  const bool database = IsSqliteFile(path);
  bool removed = platform.DeleteHistoryFile(path);
  // The companions go only after the database itself: its write-ahead log may hold rows that
  // the database file does not, and without the database they are of no use to anyone.
  if (removed && database) {
    for (const char* suffix : kDatabaseCompanions) {
      const std::string companion = path + suffix;
      if (platform.FileExists(companion) && !platform.DeleteHistoryFile(companion)) removed = false;
    }
  }
  if (removed) return RemoveAllResult::Removed;
  ShowMessage(kMsgRemoveAllFailed, WG_MB_OK, platform.ApplicationName());
  return RemoveAllResult::DeleteFailed;
}
