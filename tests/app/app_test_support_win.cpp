#include "tests/app/app_test_support.h"

#include <commctrl.h>

#include <cstdio>
#include <thread>

#include "controls/list_ctrl.h"
#include "core/path_win.h"

// The start is counted on the caller's thread before the worker exists, and the end only after its
// body returns. AllDone therefore stays false from the moment a worker is requested, also while
// one is held.
WorkerTracker::WorkerTracker() {
  m_previous = SetThreadStarter([this](std::function<UINT()> body) {
    ++m_started;
    auto counted = [this, body = std::move(body)] {
      const UINT result = body();
      ++m_finished;
      return result;
    };
    // The hold covers one worker only. The caller is told that it started, so the dialog behaves
    // as if the thread were merely slow.
    if (m_hold) {
      m_hold = false;
      m_held = counted;
      return true;
    }
    // The detached thread still uses this tracker's counters, so the tracker has to outlive every
    // worker.
    std::thread(counted).detach();
    return true;
  });
}

WorkerTracker::~WorkerTracker() { SetThreadStarter(m_previous); }

void WorkerTracker::ReleaseHeld() {
  // The exchange empties m_held, so a second call starts nothing.
  if (m_held) std::thread(std::exchange(m_held, nullptr)).detach();
}

// The values go into the XML unescaped, so they must not contain markup characters such as & or <.
std::string HistoryXml(const std::vector<HistoryEntry>& entries) {
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
      "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
      "<plist version=\"1.0\">\n<dict>\n\t<key>WebHistoryDates</key>\n\t<array>\n";
  for (const HistoryEntry& e : entries) {
    xml += "\t\t<dict>\n\t\t\t<key></key>\n\t\t\t<string>" + e.url + "</string>\n";
    xml += "\t\t\t<key>lastVisitedDate</key>\n\t\t\t<string>" + e.dateSeconds + "</string>\n";
    xml += "\t\t\t<key>title</key>\n\t\t\t<string>" + e.title + "</string>\n";
    xml += "\t\t\t<key>visitCount</key>\n\t\t\t<integer>" + e.visits + "</integer>\n\t\t</dict>\n";
  }
  xml +=
      "\t</array>\n\t<key>WebHistoryFileVersion</key>\n\t<integer>1</integer>\n</dict>\n</plist>\n";
  return xml;
}

std::vector<HistoryEntry> MakeEntries(int count) {
  std::vector<HistoryEntry> entries;
  // Dates lie one day (86400 seconds) apart and visits count from 1: entry 2 has 3 visits and the
  // date 600172800.
  for (int i = 0; i < count; ++i)
    entries.push_back({"https://site" + std::to_string(i) + ".example/",
                       "Page " + std::to_string(i), std::to_string(i + 1),
                       std::to_string(600000000 + i * 86400)});
  return entries;
}

FakeLoaderPlatform::FakeLoaderPlatform() {
  char base[MAX_PATH];
  ::GetTempPathA(MAX_PATH, base);
  // The process id separates test programs running at once, the serial number the platforms within
  // one program.
  static int serial = 0;
  m_temp = std::string(base) + "wg-app-test-" + std::to_string(::GetCurrentProcessId()) + "-" +
           std::to_string(++serial) + "\\";
  ::CreateDirectoryA(m_temp.c_str(), nullptr);
  existing.insert(OwnConverterPath());
}

FakeLoaderPlatform::~FakeLoaderPlatform() {
  ::DeleteFileA((m_temp + kTempFileName).c_str());
  ::RemoveDirectoryA(m_temp.c_str());
}

bool FakeLoaderPlatform::GetFolderPath(ShellFolder folder, std::string& path) {
  if (folder != ShellFolder::AppData) return false;  // no converter in the program folders
  path = appData;
  return true;
}

