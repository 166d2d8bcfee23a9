// The main dialog: the history file's path, the buttons that load, report and remove, and the
// history list.
#pragma once

#include <windows.h>
#include <shellapi.h>

#include <string>

#include "controls/list_ctrl.h"
#include "framework/controls.h"
#include "framework/dialog.h"
#include "framework/gdi.h"
#include "history/loader.h"
#include "resources/resource.h"

// Texts of the load command.
inline constexpr const char* kDropHint = "<Drag & Drop the Safari History file here>";
inline constexpr const char* kMsgSpecifyHistoryFile = "Please specify the 'Safari History File'";
inline constexpr const char* kMsgHistoryFileMissing =
    "Specified 'Safari History File' does not exist.Make sure you have entered valid path.";
inline constexpr const char* kMsgNoWebsiteData =
    "No website data found in the specified Safari history file.";
inline constexpr const char* kShowHistoryCaption = "Show History";
inline constexpr const char* kLoadingCaption = "Loading...";
inline constexpr const char* kBrowseFilter = "PLIST Files (*.plist)|*.plist|All Files (*.*)|*.*||";
inline constexpr const char* kListTipText = "Right click here to open this website";

// Title column widths after a load: narrower when the rows need a vertical scroll bar.
inline constexpr int kTitleWidthScrolling = 193;
inline constexpr int kTitleWidthFitting = 210;
inline constexpr int kRowsWithoutScrolling = 8;

class CVintrelDlg : public CDialog {
 public:
  enum { IDD = IDD_MAIN_DIALOG };

  explicit CVintrelDlg(CWnd* pParent = nullptr);
  ~CVintrelDlg() override;

  // Where loads look for files and the converter: the system, unless a test gives its own
  // before the window is made.
  void SetLoaderPlatform(LoaderPlatform& platform) { m_pLoaderPlatform = &platform; }

  HICON m_hIcon;
  CFont m_fontLink;
  CFont m_fontNotice;
  CFont m_fontHeader;
  // m_background, the shaded background picture, joins with the dialog's painting.
  CBrush m_brushWhite;
  CImageList m_imageList;
  CEdit m_editHistoryFile;
  int m_bLoading = 0;  // 1 while a load runs; changed on the dialog's thread only
  CBitmap m_bmpLaunchWebsite;
  CMenu m_menuList;
  CMenu* m_pListMenu = nullptr;
  // The links and the buttons are plain statics and buttons until the link and shaded-button
  // classes take their place; they are attached and used the same way.
  CStatic m_linkHelp;
  CStatic m_linkAbout;
  CStatic m_linkUpdate;
  CButton m_btnReport;
  CButton m_btnBrowse;
  CButton m_btnSpare;
  CButton m_btnShowHistory;
  CButton m_btnRemove;
  CButton m_btnShowPassword;
  CButton m_btnRemoveAll;
  CEnhancedListCtrl m_listHistory;
  int m_bBannerSized = 0;
  int m_bSizingBanner = 0;
  CStatic m_banner;
  int m_nBannerWidth = 0;
  int m_nBannerHeight = 0;
  CStatic m_linkDownload;

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  void OnCancel() override;

  void InitControls();
  void OnSysCommand(UINT nID, LPARAM lParam);
  HCURSOR OnQueryDragIcon();
  void OpenAboutBox();

  // The load command
  void OnShowHistory();
  void OnBrowse();
  void OnDropFiles(HDROP hDropInfo);
  // The load worker's body. It knows the dialog only by its window.
  static UINT LoadHistoryThread(HWND hDlg, LoaderPlatform* platform);

 private:
  LoaderPlatform* m_pLoaderPlatform;
  // A load has been started and has not ended yet: a second Show History waits for it.
  bool m_bLoadPending = false;
};
