// Times a whole load in the main dialog against a peer process on the same file.
//
//   bench_load.exe HISTORY_FILE ENTRIES [RUNS]
//
// The peer of a History.plist is the converter alone: plutil.exe beside this program, run with
// the loader's own command line. The peer of a History.db is the exporter: wayglean-export.exe
// beside this program writing a CSV report to NUL. Either runs as a process of its own; wall
// time (its memory is measured from outside, bench_load.sh and bench_db.sh).
// Load: the real main dialog with the system's loader platform; from Show History until the
// list view holds ENTRIES rows, has painted them and the button reads "Show History" again;
// this process's peak working set; and the longest the dialog's thread was busy in one go
// (how long input would have waited at worst). Sort: after each load, a click on the title's,
// the visit count's and the date's header, each from the click until the rows stand in their
// new order, and the longest busy stretch of the dialog's thread over all of them. The window's
// first paint is done before the first round. WG_BENCH_TRACE=1 tells the messages of each
// step's longest stretch.
//
// Prints one line of key=value pairs with the medians of RUNS rounds (default 3), peer and load
// taking turns; the ratio is the median of the rounds' ratios.
#include <windows.h>
#include <commctrl.h>
#include <psapi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/main_dialog.h"
#include "bench_win.h"
#include "core/handle_win.h"
#include "core/message.h"
#include "history/history_db.h"
#include "history/loader.h"

namespace {

// Not the loader's own temp file, which the load uses at the same time.
std::string ConverterOutput() {
  char base[MAX_PATH] = {};
  ::GetTempPathA(MAX_PATH, base);
  return std::string(base) + "wg-bench-converter.xml";
}

// The peer's command line for this kind of history file.
std::string PeerCommandLine(const std::string& history) {
  if (IsSqliteFile(history))
    return "\"" + ProgramFolder() + "wayglean-export.exe\" --format csv -o NUL \"" + history + "\"";
  return BuildConvertCommandLine(ProgramFolder() + "plutil.exe", ConverterOutput(), history);
}

double RunPeer(const std::string& history) {
  const double seconds = RunTimed(PeerCommandLine(history));
  ::DeleteFileA(ConverterOutput().c_str());
  return seconds;
}

struct LoadRun {
  double seconds;
  double longestBusyMs;
};

// Handles the dialog's messages until `done` holds; gives the longest time the thread was away
// from its messages in one go, in milliseconds.
template <typename Done>
double PumpUntil(double start, Done done) {
  double longest = 0;
  double last = Now();
  StretchTrace trace;
  for (;;) {
    MSG msg;
    while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      ::TranslateMessage(&msg);
      const double dispatched = Now();
      ::DispatchMessageA(&msg);
      trace.Note(msg, Now() - dispatched);
    }
    const double now = Now();
    trace.End(now - last > longest);
    longest = std::max(longest, now - last);
    if (done()) break;
    if (now - start > 600) {
      std::fprintf(stderr, "bench: the dialog did not finish\n");
      std::exit(1);
    }
    // Asleep until a message comes, as in a message loop: everything `done` looks at changes
    // in a message handled here. Sent requests are handled while waiting. Waking to poll
    // instead, every few milliseconds, slows the processes being timed: under Wine each wait
    // is a round trip to the server that they share, and a wake-up is costly in a virtual
    // machine.
    ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 1000, QS_ALLINPUT);
    last = Now();
  }
  trace.Tell(longest);
  return longest * 1000.0;
}

LoadRun RunLoad(CVintrelDlg& dlg, const std::string& history, int entries) {
  ::SetWindowTextA(dlg.GetDlgItem(IDC_HISTORY_FILE), history.c_str());
  HWND list = dlg.GetDlgItem(IDC_HISTORY_LIST);
  HWND button = dlg.GetDlgItem(IDC_SHOW_HISTORY);
  // The load empties the list and shows "Loading..." once its worker has begun: until then the
  // rows of the round before still stand, and must not count as this round's.
  bool begun = false;
  auto done = [&] {
    char caption[32] = {};
    ::GetWindowTextA(button, caption, sizeof caption);
    const LRESULT rows = ::SendMessageA(list, LVM_GETITEMCOUNT, 0, 0);
    if (rows == 0 || std::string(caption) != "Show History") begun = true;
    return begun && rows == entries && std::string(caption) == "Show History" &&
           ::IsWindowEnabled(button);
  };
  const double start = Now();
  ::SendMessageA(dlg.m_hWnd, WM_COMMAND, MAKEWPARAM(IDC_SHOW_HISTORY, BN_CLICKED),
                 reinterpret_cast<LPARAM>(button));
  const double longest = PumpUntil(start, done);
  ::UpdateWindow(list);  // the last rows on the screen
  return {Now() - start, longest};
}

