// The version list's download: one plain HTTP GET through WinHTTP in synchronous mode.
#include <windows.h>
#include <winhttp.h>

#include <string>

#include "core/handle_win.h"
#include "update/version_check.h"
#include "update/version_scan.h"

namespace {

std::wstring Widen(const std::string& text) {
  if (text.empty()) return std::wstring();
  const int n = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()),
                                    nullptr, 0);
  std::wstring wide(static_cast<size_t>(n), L'\0');
  if (n > 0)
    MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), &wide[0], n);
  return wide;
}

}  // namespace

std::string DownloadVersionList(const std::string& host, unsigned short port) {
  std::string list;
  // Declared in opening order, so the request closes first, then the connection, then the
  // session.
  const CInternetHandle session(WinHttpOpen(L"Wayglean Verion Checker",
                                            WINHTTP_ACCESS_TYPE_DEFAULT_PROXY,
                                            WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
  if (!session) return list;
  const std::wstring wide_host = Widen(host);
  const CInternetHandle connection(WinHttpConnect(session.get(), wide_host.c_str(), port, 0));
  if (!connection) return list;
  const CInternetHandle request(WinHttpOpenRequest(connection.get(), L"GET",
                                                   L"/product_versions.xml", nullptr,
                                                   WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                                   WINHTTP_FLAG_REFRESH));
  if (!request) return list;
  if (!WinHttpSendRequest(request.get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0,
                          WINHTTP_NO_REQUEST_DATA, 0, 0, 0) ||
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
