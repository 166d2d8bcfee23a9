// Times the Visits view of the main dialog on a large History.db against the sqlite3 command's
// work for the same rows.
//
//   bench_visits.exe HISTORY_DB ITEMS VISITS [RUNS] [NEEDLE...]
//
// The peer: sqlite_query.exe beside this program (the sqlite3 command's list mode, built for
// Windows from the program's own SQLite) running the join the Visits view shows (every visit
// with its site and the URLs of the visits it was redirected from and to), newest first, rows
// to NUL; a process of its own, wall time.
// Each round, peer and window taking turns, in the real main dialog with the system's loader
// platform:
//   load    Show History until both lists hold every row (ITEMS sites, VISITS visits), the rows
//           are painted and the button reads "Show History" again; the working set then;
//   view    the view box switched to Visits, until the list is painted;
//   search  each NEEDLE (UTF-8) set in the search box at once, as a paste does, until the count
//           beside it shows the result and the rows are painted; then the box emptied, until
//           every row is shown again. The time includes the pause the dialog waits for more
//           keys; the time from the end of that pause is given too;
//   range   the date range 2021-01-01 to 2021-12-31 ticked (both pickers, one notification),
//           until the count shows the result; then both unticked, until every row is back;
//   sort    a click on the URL's, the title's and the time's header, each until the rows stand
//           in their new order on the screen.
// For each step, the longest stretch in which the dialog's thread was away from its messages,
// and the longest single message within the step. Input waits behind a whole stretch only
// when the stretch is one message, or messages that come before input (posted work); behind a
// run of paints and timers it waits for one of them at most. Between rounds the view goes
// back to Websites, painted before the next load begins, as the window's first paint is.
// WG_BENCH_TRACE=1 tells the messages of each step's longest stretch.
//
// Prints key=value pairs, one a line: medians of RUNS rounds (default 3); a ratio is the median
// of the rounds' ratios; a busy stretch is the longest over all rounds.
#include <windows.h>
#include <commctrl.h>
#include <psapi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/main_dialog.h"
#include "bench_win.h"
#include "core/handle_win.h"
#include "core/message.h"
#include "core/path_win.h"

namespace {

// The join as the sqlite3 command would run it, newest first as the view shows the visits.
constexpr const char kPeerQuery[] =
    "SELECT v.id, v.visit_time, i.url, v.title, i.visit_count, v.load_successful, "
    "v.http_non_get, v.synthesized, v.origin, si.url, di.url "
    "FROM history_visits v JOIN history_items i ON i.id = v.history_item "
    "LEFT JOIN history_visits sv ON sv.id = v.redirect_source "
    "LEFT JOIN history_items si ON si.id = sv.history_item "
    "LEFT JOIN history_visits dv ON dv.id = v.redirect_destination "
    "LEFT JOIN history_items di ON di.id = dv.history_item "
    "ORDER BY v.visit_time DESC, v.id DESC";

constexpr UINT_PTR kSearchTimer = 0x5749;  // the dialog's pause after the last key

double RunPeer(const std::string& history) {
  return RunTimed("\"" + ProgramFolder() + "sqlite_query.exe\" \"" + history + "\" \"" +
                  kPeerQuery + "\" NUL");
}

struct Step {
  double seconds = 0;
  double longestBusyMs = 0;
  // The longest single message. The system hands a thread its input before paints and timers,
  // so a key or a click waits at most this long behind a stretch of those.
  double longestMessageMs = 0;
  double afterPause = -1;  // from the end of the search's pause, when there was one
};

// Handles the dialog's messages until `done` holds; notes the longest time the thread was away
// from its messages in one go, and when the dialog's search timer first fired.
// How long a step may take (the file's size sets it), and what it waits for, told when it does
// not come.
double g_limitSeconds = 600;
std::function<std::string()> g_waitingFor = [] { return std::string(); };

template <typename Done>
Step PumpUntil(HWND dialog, double start, double sent, Done done) {
  Step step;
  // The message the step sent the dialog itself, from `start` to `sent`, is one message too.
  double longest = 0, longestMessage = sent - start, paused = -1;
  double last = start;  // what the step sent the dialog before is its work too
  StretchTrace trace;
  for (;;) {
    MSG msg;
    while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (paused < 0 && msg.message == WM_TIMER && msg.hwnd == dialog && msg.wParam == kSearchTimer)
        paused = Now();
      ::TranslateMessage(&msg);
      const double dispatched = Now();
      ::DispatchMessageA(&msg);
      const double took = Now() - dispatched;
      longestMessage = std::max(longestMessage, took);
      trace.Note(msg, took);
    }
    const double now = Now();
    trace.End(now - last > longest);
    longest = std::max(longest, now - last);
    if (done()) break;
    if (now - start > g_limitSeconds) {
      std::fprintf(stderr, "bench: the dialog did not finish: %s\n", g_waitingFor().c_str());
      std::exit(1);
    }
    // Asleep until a message comes, as a message loop is (bench/load_bench_win.cpp says why).
    ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 1000, QS_ALLINPUT);
    last = Now();
  }
  const double end = Now();
  trace.Tell(longest);
  step.seconds = end - start;
  step.longestBusyMs = longest * 1000.0;
  step.longestMessageMs = longestMessage * 1000.0;
  if (paused >= 0) step.afterPause = end - paused;
  return step;
}

