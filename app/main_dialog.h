// The main dialog: the history file's path, the buttons that load, report and remove, and the
// history list.
#pragma once

#include <windows.h>
#include <shellapi.h>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "commands/shell_ops.h"
#include "controls/dialog_layout.h"
#include "controls/hyperlink.h"
#include "controls/list_ctrl.h"
#include "controls/shade_button.h"
#include "controls/shade_dib.h"
#include "framework/controls.h"
#include "framework/dialog.h"
#include "framework/gdi.h"
#include "history/loader.h"
#include "history/row_filter.h"
#include "recovery/safari_history.h"
#include "removal/remove_all.h"
#include "resources/resource.h"
#include "sources/source_load.h"
#include "update/version_check.h"

// Texts of the load command.
inline constexpr const char* kDropHint = "<Drag & Drop the Safari History file here>";
inline constexpr const char* kMsgSpecifyHistoryFile = "Please specify the 'Safari History File'";
inline constexpr const char* kMsgHistoryFileMissing =
    "Specified 'Safari History File' does not exist.Make sure you have entered valid path.";
inline constexpr const char* kMsgNoWebsiteData =
    "No website data found in the specified Safari history file.";
// A load that ended on an exception (kMsgOutOfMemoryAdvice follows the first).
inline constexpr const char* kMsgLoadOutOfMemory =
    "The history is too large for the memory available.";
inline constexpr const char* kMsgLoadFailed =
    "The history could not be loaded because of an unexpected error.";
inline constexpr const char* kShowHistoryCaption = "Show History";
inline constexpr const char* kLoadingCaption = "Loading...";
inline constexpr const char* kBrowseFilter =
    "PLIST Files (*.plist)|*.plist|History Database (History.db)|History.db|All Files (*.*)|*.*||";
inline constexpr const char* kListTipText = "Right click here to open this website";

// Tooltips of the buttons and links.
inline constexpr const char* kTipShowHistory =
    "Click here to view website browsing history from Safari";
inline constexpr const char* kTipBrowse = "Select the Safari History file";
inline constexpr const char* kTipReport = "Save the Safari history list to HTML/XML/TEXT/CSV file.";
inline constexpr const char* kTipRemove =
    "Remove the selected website data from Safari history file.";
inline constexpr const char* kTipRemoveAll =
    "Remove All the website data from Safari History file.";
inline constexpr const char* kTipHelpLink = "Click here to get the latest version of Wayglean";
inline constexpr const char* kTipUpdateLink = "Click here to get New version of Wayglean";
inline constexpr const char* kTipDownloadLink =
    "Click here to download more free tools from Orvenlab";

// The views, the search and the zones, as the controls above the list offer them.
inline constexpr const char* kViewWebsites = "Websites";
inline constexpr const char* kViewVisits = "Visits";
inline constexpr const char* kViewSources = "Sources";
inline constexpr const char* kFolderDialogTitle =
    "Choose a folder: every Safari history in it (a Mac home folder, a profile, an iPhone "
    "backup, a Windows user folder) is read.";
inline constexpr const char* kTipBrowseFolder = "Read every Safari history in a folder";
inline constexpr const char* kMsgNoHistoryInFolder = "No Safari history was found in the folder.";
// Whether the path (spaces around it aside) names a folder rather than a file.
bool IsFolderPath(const std::string& path);

inline constexpr const char* kMsgRemoveAllNotForFolder =
    "Remove All removes only a single history file chosen on its own.\n"
    "Nothing found in a folder is removed: to remove a history, choose its file itself.";
inline constexpr const wchar_t* kSearchCue = L"Search URLs and titles";
inline constexpr const char* kZoneLocal = "Local";
inline constexpr const char* kZoneUtc = "UTC";
inline constexpr const char* kTipView = "Show one row per web site, or one row per visit";
inline constexpr const char* kTipSearch =
    "Show only the rows whose URL or title holds this text (Ctrl+F)";
inline constexpr const char* kTipDateFrom = "Show only the visits from this day on";
inline constexpr const char* kTipDateTo = "Show only the visits up to this day, the whole day";
inline constexpr const char* kTipTimeZone = "Show every date in local time or in UTC";
inline constexpr const char* kTipIncludeDeleted =
    "Also show the rows recovered from deleted records of the history's database";

