// The version check: download the maker's version list, scan it, and tell the caller the
// update link's new text when the server names a version other than ours.
#pragma once

#include <functional>
#include <string>

// Gives the stored bytes of the server's answer (at most MAX_VERSION_LIST), empty when none came.
using VersionListDownloader = std::function<std::string()>;

// 1 with the server's version in `version` when it differs from ours; 0 otherwise, `version`
// untouched. Every failure (no answer, no entry) is silent.
int CheckForNewVersion(const VersionListDownloader& download, std::string& version);

// The update link's notice, or the empty text when there is nothing to announce.
std::string VersionCheckNotice(const VersionListDownloader& download);

// Windows: the version list from http://host:port/product_versions.xml, through WinHTTP in
// synchronous mode. Every failure gives what arrived so far, often nothing; nothing is reported.
std::string DownloadVersionList(const std::string& host, unsigned short port);