CEnhancedListCtrl& ListControl(CVintrelDlg& dlg, int id) {
  auto* control = dynamic_cast<CEnhancedListCtrl*>(CWnd::FromHandlePermanent(dlg.GetDlgItem(id)));
  if (!control) {
    std::fprintf(stderr, "bench: no list %d\n", id);
    std::exit(1);
  }
  return *control;
}

std::string CountText(CVintrelDlg& dlg) {
  char text[64] = {};
  ::GetWindowTextA(dlg.GetDlgItem(IDC_SEARCH_COUNT), text, sizeof text);
  return text;
}

void ChooseView(CVintrelDlg& dlg, int view) {
  HWND box = dlg.GetDlgItem(IDC_VIEW);
  ::SendMessageA(box, CB_SETCURSEL, view, 0);
  ::SendMessageA(dlg.m_hWnd, WM_COMMAND, MAKEWPARAM(IDC_VIEW, CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(box));
}

Step RunLoad(CVintrelDlg& dlg, const std::string& history, int items, int visits) {
  ::SetWindowTextA(dlg.GetDlgItem(IDC_HISTORY_FILE), history.c_str());
  HWND list = dlg.GetDlgItem(IDC_HISTORY_LIST);
  HWND button = dlg.GetDlgItem(IDC_SHOW_HISTORY);
  CEnhancedListCtrl& visitList = ListControl(dlg, IDC_VISITS_LIST);
  // The rows of the round before stand until the load's worker has begun.
  bool begun = false;
  auto done = [&] {
    char caption[32] = {};
    ::GetWindowTextA(button, caption, sizeof caption);
    const LRESULT rows = ::SendMessageA(list, LVM_GETITEMCOUNT, 0, 0);
    if (rows == 0 || std::string(caption) != "Show History") begun = true;
    return begun && rows == items && visitList.Table().RowCount() == visits &&
           std::string(caption) == "Show History" && ::IsWindowEnabled(button);
  };
  g_waitingFor = [&] {
    char caption[32] = {};
    ::GetWindowTextA(button, caption, sizeof caption);
    SYSTEMTIME day = {};
    const HistoryTable& sites = ListControl(dlg, IDC_HISTORY_LIST).Table();
    return "load: begun " + std::to_string(begun) + ", sites " +
           std::to_string(::SendMessageA(list, LVM_GETITEMCOUNT, 0, 0)) + " (table " +
           std::to_string(sites.GetItemCount()) + " of " + std::to_string(sites.RowCount()) +
           "), from picker " +
           std::to_string(::SendMessageA(dlg.GetDlgItem(IDC_DATE_FROM), DTM_GETSYSTEMTIME, 0,
                                         reinterpret_cast<LPARAM>(&day))) +
           ", count " + CountText(dlg) + ", visits " +
           std::to_string(visitList.Table().RowCount()) + ", button " + caption;
  };
  const double start = Now();
  ::SendMessageA(dlg.m_hWnd, WM_COMMAND, MAKEWPARAM(IDC_SHOW_HISTORY, BN_CLICKED),
                 reinterpret_cast<LPARAM>(button));
  const double sent = Now();
  Step step = PumpUntil(dlg.m_hWnd, start, sent, done);
  g_waitingFor = [] { return std::string(); };
  ::UpdateWindow(list);
  step.seconds = Now() - start;
  return step;
}

Step RunViewSwitch(CVintrelDlg& dlg) {
  const double start = Now();
  ChooseView(dlg, 1);
  const double sent = Now();
  Step step = PumpUntil(dlg.m_hWnd, start, sent, [] { return true; });
  ::UpdateWindow(dlg.GetDlgItem(IDC_VISITS_LIST));
  step.seconds = Now() - start;
  return step;
}

// Changes the filter with `change` and waits for the count to be shown anew: the count is
// emptied first, and only the dialog's showing of a filter's result writes it.
template <typename Change>
Step RunFilter(CVintrelDlg& dlg, Change change, std::string* count) {
  ::SetWindowTextA(dlg.GetDlgItem(IDC_SEARCH_COUNT), "");
  const double start = Now();
  change();
  const double sent = Now();
  Step step = PumpUntil(dlg.m_hWnd, start, sent, [&dlg] { return !CountText(dlg).empty(); });
  ::UpdateWindow(dlg.GetDlgItem(IDC_VISITS_LIST));
  const double end = Now();
  if (step.afterPause >= 0) step.afterPause += end - start - step.seconds;
  step.seconds = end - start;
  if (count) *count = CountText(dlg);
  return step;
}

void SetSearch(CVintrelDlg& dlg, const std::string& text) {
  // The box sends its change notification as a paste would.
  ::SetWindowTextW(dlg.GetDlgItem(IDC_SEARCH), Utf8ToWide(text).c_str());
}

void SetRange(CVintrelDlg& dlg, bool on) {
  SYSTEMTIME from = {}, to = {};
  from.wYear = 2021, from.wMonth = 1, from.wDay = 1;
  to.wYear = 2021, to.wMonth = 12, to.wDay = 31;
  // Unticking passes a day too: Wine's picker refuses GDT_NONE without one (Windows ignores it).
  for (auto [id, day] : {std::pair<int, SYSTEMTIME*>{IDC_DATE_FROM, &from}, {IDC_DATE_TO, &to}})
    ::SendMessageA(dlg.GetDlgItem(id), DTM_SETSYSTEMTIME, on ? GDT_VALID : GDT_NONE,
                   reinterpret_cast<LPARAM>(day));
  // One notification for both, as the second tick would give.
  NMDATETIMECHANGE change = {};
  change.nmhdr.hwndFrom = dlg.GetDlgItem(IDC_DATE_TO);
  change.nmhdr.idFrom = IDC_DATE_TO;
  change.nmhdr.code = DTN_DATETIMECHANGE;
  change.dwFlags = on ? GDT_VALID : GDT_NONE;
  change.st = to;
  ::SendMessageA(dlg.m_hWnd, WM_NOTIFY, IDC_DATE_TO, reinterpret_cast<LPARAM>(&change));
}

Step RunSort(CVintrelDlg& dlg, int column) {
  CEnhancedListCtrl& control = ListControl(dlg, IDC_VISITS_LIST);
  NMLISTVIEW click = {};
  click.hdr.hwndFrom = control.m_hWnd;
  click.hdr.idFrom = IDC_VISITS_LIST;
  click.hdr.code = LVN_COLUMNCLICK;
  click.iItem = -1;
  click.iSubItem = column;
  const double start = Now();
  ::SendMessageA(dlg.m_hWnd, WM_NOTIFY, IDC_VISITS_LIST, reinterpret_cast<LPARAM>(&click));
  const double sent = Now();
  Step step = PumpUntil(dlg.m_hWnd, start, sent, [&control] { return !control.IsSorting(); });
  ::UpdateWindow(control.m_hWnd);
  step.seconds = Now() - start;
  return step;
}

// The figures of one kind of step over the rounds.
struct Series {
  std::vector<double> seconds, afterPause;
  double longestBusyMs = 0, longestMessageMs = 0;
  std::string note;
  void Add(const Step& step) {
    seconds.push_back(step.seconds);
    if (step.afterPause >= 0) afterPause.push_back(step.afterPause);
    longestBusyMs = std::max(longestBusyMs, step.longestBusyMs);
    longestMessageMs = std::max(longestMessageMs, step.longestMessageMs);
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: bench_visits HISTORY_DB ITEMS VISITS [RUNS] [NEEDLE...]\n");
    return 2;
  }
  const std::string history = argv[1];
  const int items = std::atoi(argv[2]);
  const int visits = std::atoi(argv[3]);
  const int runs = argc > 4 ? std::max(1, std::atoi(argv[4])) : 3;
  g_limitSeconds = 60 + visits * 0.0002;
  std::vector<std::string> needles;
  for (int i = 5; i < argc; ++i) needles.emplace_back(argv[i]);
  if (needles.empty()) needles = {"zqxj", "caf\xc3\xa9", "wiki"};

  INITCOMMONCONTROLSEX controls = {sizeof controls,
                                   ICC_WIN95_CLASSES | ICC_DATE_CLASSES | ICC_STANDARD_CLASSES};
  ::InitCommonControlsEx(&controls);
  CVintrelDlg dlg;
  dlg.SetVersionListDownloader(nullptr);  // no version check: the benchmark measures the views
  if (!dlg.Create()) return 1;
  SetMessageHandler([](const std::string& text, const std::string&, unsigned) {
    std::fprintf(stderr, "bench: message: %s\n", text.c_str());
    return WG_IDOK;
  });

  // The window's first paint is the start-up's, and the switch back to Websites before a round
  // is not the load's work either.
  auto settle = [&dlg] {
    const double now = Now();
    PumpUntil(dlg.m_hWnd, now, now, [] { return true; });
  };
  settle();

  std::vector<double> peerSeconds, ratio, workingSet, peakAfterLoad;
  std::map<std::string, Series> series;  // by step name
  std::vector<std::string> order;
  auto add = [&](const std::string& name, const Step& step, const std::string& note = {}) {
    // As it goes, so that a run cut short still tells what it measured.
    std::fprintf(stderr, "bench: %s %.3f s, busy %.0f ms, one message %.0f ms %s\n", name.c_str(),
                 step.seconds, step.longestBusyMs, step.longestMessageMs, note.c_str());
    if (!series.count(name)) order.push_back(name);
    series[name].Add(step);
    if (!note.empty()) series[name].note = note;
  };
  // WG_BENCH_NO_PEER=1: the window alone (the peer takes minutes under Wine).
  const char* noPeer = std::getenv("WG_BENCH_NO_PEER");
  const bool withPeer = !(noPeer && std::string(noPeer) == "1");
  if (withPeer) RunPeer(history);  // warm-up: the file cache and the peer's image
  for (int round = 0; round < runs; ++round) {
    ChooseView(dlg, 0);
    settle();
    const double peer = withPeer ? RunPeer(history) : 0;
    std::fprintf(stderr, "bench: peer %.3f s\n", peer);
    const Step load = RunLoad(dlg, history, items, visits);
    peerSeconds.push_back(peer);
    if (withPeer) ratio.push_back(load.seconds / peer);
    add("load", load);
    PROCESS_MEMORY_COUNTERS memory = {};
    memory.cb = sizeof memory;
    ::GetProcessMemoryInfo(::GetCurrentProcess(), &memory, sizeof memory);
    workingSet.push_back(MiB(memory.WorkingSetSize));
    peakAfterLoad.push_back(MiB(memory.PeakWorkingSetSize));

    add("view", RunViewSwitch(dlg));
    std::string count;
    for (const std::string& needle : needles) {
      add("search_" + needle,
          RunFilter(
              dlg, [&] { SetSearch(dlg, needle); }, &count),
          count);
      add("search_cleared",
          RunFilter(
              dlg, [&] { SetSearch(dlg, ""); }, &count),
          count);
    }
    add("range",
        RunFilter(
            dlg, [&] { SetRange(dlg, true); }, &count),
        count);
    add("range_cleared",
        RunFilter(
            dlg, [&] { SetRange(dlg, false); }, &count),
        count);
    add("sort_url", RunSort(dlg, VCOL_URL));
    add("sort_title", RunSort(dlg, VCOL_TITLE));
    add("sort_time", RunSort(dlg, VCOL_TIME));
  }
  PROCESS_MEMORY_COUNTERS memory = {};
  memory.cb = sizeof memory;
  ::GetProcessMemoryInfo(::GetCurrentProcess(), &memory, sizeof memory);

  std::printf("items=%d\nvisits=%d\nrounds=%d\npeer_s=%.3f\nload_ratio=%.2f\n", items, visits, runs,
              Median(peerSeconds), Median(ratio));
  std::printf(
      "working_set_after_load_mib=%.1f\npeak_working_set_after_load_mib=%.1f\n"
      "peak_working_set_mib=%.1f\n",
      Median(workingSet), Median(peakAfterLoad), MiB(memory.PeakWorkingSetSize));
  for (const std::string& name : order) {
    const Series& s = series[name];
    std::printf("%s_s=%.3f\n", name.c_str(), Median(s.seconds));
    if (!s.afterPause.empty())
      std::printf("%s_after_pause_s=%.3f\n", name.c_str(), Median(s.afterPause));
    std::printf("%s_busy_ms=%.0f\n", name.c_str(), s.longestBusyMs);
    std::printf("%s_message_ms=%.0f\n", name.c_str(), s.longestMessageMs);
    if (!s.note.empty()) std::printf("%s_count=%s\n", name.c_str(), s.note.c_str());
  }
  dlg.DestroyWindow();
  return 0;
}
