// The version check's reading of the maker's version list: the list is scanned as text, not
// parsed, so that whatever else the maker's server puts into it cannot disturb the check.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "wayglean_settings.h"

// The most bytes of the server's answer that are kept and scanned.
inline constexpr size_t MAX_VERSION_LIST = 200000;

// The entry looked for, and the version tag after it (only "</ve" of its closing tag is needed).
inline constexpr const char* kVersionListProduct = "Wayglean";
inline constexpr const char* kVersionOpenTag = "<version>";
inline constexpr const char* kVersionCloseTag = "</ve";
// Bytes after the opening tag that must hold the closing tag, so a version has at most 8 bytes.
inline constexpr size_t kVersionWindow = 12;

inline constexpr const char* kUpdateNoticeFormat = "New Version %s is Available, Download Now";

// Finds this product's version in the list. True, with the version text (0 to 8 bytes, taken
// unchanged) in `version`, when it differs from `own_version` ignoring letter case; otherwise
// false with `version` untouched. The list is text: it ends at its first zero byte.
bool ScanVersionList(std::string_view list, std::string& version,
                     std::string_view own_version = PRODUCT_VERSION);

// The update link's text announcing `version`.
std::string UpdateNoticeText(const std::string& version);