// The lists' header height at 96 DPI.
inline constexpr int kHeaderHeight = 28;

// Title column widths after a load: narrower when the rows need a vertical scroll bar.
inline constexpr int kTitleWidthScrolling = 193;
inline constexpr int kTitleWidthFitting = 210;
inline constexpr int kRowsWithoutScrolling = 8;

// One load's worker as the dialog knows it: it can be told to stop, and tells when it has
// ended (its private copies removed).
struct RunningLoad : std::enable_shared_from_this<RunningLoad> {
  std::atomic<bool> cancel{false};

  // Posted work comes before input: a worker that posts batches faster than the dialog files
  // them would keep input out for as long as they wait. Past this many waiting, the worker lets
  // the dialog file them all, and reach its messages, before it posts again.
  static constexpr int kMostWaiting = 8;
  // Counts a batch as waiting for the dialog until the token given goes, with the task that
  // holds it (run, or dropped with the window). Waits first, while the dialog has too many or
  // until the load is stopped.
  std::shared_ptr<void> Post() {
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_nWaiting >= kMostWaiting)
      while (m_nWaiting > 0 && !cancel) m_filed.wait_for(lock, std::chrono::milliseconds(50));
    ++m_nWaiting;
    return std::shared_ptr<void>(nullptr, [self = shared_from_this()](void*) { self->Filed(); });
  }

  void Finish() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bFinished = true;
    m_finished.notify_all();
  }
  bool WaitFinished(unsigned milliseconds) {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_finished.wait_for(lock, std::chrono::milliseconds(milliseconds),
                               [this] { return m_bFinished; });
  }

 private:
  void Filed() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (--m_nWaiting == 0) m_filed.notify_all();
  }

  std::mutex m_mutex;
  std::condition_variable m_finished, m_filed;
  bool m_bFinished = false;
  int m_nWaiting = 0;
};

class CVintrelDlg : public CDialog {
 public:
  enum { IDD = IDD_MAIN_DIALOG };

  explicit CVintrelDlg(CWnd* pParent = nullptr);
  ~CVintrelDlg() override;

  // What the commands reach outside the dialog: the system's, unless a test gives its own
  // before the window is made. Loads look for files and the converter through the loader
  // platform; Launch Website and the report viewers go through the shell calls; Remove All
  // finds the browser and deletes the file through its platform; the version check reads the
  // maker's version list through the downloader (on the version-check worker).
  void SetLoaderPlatform(LoaderPlatform& platform) { m_pLoaderPlatform = &platform; }
  void SetShellOps(ShellOps ops) { m_shellOps = std::move(ops); }
  void SetRemoveAllPlatform(RemoveAllPlatform& platform) { m_pRemoveAllPlatform = &platform; }
  void SetVersionListDownloader(VersionListDownloader download) {
    m_downloadVersionList = std::move(download);
  }

  // Ctrl+F to the search box, and Escape there, before the dialog's own keys.
  BOOL PreTranslateMessage(MSG* msg) override;

  // Tells a running load to stop: it ends as soon as it can, its private copies removed.
  void StopLoad();
  // Waits up to `milliseconds` for the load that runs, if any, to end; true when none runs now.
  // The program's end waits for it, so that no copy of a history outlives the program.
  bool WaitForLoad(unsigned milliseconds);

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  void OnCancel() override;

  void InitControls();
  // What InitControls sets up, in its order.
  void InitHistoryList();
  void InitButtons();
  void InitLinks();
  void InitBanner();
  void OnSysCommand(UINT nID, LPARAM lParam);
  HCURSOR OnQueryDragIcon();
  void OpenAboutBox();
  // Gives the banner the client width and the height that keeps its picture's proportions.
  void FitBanner(int clientWidth);
  // The title column's width for the rows shown: narrower when they need a scroll bar.
  void FitTitleColumn();

  // Everything drawn at the DPI's sizes: the window's icon (at start-up the shared m_hIcon,
  // made for the system's DPI), the row icon, the picture of the context menu's item, the
  // banner's picture (at 96 DPI the banner keeps the template's).
  void LoadWindowIcon();
  void LoadRowImages();
  void LoadMenuPicture();
  void LoadBannerPicture();
  HFONT MakeFont(CFont& font, int height, int weight) const;
  // WM_DPICHANGED: the window takes the suggested rectangle and everything is made anew for
  // the new DPI.
  void OnDpiChanged(int dpi, const RECT* suggested);

