// The version list's download: one plain HTTP GET through WinHTTP in synchronous mode.
#include <windows.h>
#include <winhttp.h>

#include <string>

#include "core/ansi_win.h"
#include "core/handle_win.h"
#include "update/version_check.h"
#include "update/version_scan.h"

std::string DownloadVersionList(const std::string& host, unsigned short port) {
  std::string list;
  // Declared in opening order, so the request closes first, then the connection, then the
  // session.
  const CInternetHandle session(WinHttpOpen(L"Wayglean Verion Checker",
                                            WINHTTP_ACCESS_TYPE_DEFAULT_PROXY,
                                            WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
  if (!session) return list;
  const std::wstring wide_host = AnsiToWide(host);
  const CInternetHandle connection(WinHttpConnect(session.get(), wide_host.c_str(), port, 0));
  if (!connection) return list;
  const CInternetHandle request(
      WinHttpOpenRequest(connection.get(), L"GET", L"/product_versions.xml", nullptr,
                         WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES, WINHTTP_FLAG_REFRESH));
  if (!request) return list;
  if (!WinHttpSendRequest(request.get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA,
                          0, 0, 0) ||
      !WinHttpReceiveResponse(request.get(), nullptr))
    return list;

  // The status is not looked at: whatever body came is the answer.
  for (;;) {
    DWORD available = 0;
    if (!WinHttpQueryDataAvailable(request.get(), &available) || available == 0) break;
    if (list.size() + available > MAX_VERSION_LIST) break;
    const size_t stored = list.size();
    list.resize(stored + available);
    DWORD read = 0;
    if (!WinHttpReadData(request.get(), &list[stored], available, &read)) {
      list.resize(stored);
      break;
    }
    list.resize(stored + read);
  }
  return list;
}