// A click on a column's header, from the click until the rows stand in their new order on the
// screen.
LoadRun RunSort(CVintrelDlg& dlg, int column) {
  HWND list = dlg.GetDlgItem(IDC_HISTORY_LIST);
  auto* control = dynamic_cast<CEnhancedListCtrl*>(CWnd::FromHandlePermanent(list));
  if (!control) {
    std::fprintf(stderr, "bench: no history list\n");
    std::exit(1);
  }
  NMLISTVIEW click = {};
  click.hdr.hwndFrom = list;
  click.hdr.idFrom = IDC_HISTORY_LIST;
  click.hdr.code = LVN_COLUMNCLICK;
  click.iItem = -1;
  click.iSubItem = column;
  const double start = Now();
  ::SendMessageA(dlg.m_hWnd, WM_NOTIFY, IDC_HISTORY_LIST, reinterpret_cast<LPARAM>(&click));
  const double longest = PumpUntil(start, [control] { return !control->IsSorting(); });
  ::UpdateWindow(list);
  return {Now() - start, longest};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: bench_load HISTORY_FILE ENTRIES [RUNS]\n");
    return 2;
  }
  const std::string history = argv[1];
  const int entries = std::atoi(argv[2]);
  const int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 3;

  INITCOMMONCONTROLSEX controls = {sizeof controls,
                                   ICC_WIN95_CLASSES | ICC_DATE_CLASSES | ICC_STANDARD_CLASSES};
  ::InitCommonControlsEx(&controls);
  CVintrelDlg dlg;
  dlg.SetVersionListDownloader(nullptr);  // no version check: the benchmark measures loads
  if (!dlg.Create()) return 1;
  SetMessageHandler([](const std::string& text, const std::string&, unsigned) {
    std::fprintf(stderr, "bench: message: %s\n", text.c_str());
    return WG_IDOK;
  });

  // The window's first paint is the start-up's, not the first load's.
  const double shown = Now();
  PumpUntil(shown, [] { return true; });

  std::vector<double> peerSeconds, loadSeconds, busy, ratio;
  struct SortColumn {
    const char* name;
    int column;
    std::vector<double> seconds;
  };
  SortColumn sorts[] = {
      {"title", COL_TITLE, {}}, {"visits", COL_VISITS, {}}, {"date", COL_DATE, {}}};
  std::vector<double> sortBusy;
  RunPeer(history);  // warm-up: file cache and the peer's image
  for (int round = 0; round < runs; ++round) {
    const double peer = RunPeer(history);
    const LoadRun load = RunLoad(dlg, history, entries);
    peerSeconds.push_back(peer);
    loadSeconds.push_back(load.seconds);
    busy.push_back(load.longestBusyMs);
    ratio.push_back(load.seconds / peer);
    for (SortColumn& sort : sorts) {
      const LoadRun run = RunSort(dlg, sort.column);
      sort.seconds.push_back(run.seconds);
      sortBusy.push_back(run.longestBusyMs);
    }
  }
  PROCESS_MEMORY_COUNTERS memory = {};
  memory.cb = sizeof memory;
  ::GetProcessMemoryInfo(::GetCurrentProcess(), &memory, sizeof memory);
  std::printf(
      "entries=%d peer_s=%.3f load_s=%.3f ratio=%.2f program_peak_mib=%.1f "
      "longest_busy_ms=%.0f",
      entries, Median(peerSeconds), Median(loadSeconds), Median(ratio),
      MiB(memory.PeakWorkingSetSize), Median(busy));
  for (const SortColumn& sort : sorts)
    std::printf(" sort_%s_s=%.3f", sort.name, Median(sort.seconds));
  std::printf(" sort_longest_busy_ms=%.0f\n", *std::max_element(sortBusy.begin(), sortBusy.end()));
  dlg.DestroyWindow();
  return 0;
}
