/*
 * Finds the running browser by its image name, ends its processes on request, and gives
 * RemoveAllHistory its Windows platform. IsSafariRunning and CloseSafari each take a fresh process
 * list and test the ids they can open in the same way. CloseSafari's result says only whether the
 * list was read, so the caller must ask IsSafariRunning again to learn whether the processes have
 * gone.
 */
#include <windows.h>
#include <psapi.h>

#include <string>
#include <vector>

#include "core/handle_win.h"
#include "core/path_win.h"
#include "core/text.h"
#include "removal/remove_all.h"
#include "removal/safari_process.h"

namespace {

// At most this many processes are looked at: one listing, no second pass.
constexpr DWORD kMaxProcesses = 1000;

bool ListProcesses(std::vector<DWORD>& ids) {
  ids.assign(kMaxProcesses, 0);
  DWORD bytes = 0;
  if (!EnumProcesses(ids.data(), static_cast<DWORD>(ids.size() * sizeof(DWORD)), &bytes))
    return false;
  // EnumProcesses reports how many bytes it filled, so the list shrinks to the ids returned: 480
  // bytes of 4-byte ids leave 120.
  ids.resize(bytes / sizeof(DWORD));
  return true;
}

bool IsSafari(HANDLE process, char (&name)[1024]) {
  return GetModuleBaseNameA(process, nullptr, name, sizeof name) != 0 &&
         CompareNoCase(name, kSafariImageName) == 0;
}

class WinRemoveAllPlatform : public RemoveAllPlatform {
 public:
  // The :: picks the free function; without it the method would call itself without end.
  int IsSafariRunning() override { return ::IsSafariRunning(); }
  int CloseSafari() override { return ::CloseSafari(); }
  bool DeleteHistoryFile(const std::string& path) override {
    return DeleteFileW(WidePath(path).c_str()) != FALSE;
  }
  bool FileExists(const std::string& path) override {
    return GetFileAttributesW(WidePath(path).c_str()) != INVALID_FILE_ATTRIBUTES;
  }
  std::string ApplicationName() override {
    std::string name = WideCallText(
        [](wchar_t* buffer, DWORD size) { return GetModuleFileNameW(nullptr, buffer, size); });
    if (name.empty()) return "Wayglean";
    // With no separator find_last_of gives npos, and npos + 1 wraps to 0, so nothing is erased.
    name.erase(0, name.find_last_of("\\/") + 1);
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0) name.erase(dot);
    return name;
  }
};

}  // namespace

int IsSafariRunning() {
  std::vector<DWORD> ids;
  if (!ListProcesses(ids)) return 0;
  char name[1024] = {};
  for (DWORD id : ids) {
    const CHandle process(OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, id));
    if (process && IsSafari(process.get(), name)) return 1;
  }
  return 0;
}

int CloseSafari() {
  std::vector<DWORD> ids;
  if (!ListProcesses(ids)) return 0;
  char name[1024] = {};
  for (DWORD id : ids) {
    const CHandle process(
        OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ | PROCESS_TERMINATE, FALSE, id));
    if (process && IsSafari(process.get(), name)) TerminateProcess(process.get(), 0);
  }
  // TerminateProcess can return before the process has ended; the wait gives it time to go before
  // the caller looks again.
  Sleep(300);
  return 1;
}

RemoveAllPlatform& SystemRemoveAllPlatform() {
  static WinRemoveAllPlatform platform;
  return platform;
}
