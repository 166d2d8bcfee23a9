// Helpers for the Windows tests of the main dialog: tracked workers, a loader platform that
// writes the converter's XML itself, and a fixture with an open main dialog whose messages and
// shell calls are recorded (tests/support).
#pragma once

#include <windows.h>

#include <atomic>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/main_dialog.h"
#include "core/handle_win.h"
#include "framework/thread.h"
#include "history/loader.h"
#include "removal/remove_all.h"
#include "tests/support/message_recorder.h"
#include "tests/support/pump_win.h"
#include "tests/support/shell_recorder.h"
#include "update/version_check.h"

// Starts workers like BeginThread does and counts those that have ended.
class WorkerTracker {
 public:
  WorkerTracker();
  ~WorkerTracker();
  int Started() const { return m_started; }
  bool AllDone() const { return m_finished == m_started; }
  // Keeps the next worker from starting until Release; its body is kept here meanwhile.
  void HoldNext() { m_hold = true; }
  void ReleaseHeld();

 private:
  std::atomic<int> m_started{0};
  std::atomic<int> m_finished{0};
  bool m_hold = false;
  std::function<UINT()> m_held;
  ThreadStarter m_previous;
};

struct HistoryEntry {
  std::string url, title, visits, dateSeconds;
};
// The converter's XML for these entries.
std::string HistoryXml(const std::vector<HistoryEntry>& entries);
// `count` entries with distinct URLs.
std::vector<HistoryEntry> MakeEntries(int count);

// Files and folders as a test wants them; the converter writes `xml` to the file named after
// "-o" (or nothing when `writeXml` is false). The temp folder is real, so the loader can read
// and delete its file.
class FakeLoaderPlatform : public LoaderPlatform {
 public:
  FakeLoaderPlatform();
  ~FakeLoaderPlatform() override;

  std::string appData = "C:\\fake\\AppData\\Roaming";
  std::set<std::string> existing;     // paths that exist besides real files
  std::set<std::string> shellDenies;  // paths the shell's own test denies
  std::string xml;
  bool writeXml = true;
  // While set, the converter waits for this event: the test sees the dialog mid-load.
  CHandle gate;
  std::atomic<bool> converterRunning{false};
  std::atomic<int> converterRuns{0};
  // Runs on the worker before each file is removed (the converter's, once its rows are
  // posted): a test throws from it.
  std::function<void()> beforeRemove;

  std::string DefaultHistoryPath() const { return appData + "\\" + kHistoryRelativePath; }
  std::string TempFolder() const { return m_temp; }

  bool GetFolderPath(ShellFolder folder, std::string& path) override;
  bool FileExists(const std::string& path) override;
  bool ShellPathExists(const std::string& path) override;
  std::string GetTempFolder() override { return m_temp; }
  bool RunHiddenAndWait(const std::string& commandLine, const std::atomic<bool>* cancel) override;
  bool RemoveFile(const std::string& path) override {
    if (beforeRemove) beforeRemove();
    return ::DeleteFileA(path.c_str()) != FALSE;
  }
  std::string OwnConverterPath() override { return "C:\\fake\\bin\\plutil.exe"; }
  // A database is read from a real private copy.
  std::string MakePrivateFolder() override {
    std::string folder = SystemLoaderPlatform().MakePrivateFolder();
    privateFolders.push_back(folder);
    return folder;
  }
  CopyResult CopyFileBytes(const std::string& from, const std::string& to) override {
    copyWaiting = true;
    if (copyGate) ::WaitForSingleObject(copyGate.get(), 30000);
    copyWaiting = false;
    return SystemLoaderPlatform().CopyFileBytes(from, to);
  }
  bool RemoveFolder(const std::string& folder) override {
    return SystemLoaderPlatform().RemoveFolder(folder);
  }
  void RemoveStalePrivateFolders() override {}
  FileStamp StampFile(const std::string& path, size_t head) override {
    return SystemLoaderPlatform().StampFile(path, head);
  }
  std::vector<std::string> privateFolders;  // every one made
  // While set, a copy waits for this event: the test sees the dialog while a database is read.
  CHandle copyGate;
  std::atomic<bool> copyWaiting{false};

 private:
  std::string m_temp;
};

// The browser processes and the history file as a Remove All test wants them.
class FakeRemoveAllPlatform : public RemoveAllPlatform {
 public:
  int running = 0;     // browsers running now
  bool closes = true;  // CloseSafari ends them
  bool deleteWorks = true;
  int runningChecks = 0;
  int closeCalls = 0;
  std::vector<std::string> deleted;  // paths asked to be deleted