  // Painting and the window's own messages
  HBRUSH OnCtlColor(HDC dc, HWND control, UINT ctlColor);
  void OnPaint();
  BOOL OnEraseBkgnd(HDC dc);
  void OnSize(UINT type, int cx, int cy);
  void OnGetMinMaxInfo(MINMAXINFO* info);
  void OnActivate(UINT state);

  // Commands and notifications
  LRESULT OnLinkClicked(WPARAM controlId);
  void OnRclickHistoryList(NMHDR* header, LRESULT* result);
  void OnLaunchWebsite();
  void OnItemchangedHistoryList(NMHDR* header, LRESULT* result);
  void OnRemove();
  void OnReport();
  void OnRemoveAll();

  // The views and what narrows them (main_dialog_views_win.cpp)
  // The Sources view lists the files of the load; the sites' list stands behind it for the
  // search's count and the reports.
  enum View : int { kWebsitesView = 0, kVisitsView = 1, kSourcesView = 2 };
  void InitViews();
  void OnViewChanged();
  void OnSearchChanged();
  void OnTimer(UINT_PTR id);
  void OnDateChanged(NMHDR* header, LRESULT* result);
  void OnZoneChanged();
  void OnIncludeDeletedChanged();
  // The marks' columns of both lists, as their rows and the check ask.
  void ShowMarkColumns();
  // The list of the view shown, and of a view.
  CEnhancedListCtrl& ShownList() { return ListOf(m_nView); }
  // The window of the view shown.
  CWnd& ShownViewWindow();

  // A folder's load and the Sources view (main_dialog_sources_win.cpp)
  void InitSourcesList();
  void ShowInventory();
  void LeaveFolderLoad(FolderLoad&& load);
  void OnBrowseFolder();
  // The line over the list saying which ranges the browser recorded as cleared.
  void ShowCleared();
  CEnhancedListCtrl& ListOf(int view) { return view == kVisitsView ? m_listVisits : m_listHistory; }
  const CEnhancedListCtrl& ListOf(int view) const {
    return view == kVisitsView ? m_listVisits : m_listHistory;
  }
  // The filter the controls set, for the columns of a view.
  RowFilter FilterOf(int view) const;
  // Applies the controls' filter to a view's list: at once for a small table, on a worker for a
  // large one (the latest request wins).
  void ApplyFilter(int view);
  // Every view's filter anew: the shown one now, the others when they are next shown.
  void FiltersChanged();
  // The search's pause is over: its filter shows.
  void EndSearchPause();
  void ShowFilterCount();
  // A text drawn on the window's shading without a background of its own: the shading under
  // it is painted again, or its old text would show through the new.
  void RepaintUnder(CWnd& text);
  void SetTextOnShading(CWnd& text, const std::string& value);
  // The controls keep their places relative to the edges they belong to; the lists take the
  // room the window gains.
  void LayOutForSize(int cx, int cy);
  // The window's least size: the design's client area in the window's frame.
  void NoteLeastSize();

  // The load command
  void OnShowHistory();
  void OnBrowse();
  void OnDropFiles(HDROP hDropInfo);
  // The load worker's body. It knows the dialog only by its window, and hands it the load
  // through the steps below.
  static UINT LoadHistoryThread(HWND hDlg, LoaderPlatform* platform,
                                const std::shared_ptr<RunningLoad>& run);

 private:
  // Tests look inside through their own accessor (tests/app/app_test_support.h).
  friend struct MainDialogInsides;

  // The steps of a load, on the dialog's thread. Entering empties the tables, switches the
  // buttons off and gives the path the box holds now; the rows come in batches, filed as they
  // come; leaving switches the buttons back on and shows what the load gave.
  std::string EnterLoad();
  void AddLoadedRows(HistoryRowBatch&& rows);
  void LeaveLoad(int result);
  // A load cut short by an exception: the rows it filed are not the history, so they go, and
  // the user is told why.
  void FailLoad(const std::string& message);
  // Fits the dialog to the rows the table holds: with rows, Report shown and enabled, Remove
  // All enabled and the download link hidden; without, the download link instead of Report
  // and Remove All disabled. Then the title column's width.
  void ShowRows();

