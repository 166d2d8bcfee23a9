/*
 * Joins download, scan and notice text; a failure at either of the first two ends as an empty
 * notice.
 */
#include "update/version_check.h"

#include "update/version_scan.h"

int CheckForNewVersion(const VersionListDownloader& download, std::string& version) {
  // Calling an empty std::function would throw, so it is tested first.
  const std::string list = download ? download() : std::string();
  if (list.empty()) return 0;
  return ScanVersionList(list, version) ? 1 : 0;
}

std::string VersionCheckNotice(const VersionListDownloader& download) {
  std::string version;
  return CheckForNewVersion(download, version) ? UpdateNoticeText(version) : std::string();
}