bool FakeLoaderPlatform::FileExists(const std::string& path) {
  return existing.count(path) ||
         ::GetFileAttributesW(WidePath(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool FakeLoaderPlatform::ShellPathExists(const std::string& path) {
  // A denied path fails only here; FileExists can still find it.
  return !shellDenies.count(path) && FileExists(path);
}

// Waits on the gate in slices of 20 ms, so a cancel is noticed quickly. A cancelled run returns
// true without writing a file; an opened gate, or 30 seconds without one, leads on to the writing.
bool FakeLoaderPlatform::RunHiddenAndWait(const std::string& commandLine,
                                          const std::atomic<bool>* cancel) {
  ++converterRuns;
  converterRunning = true;
  // A stopped load ends the converter, and with it this wait.
  for (int waited = 0; gate && waited < 30000; waited += 20) {
    if (::WaitForSingleObject(gate.get(), 20) != WAIT_TIMEOUT) break;
    if (cancel && *cancel) {
      converterRunning = false;
      return true;
    }
  }
  if (writeXml) {
    // The marker includes the opening quote: for -o "C:\t\a.xml" the path starts right after it
    // and ends before the next quote. The command line must quote its output path.
    const std::string marker = "-o \"";
    const size_t start = commandLine.find(marker) + marker.size();
    const std::string out = commandLine.substr(start, commandLine.find('"', start) - start);
    if (std::FILE* f = std::fopen(out.c_str(), "wb")) {
      std::fwrite(xml.data(), 1, xml.size(), f);
      std::fclose(f);
    }
  }
  converterRunning = false;
  return true;
}

void MainDialogTest::SetUp() {
  static const bool controlsReady = [] {
    INITCOMMONCONTROLSEX controls = {sizeof controls,
                                     ICC_WIN95_CLASSES | ICC_DATE_CLASSES | ICC_STANDARD_CLASSES};
    return ::InitCommonControlsEx(&controls) != FALSE;
  }();
  (void)controlsReady;
  workers = std::make_unique<WorkerTracker>();
}

void MainDialogTest::OpenDialog() {
  dlg = std::make_unique<CVintrelDlg>();
  dlg->SetLoaderPlatform(platform);
  dlg->SetShellOps(shell.Ops());
  dlg->SetRemoveAllPlatform(removal);
  dlg->SetVersionListDownloader(versionList);
  ASSERT_TRUE(dlg->Create());
  // Taken right after creation, so LoadsStarted leaves out start-up workers: with 1 here and 2
  // started later, it reports 1.
  m_startupWorkers = workers->Started();
  // The dialog shows its messages in message boxes; the test reads them instead. (An earlier
  // recorder goes first: it puts back the handler it found.)
  messages.reset();
  messages = std::make_unique<MessageRecorder>();
  PumpPending();
}

void MainDialogTest::TearDown() {
  // A converter still waiting at the gate would hold up the wait below, so the gate opens first.
  if (platform.gate) ::SetEvent(platform.gate.get());
  WaitForWorkers();
  if (dlg && dlg->m_hWnd) dlg->DestroyWindow();
  dlg.reset();
  messages.reset();
  workers.reset();
  platform.gate.reset();
}

void MainDialogTest::WaitForWorkers() {
  ASSERT_TRUE(PumpUntil([this] { return workers->AllDone(); })) << "a worker did not end";
  // Handles what workers posted just before they ended.
  PumpPending();
}

std::string MainDialogTest::ItemText(int id) const {
  char text[1024] = {};
  ::GetWindowTextA(Item(id), text, sizeof text);
  return text;
}

void MainDialogTest::Click(int id) {
  ::SendMessageA(dlg->m_hWnd, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                 reinterpret_cast<LPARAM>(Item(id)));
}

void MainDialogTest::LoadEntries(const std::vector<HistoryEntry>& entries) {
  platform.xml = HistoryXml(entries);
  // Nothing lies at this path on disk; listing it makes the platform's existence tests pass.
  platform.existing.insert("C:\\history\\History.plist");
  ::SetWindowTextA(Item(IDC_HISTORY_FILE), "C:\\history\\History.plist");
  Click(IDC_SHOW_HISTORY);
  WaitForWorkers();
}

void MainDialogTest::AddRows(const std::vector<HistoryEntry>& entries) {
  for (const HistoryEntry& e : entries)
    In().m_listHistory.Table().AddHistoryRow(e.url, e.title, e.visits, e.dateSeconds);
}

std::vector<std::string> MainDialogTest::Column(int column) const {
  std::vector<std::string> cells;
  for (int row = 0; row < In().m_listHistory.GetItemCount(); ++row)
    cells.push_back(In().m_listHistory.GetItemText(row, column));
  return cells;
}

void MainDialogTest::ClickHeader(int column) {
  // Pressing and releasing the mouse over the header item: the header tells the list, the
  // list tells the dialog, and the notification comes back to the list.
  HWND header = In().m_listHistory.GetHeaderCtrl();
  RECT item = {};
  ::SendMessageA(header, HDM_GETITEMRECT, static_cast<WPARAM>(column),
                 reinterpret_cast<LPARAM>(&item));
  if (item.right - item.left >= 4) {
    // Aims at the middle, away from the edges where a press would start resizing the column.
    const LPARAM at = MAKELPARAM((item.left + item.right) / 2, (item.top + item.bottom) / 2);
    ::SendMessageA(header, WM_LBUTTONDOWN, MK_LBUTTON, at);
    ::SendMessageA(header, WM_LBUTTONUP, 0, at);
  } else {
    // A column without width cannot be hit with the mouse; the list reports it all the same.
    NMLISTVIEW click = {};
    click.hdr.hwndFrom = In().m_listHistory.m_hWnd;
    click.hdr.idFrom = IDC_HISTORY_LIST;
    click.hdr.code = LVN_COLUMNCLICK;
    click.iItem = -1;
    click.iSubItem = column;
    ::SendMessageA(dlg->m_hWnd, WM_NOTIFY, IDC_HISTORY_LIST, reinterpret_cast<LPARAM>(&click));
  }
  PumpPending();
}