  int Scaled(int size) const { return ScaleForDpi(size, m_nDpi); }

  HICON m_hIcon;
  CFont m_fontLink;
  CFont m_fontNotice;
  CFont m_fontHeader;
  CShadeDib m_background;  // rebuilt at every paint
  CBrush m_brushWhite;
  CImageList m_imageList;
  CEdit m_editHistoryFile;
  int m_bLoading = 0;  // 1 while a load runs; changed on the dialog's thread only
  CBitmap m_bmpLaunchWebsite;
  CMenu m_menuList;
  CMenu* m_pListMenu = nullptr;
  CStaticHyperLink m_linkHelp;
  CStaticHyperLink m_linkAbout;
  CStaticHyperLink m_linkUpdate;
  CxShadeButton m_btnReport;
  CxShadeButton m_btnBrowse;
  CxShadeButton m_btnSpare;
  CxShadeButton m_btnShowHistory;
  CxShadeButton m_btnRemove;
  CxShadeButton m_btnShowPassword;
  CxShadeButton m_btnRemoveAll;
  CEnhancedListCtrl m_listHistory;
  CEnhancedListCtrl m_listVisits{kVisitsShape};
  CComboBox m_comboView;
  CEdit m_editSearch;
  CStatic m_staticSearchCount;
  CListCtrl m_listSources;
  CxShadeButton m_btnBrowseFolder;
  std::vector<InventoryLine> m_inventory;  // of the last load of a folder
  std::vector<std::string> m_folderNotes;  // what its search left out
  bool m_bFolderLoaded = false;
  CStatic m_staticCleared;
  SafariRecovery m_recovery;  // what the last load of a database recovered: cleared ranges too
  CButton m_checkIncludeDeleted;
  CDateTimeCtrl m_dateFrom;
  CDateTimeCtrl m_dateTo;
  CComboBox m_comboTimeZone;
  CToolTipCtrl m_tipFilters;
  int m_nView = kWebsitesView;
  unsigned m_nFilterRequest = 0;  // the latest filter asked of a worker
  // The same, for workers to see that they have been overtaken and stop.
  std::shared_ptr<std::atomic<unsigned>> m_pLatestFilter =
      std::make_shared<std::atomic<unsigned>>(0);
  bool m_bFilterStale[2] = {};  // a view's list waits for the controls' filter
  // While the search waits for the typing to pause, a large table's filter is worked out, and
  // its result held until the pause is over.
  bool m_bSearchPausing = false;
  unsigned m_nHeldRequest = 0;  // the request worked out during the pause, or 0
  // The view whose filter a worker is working out, until it shows; -1 for none. A request for
  // the other view overtakes it, and the view then waits to be filtered anew.
  int m_nWorkedView = -1;
  std::function<void()> m_fnHeldResult;  // its result, once it came
  SIZE m_sizeMinTrack = {0, 0};          // the window's least size: the design's
  int m_bBannerSized = 0;
  int m_bSizingBanner = 0;
  CStatic m_banner;
  int m_nBannerWidth = 0;
  int m_nBannerHeight = 0;
  CStaticHyperLink m_linkDownload;

  // The display: the DPI every size of the dialog is made for (a 96-DPI size times DPI / 96),
  // and the layout that follows it.
  int m_nDpi = 96;
  CDialogLayout m_layout;
  CIcon m_iconWindow;          // the program icon drawn for the DPI, once the DPI has changed
  CBitmap m_bmpBannerPicture;  // the banner drawn for the DPI, once the dialog shows its own
  CBitmap m_bmpBanner;         // that picture at the banner's size
  // While the layout sizes the window for a DPI: it may exceed the screen, and the layout
  // places the controls itself.
  bool m_bChangingDpi = false;

  LoaderPlatform* m_pLoaderPlatform;
  ShellOps m_shellOps;
  RemoveAllPlatform* m_pRemoveAllPlatform;
  VersionListDownloader m_downloadVersionList;
  // A load has been started and has not ended yet: a second Show History waits for it.
  bool m_bLoadPending = false;
  std::shared_ptr<RunningLoad> m_pRunningLoad;  // the load that runs, shared with its worker
  std::string m_strLoadedPath;  // the history file of the last load, as the timeline names it
};