  int IsSafariRunning() override {
    ++runningChecks;
    return running > 0 ? 1 : 0;
  }
  int CloseSafari() override {
    ++closeCalls;
    if (closes) running = 0;
    return 1;
  }
  bool DeleteHistoryFile(const std::string& path) override {
    deleted.push_back(path);
    return deleteWorks;
  }
  bool FileExists(const std::string& path) override {
    return ::GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
  }
  std::string ApplicationName() override { return "Wayglean"; }
};

// The main dialog's insides that the tests check, under the dialog's own names.
struct MainDialogInsides {
  explicit MainDialogInsides(CVintrelDlg& dlg)
      : m_hIcon(dlg.m_hIcon),
        m_fontHeader(dlg.m_fontHeader),
        m_background(dlg.m_background),
        m_brushWhite(dlg.m_brushWhite),
        m_bLoading(dlg.m_bLoading),
        m_bmpLaunchWebsite(dlg.m_bmpLaunchWebsite),
        m_pListMenu(dlg.m_pListMenu),
        m_linkHelp(dlg.m_linkHelp),
        m_linkAbout(dlg.m_linkAbout),
        m_linkUpdate(dlg.m_linkUpdate),
        m_btnReport(dlg.m_btnReport),
        m_btnBrowse(dlg.m_btnBrowse),
        m_btnSpare(dlg.m_btnSpare),
        m_btnShowHistory(dlg.m_btnShowHistory),
        m_btnRemove(dlg.m_btnRemove),
        m_btnShowPassword(dlg.m_btnShowPassword),
        m_btnRemoveAll(dlg.m_btnRemoveAll),
        m_listHistory(dlg.m_listHistory),
        m_listVisits(dlg.m_listVisits),
        m_bBannerSized(dlg.m_bBannerSized),
        m_bSizingBanner(dlg.m_bSizingBanner),
        m_banner(dlg.m_banner),
        m_nBannerWidth(dlg.m_nBannerWidth),
        m_nBannerHeight(dlg.m_nBannerHeight),
        m_linkDownload(dlg.m_linkDownload),
        m_nDpi(dlg.m_nDpi),
        m_layout(dlg.m_layout),
        m_bmpBannerPicture(dlg.m_bmpBannerPicture) {}

  HICON& m_hIcon;
  CFont& m_fontHeader;
  CShadeDib& m_background;
  CBrush& m_brushWhite;
  int& m_bLoading;
  CBitmap& m_bmpLaunchWebsite;
  CMenu*& m_pListMenu;
  CStaticHyperLink& m_linkHelp;
  CStaticHyperLink& m_linkAbout;
  CStaticHyperLink& m_linkUpdate;
  CxShadeButton& m_btnReport;
  CxShadeButton& m_btnBrowse;
  CxShadeButton& m_btnSpare;
  CxShadeButton& m_btnShowHistory;
  CxShadeButton& m_btnRemove;
  CxShadeButton& m_btnShowPassword;
  CxShadeButton& m_btnRemoveAll;
  CEnhancedListCtrl& m_listHistory;
  CEnhancedListCtrl& m_listVisits;
  int& m_bBannerSized;
  int& m_bSizingBanner;
  CStatic& m_banner;
  int& m_nBannerWidth;
  int& m_nBannerHeight;
  CStaticHyperLink& m_linkDownload;
  int& m_nDpi;
  CDialogLayout& m_layout;
  CBitmap& m_bmpBannerPicture;
};

// An open main dialog (modeless) over a fake platform, with messages recorded and workers
// tracked.
class MainDialogTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Makes the dialog; tests that need another start-up change `platform` first.
  void OpenDialog();
  HWND Item(int id) const { return ::GetDlgItem(dlg->m_hWnd, id); }
  MainDialogInsides In() const { return MainDialogInsides(*dlg); }
  std::string ItemText(int id) const;
  void Click(int id);
  // Clicks Show History and waits for the load to end.
  void LoadEntries(const std::vector<HistoryEntry>& entries);
  void WaitForWorkers();
  // Workers started since the dialog opened (its start-up starts the version check).
  int LoadsStarted() const { return workers->Started() - m_startupWorkers; }
  // Puts rows straight into the list, as a load would.
  void AddRows(const std::vector<HistoryEntry>& entries);
  std::vector<std::string> Column(int column) const;
  // A click on a column header, as the list reports it.
  void ClickHeader(int column);

  FakeLoaderPlatform platform;
  ShellRecorder shell;
  FakeRemoveAllPlatform removal;
  // The maker's version list as the version check receives it; by default no answer, as
  // without a network.
  VersionListDownloader versionList = [] { return std::string(); };
  std::unique_ptr<CVintrelDlg> dlg;
  std::unique_ptr<MessageRecorder> messages;
  std::unique_ptr<WorkerTracker> workers;

 private:
  int m_startupWorkers = 0;
};
