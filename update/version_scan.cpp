/*
 * Finds the version by plain text searches, each starting where the last one matched, and builds
 * the notice from it.
 */
#include "update/version_scan.h"

#include "core/text.h"

bool ScanVersionList(std::string_view list, std::string& version, std::string_view own_version) {
  list = list.substr(0, list.find('\0'));
  const size_t product = list.find(kVersionListProduct);
  if (product == std::string_view::npos) return false;
  const std::string_view open_tag = kVersionOpenTag;
  const size_t tag = list.find(open_tag, product);
  if (tag == std::string_view::npos) return false;
  // Twelve bytes less the four of "</ve" leave eight: "12.34.56" fits, while "1.10.1000" leaves
  // room for only "</v" and is refused.
  const std::string_view window = list.substr(tag + open_tag.size(), kVersionWindow);
  const size_t close = window.find(kVersionCloseTag);
  if (close == std::string_view::npos) return false;
  const std::string_view found = window.substr(0, close);
  if (CompareNoCase(found, own_version) == 0) return false;
  // Written only after every check has passed, so a false result leaves it untouched.
  version.assign(found);
  return true;
}

std::string UpdateNoticeText(const std::string& version) {
  const std::string format = kUpdateNoticeFormat;
  const size_t at = format.find("%s");
  return format.substr(0, at) + version + format.substr(at + 2);
}
