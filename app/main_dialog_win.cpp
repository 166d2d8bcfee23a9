#include "app/main_dialog.h"

#include <cstdint>

#include "app/about_dialog.h"
#include "commands/report_viewer.h"
#include "commands/website.h"
#include "controls/dpi_win.h"
#include "controls/shaded_background.h"
#include "framework/app.h"
#include "framework/file_dialog.h"
#include "framework/message_box.h"
#include "framework/thread.h"
#include "history/history_table.h"
#include "history/sort.h"
#include "reports/report_types.h"
#include "update/version_check_win.h"
#include "wayglean_settings.h"

namespace {

struct ColumnSpec {
  const char* heading;
  int width;
};
// The visible columns and the blank one after them; the colour columns follow.
constexpr ColumnSpec kColumns[] = {
    {"Website URL", 310}, {"Website Title", 210}, {"Visits", 60}, {"Visited Date", 135}, {"", 0}};

// The shaded buttons' set-up, in the order they are set up.
struct ShadeButtonSetup {
  CxShadeButton CVintrelDlg::*button;
  const char* tip;
  UINT icon, alignment, disabledIcon, hoverIcon;
  int leftOffset;
};

// Sizes at 96 DPI.
constexpr int kHeaderFontHeight = 12;
constexpr int kLinkFontHeight = 13;
constexpr int kNoticeFontHeight = 14;
constexpr int kButtonFontHeight = 12;
constexpr int kRowIconSize = 24;
constexpr int kMenuPictureSize = 13;
constexpr int kIconSize = 32;

constexpr ScaledPicture kBannerPicture{IDB_BANNER, IDB_BANNER_150, IDB_BANNER_200};
constexpr ScaledPicture kMenuPicture{IDB_LAUNCH_WEBSITE, IDB_LAUNCH_WEBSITE_150,
                                     IDB_LAUNCH_WEBSITE_200};

}  // namespace

CVintrelDlg::CVintrelDlg(CWnd* pParent)
    : CDialog(IDD_MAIN_DIALOG, pParent),
      m_pLoaderPlatform(&SystemLoaderPlatform()),
      m_shellOps(SystemShellOps()),
      m_pRemoveAllPlatform(&SystemRemoveAllPlatform()),
      m_downloadVersionList([] { return DownloadVersionList(MAKER_WEB_HOST, 80); }) {
  m_hIcon = ::LoadIconA(AfxGetInstanceHandle(), MAKEINTRESOURCEA(IDR_MAINFRAME));

  // Message map
  Bind<wm::SysCommand>([this](UINT command, LPARAM lParam) { OnSysCommand(command, lParam); });
  Bind<wm::Paint>([this] { OnPaint(); });
  BindCtlColor(
      [this](HDC dc, HWND control, UINT ctlColor) { return OnCtlColor(dc, control, ctlColor); });
  Bind<wm::QueryDragIcon>([this] { return OnQueryDragIcon(); });
  Bind<wm::Activate>([this](UINT state, BOOL, HWND) { OnActivate(state); });
  Bind<wm::EraseBkgnd>([this](HDC dc) { return OnEraseBkgnd(dc); });
  Bind<wm::DropFiles>([this](HDROP drop) { OnDropFiles(drop); });
  Bind<wm::Size>([this](UINT type, int cx, int cy) { OnSize(type, cx, cy); });
  Bind<wm::GetMinMaxInfo>([this](MINMAXINFO* info) { OnGetMinMaxInfo(info); });
  Bind<wm::Timer>([this](UINT_PTR id) { OnTimer(id); });
  Bind<wm::LinkClicked>([this](int controlId) { OnLinkClicked(static_cast<WPARAM>(controlId)); });
  Bind<wm::DpiChanged>([this](int dpi, const RECT* suggested) { OnDpiChanged(dpi, suggested); });
  BindCommand(IDC_SHOW_HISTORY, [this] { OnShowHistory(); });
  BindCommand(IDC_REPORT, [this] { OnReport(); });
  BindCommand(IDC_BROWSE, [this] { OnBrowse(); });
  BindCommand(IDC_BROWSE_FOLDER, [this] { OnBrowseFolder(); });
  BindCommand(IDC_REMOVE, [this] { OnRemove(); });
  BindCommand(ID_LAUNCH_WEBSITE, [this] { OnLaunchWebsite(); });
  BindNotify(IDC_HISTORY_LIST, NM_RCLICK,
             [this](NMHDR* n, LRESULT* r) { OnRclickHistoryList(n, r); });
  BindCommand(IDC_REMOVE_ALL, [this] { OnRemoveAll(); });
  BindNotify(IDC_HISTORY_LIST, LVN_ITEMCHANGED,
             [this](NMHDR* n, LRESULT* r) { OnItemchangedHistoryList(n, r); });
  // The views and what narrows them.
  BindNotify(IDC_VISITS_LIST, NM_RCLICK,
             [this](NMHDR* n, LRESULT* r) { OnRclickHistoryList(n, r); });
  BindCommand(
      IDC_VIEW, [this] { OnViewChanged(); }, CBN_SELCHANGE);
  BindCommand(
      IDC_SEARCH, [this] { OnSearchChanged(); }, EN_CHANGE);
  for (UINT picker : {IDC_DATE_FROM, IDC_DATE_TO})
    BindNotify(picker, DTN_DATETIMECHANGE, [this](NMHDR* n, LRESULT* r) { OnDateChanged(n, r); });
  BindCommand(
      IDC_TIME_ZONE, [this] { OnZoneChanged(); }, CBN_SELCHANGE);
  BindCommand(IDC_INCLUDE_DELETED, [this] { OnIncludeDeletedChanged(); });
}

CVintrelDlg::~CVintrelDlg() = default;

void CVintrelDlg::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_HISTORY_FILE, m_editHistoryFile);
  DDX_Control(pDX, IDC_REPORT, m_btnReport);
  DDX_Control(pDX, IDC_HELP_LINK, m_linkHelp);
  DDX_Control(pDX, IDC_ABOUT_LINK, m_linkAbout);
  DDX_Control(pDX, IDC_BROWSE, m_btnBrowse);
  DDX_Control(pDX, IDC_BROWSE_FOLDER, m_btnBrowseFolder);
  DDX_Control(pDX, IDC_SOURCES_LIST, m_listSources);
  DDX_Control(pDX, IDC_CLEARED_LINE, m_staticCleared);
  DDX_Control(pDX, IDC_SHOW_HISTORY, m_btnShowHistory);
  DDX_Control(pDX, IDC_REMOVE, m_btnRemove);
  DDX_Control(pDX, IDC_SHOW_PASSWORD, m_btnShowPassword);
  DDX_Control(pDX, IDC_HISTORY_LIST, m_listHistory);
  DDX_Control(pDX, IDC_VISITS_LIST, m_listVisits);
  DDX_Control(pDX, IDC_VIEW, m_comboView);
  DDX_Control(pDX, IDC_SEARCH, m_editSearch);
  DDX_Control(pDX, IDC_SEARCH_COUNT, m_staticSearchCount);
  DDX_Control(pDX, IDC_INCLUDE_DELETED, m_checkIncludeDeleted);
  DDX_Control(pDX, IDC_DATE_FROM, m_dateFrom);
  DDX_Control(pDX, IDC_DATE_TO, m_dateTo);
  DDX_Control(pDX, IDC_TIME_ZONE, m_comboTimeZone);
  DDX_Control(pDX, IDC_SPARE_BUTTON, m_btnSpare);
  DDX_Control(pDX, IDC_UPDATE_LINK, m_linkUpdate);
  DDX_Control(pDX, IDC_DOWNLOAD_LINK, m_linkDownload);
  DDX_Control(pDX, IDC_REMOVE_ALL, m_btnRemoveAll);
  DDX_Control(pDX, IDC_BANNER, m_banner);
}

BOOL CVintrelDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  // Every message of the program is owned by this dialog.
  InstallMessageBoxes(m_hWnd);

  if (HMENU systemMenu = GetSystemMenu(FALSE)) {
    const std::string about = LoadResourceString(IDS_ABOUTBOX);
    if (!about.empty()) {
      ::AppendMenuA(systemMenu, MF_SEPARATOR, 0, nullptr);
      ::AppendMenuA(systemMenu, MF_STRING, IDM_ABOUTBOX, about.c_str());
    }
  }

  SetIcon(m_hIcon, TRUE);
  SetIcon(m_hIcon, FALSE);

  // Laid out for the display before anything measures a control.
  // Its design at the DPI may be larger than the screen, as after a change of DPI.
  m_bChangingDpi = true;
  m_layout.Attach(m_hWnd, IDD_MAIN_DIALOG);
  m_bChangingDpi = false;
  m_nDpi = m_layout.Dpi();

  InitControls();

  DragAcceptFiles(TRUE);
  std::string path;
  m_editHistoryFile.SetWindowTextUtf8(GetDefaultHistoryPath(*m_pLoaderPlatform, path) ? path
                                                                                      : kDropHint);

  // The check's notice goes straight to the update link.
  StartVersionCheck(m_linkUpdate, m_downloadVersionList);
  // Copies that a run ended from outside could not remove go now.
  m_pLoaderPlatform->RemoveStalePrivateFolders();
  NoteLeastSize();
  return TRUE;
}

void CVintrelDlg::InitControls() {
  InitHistoryList();
  InitButtons();
  m_brushWhite.CreateSolidBrush(RGB(255, 255, 255));
  if (m_menuList.LoadMenu(IDR_LIST_MENU)) m_pListMenu = m_menuList.GetSubMenu(0);
  LoadMenuPicture();
  InitLinks();
  InitViews();
  InitBanner();
}

void CVintrelDlg::InitHistoryList() {
  m_listHistory.SetExtendedStyle(LVS_EX_INFOTIP | LVS_EX_FULLROWSELECT | LVS_EX_HEADERDRAGDROP);
  for (int column = 0; column < static_cast<int>(std::size(kColumns)); ++column) {
    m_listHistory.InsertColumn(column, kColumns[column].heading, LVCFMT_LEFT,
                               Scaled(kColumns[column].width));
    m_listHistory.SetDesignWidth(column, kColumns[column].width);
  }
  m_listHistory.LockColumnWidth(COL_BLANK);
  m_listHistory.EnableRowColors();
  for (const ColumnSort& sort : kColumnSorts)
    m_listHistory.SetColumnSortKind(sort.column, sort.kind);
  // The arrow stands on the first column although the rows are still in file order.
  m_listHistory.ShowSortIndicator(COL_URL, TRUE);
  m_listHistory.SubclassHeader();
  m_listHistory.SetHeaderHeight(Scaled(kHeaderHeight));

  m_listHistory.m_header.SetFont(MakeFont(m_fontHeader, kHeaderFontHeight, FW_SEMIBOLD), TRUE);
  m_listHistory.SetTipText(kListTipText);
  LoadRowImages();
}

void CVintrelDlg::InitButtons() {
  static constexpr ShadeButtonSetup kButtons[] = {
      {&CVintrelDlg::m_btnShowHistory, kTipShowHistory, IDI_SHOW_HISTORY, BS_LEFT,
       IDI_SHOW_HISTORY_DISABLED, IDI_SHOW_HISTORY_HOVER, 8},
      {&CVintrelDlg::m_btnBrowse, kTipBrowse, IDI_BROWSE, BS_CENTER, IDI_BROWSE_DISABLED,
       IDI_BROWSE_HOVER, 2},
      {&CVintrelDlg::m_btnReport, kTipReport, IDI_REPORT, BS_LEFT, IDI_REPORT_DISABLED,
       IDI_REPORT_HOVER, 10},
      {&CVintrelDlg::m_btnRemove, kTipRemove, IDI_REMOVE, BS_LEFT, IDI_REMOVE_DISABLED,
       IDI_REMOVE_HOVER, 8},
      {&CVintrelDlg::m_btnRemoveAll, kTipRemoveAll, IDI_REMOVE_ALL, BS_LEFT,
       IDI_REMOVE_ALL_DISABLED, IDI_REMOVE_ALL_HOVER, 4},
  };
  m_btnShowHistory.SetFaceFont("MS Shell Dlg", kButtonFontHeight, FW_SEMIBOLD, false, false);
  for (const ShadeButtonSetup& setup : kButtons) {
    CxShadeButton& button = this->*setup.button;
    button.SetTipTexts(setup.tip, "");
    button.ApplyShade();
    button.m_crText = RGB(0, 0, 0);
    button.m_crHoverText = RGB(255, 0, 0);
    button.SetStateIcons(setup.icon, setup.alignment, setup.disabledIcon, setup.hoverIcon,
                         setup.leftOffset);
  }

  m_btnBrowseFolder.SetTipTexts(kTipBrowseFolder, "");
  m_btnBrowseFolder.ApplyShade();
  m_btnBrowseFolder.m_crText = RGB(0, 0, 0);
  m_btnBrowseFolder.m_crHoverText = RGB(255, 0, 0);

  m_btnReport.ShowWindow(SW_HIDE);
  m_btnReport.EnableWindow(FALSE);
  m_btnShowPassword.EnableWindow(FALSE);
  m_btnRemove.EnableWindow(FALSE);
  m_btnRemoveAll.EnableWindow(FALSE);
}

void CVintrelDlg::InitLinks() {
  // The links: bold, not underlined, since the dialog's fonts replace their own.
  m_linkHelp.SetFont(MakeFont(m_fontLink, kLinkFontHeight, FW_BOLD), TRUE);
  m_linkAbout.SetFont(m_fontLink, TRUE);
  m_linkAbout.m_bNotifyParent = true;
  m_linkHelp.SetLinkUrl(PRODUCT_WEB_PAGE);
  m_linkHelp.m_bTipEnabled = true;
  m_linkHelp.SetTipText(kTipHelpLink);

  m_linkUpdate.SetFont(MakeFont(m_fontNotice, kNoticeFontHeight, FW_BOLD), TRUE);
  m_linkUpdate.SetLinkUrl(PRODUCT_WEB_PAGE);
  m_linkUpdate.m_bTipEnabled = true;
  m_linkUpdate.SetTipText(kTipUpdateLink);
  m_linkUpdate.m_toolTip.SetTipBkColor(RGB(255, 255, 204));
  m_linkUpdate.m_toolTip.SetTipTextColor(RGB(0, 0, 0));
  m_linkUpdate.m_crNormal = RGB(0, 0, 0);

  m_linkDownload.SetFont(m_fontNotice, TRUE);
  m_linkDownload.SetLinkUrl(MAKER_DOWNLOAD_PAGE);
  m_linkDownload.m_bTipEnabled = true;
  m_linkDownload.m_crNormal = RGB(0, 0, 0);
  m_linkDownload.m_crHover = RGB(255, 0, 0);
  m_linkDownload.SetTipText(kTipDownloadLink);
}

void CVintrelDlg::InitBanner() {
  // The banner spans the client width with the picture's proportions. Its first measure is
  // the bitmap's own size; without the bitmap it has none and stays as it is.
  if (m_nDpi != kDesignDpi) LoadBannerPicture();
  RECT banner = {};
  m_banner.GetClientRect(&banner);
  m_nBannerWidth = banner.right - banner.left;
  m_nBannerHeight = banner.bottom - banner.top;
  m_bBannerSized = m_nBannerWidth > 0 ? 1 : 0;
  RECT client = {};
  GetClientRect(&client);
  FitBanner(client.right - client.left);
}

void CVintrelDlg::FitBanner(int clientWidth) {
  if (!m_bBannerSized) return;
  const unsigned width = static_cast<unsigned>(clientWidth);
  // Wider than its design, the banner keeps its height and its picture runs on at its right
  // edge: grown in proportion it would cover the controls below it.
  const bool wider = width > static_cast<unsigned>(m_nBannerWidth);
  const unsigned height = wider ? static_cast<unsigned>(m_nBannerHeight)
                                : width * static_cast<unsigned>(m_nBannerHeight) /
                                      static_cast<unsigned>(m_nBannerWidth);
  if (wider && !m_bmpBannerPicture.GetSafeHandle())
    m_bmpBannerPicture.Attach(LoadScaledPicture(kBannerPicture, m_nDpi));
  // The picture control stretches its bitmap pixel by pixel: the dialog's own picture is
  // resampled to the banner's size instead.
  const SIZE shown = BitmapSize(m_bmpBanner);
  if (m_bmpBannerPicture.GetSafeHandle() && width > 0 && height > 0 &&
      (shown.cx != static_cast<LONG>(width) || shown.cy != static_cast<LONG>(height))) {
    CBitmap resized;
    resized.Attach(wider ? WidenBitmap(m_bmpBannerPicture, m_nBannerWidth, m_nBannerHeight,
                                       static_cast<int>(width))
                         : ResizeBitmap(m_bmpBannerPicture, static_cast<int>(width),
                                        static_cast<int>(height)));
    ShowPicture(m_banner, m_bmpBanner, std::move(resized));
  }
  m_banner.SetWindowPos(nullptr, 0, 0, static_cast<int>(width), static_cast<int>(height),
                        SWP_NOZORDER | SWP_NOMOVE | SWP_SHOWWINDOW);
}

void CVintrelDlg::FitTitleColumn() {
  const int rows = m_listHistory.GetItemCount();
  m_listHistory.SetDesignWidth(
      COL_TITLE, rows > kRowsWithoutScrolling ? kTitleWidthScrolling : kTitleWidthFitting);
}

void CVintrelDlg::ShowRows() {
  // Rows the filter hides are rows all the same: they can be reported once shown, and removed.
  const bool anyRows = m_listHistory.Table().RowCount() > 0;
  m_linkDownload.ShowWindow(anyRows ? SW_HIDE : SW_SHOW);
  m_btnReport.ShowWindow(anyRows ? SW_SHOW : SW_HIDE);
  // Without rows Report keeps its state: it is already off after a load, and Remove All only
  // hides it.
  if (anyRows) m_btnReport.EnableWindow(TRUE);
  m_btnRemoveAll.EnableWindow(anyRows);
  FitTitleColumn();
}

HFONT CVintrelDlg::MakeFont(CFont& font, int height, int weight) const {
  font.CreateFont(Scaled(height), 0, 0, 0, weight, FALSE, FALSE, FALSE, ANSI_CHARSET,
                  OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY,
                  DEFAULT_PITCH | FF_DONTCARE, "MS Shell Dlg");
  return font;
}

void CVintrelDlg::LoadWindowIcon() {
  HICON icon = LoadIconAtSize(IDR_MAINFRAME, Scaled(kIconSize));
  if (!icon) return;
  SetIcon(icon, TRUE);
  SetIcon(icon, FALSE);
  m_iconWindow.Attach(icon);  // frees the one it replaces
}

namespace {

// The row icon in amber tones, for rows recovered from deleted records: the same picture, so it
// reads as a row of the history, in the colours of the recovered rows. Each colour takes its
// luminance, never more, so the picture stays valid whether its alpha is premultiplied or not.
HBITMAP AmberPicture(HICON icon) {
  ICONINFO info = {};
  if (!::GetIconInfo(icon, &info)) return nullptr;
  const CBitmap colour(info.hbmColor), mask(info.hbmMask);  // made for the caller
  if (!colour) return nullptr;
  ArgbPicture picture = ReadBitmapPixels(colour);
  for (uint32_t& pixel : picture.pixels) {
    const unsigned blue = pixel & 0xFF, green = (pixel >> 8) & 0xFF, red = (pixel >> 16) & 0xFF;
    const unsigned luminance = (blue * 11u + green * 59u + red * 30u) / 100u;
    pixel = (pixel & 0xFF000000u) | (luminance << 16) | ((luminance * 70u / 100u) << 8) |
            (luminance * 30u / 100u);
  }
  return CreatePictureBitmap(picture);
}

}  // namespace

void CVintrelDlg::LoadRowImages() {
  // A live row shows the row icon; a recovered row, its amber copy.
  const int size = Scaled(kRowIconSize);
  CImageList images;
  images.Create(size, size, ILC_COLOR32, 2, 5);
  const CIcon icon(LoadIconAtSize(IDI_HISTORY_ROW, size));  // the list keeps a copy
  if (icon) {
    images.Add(icon);
    CBitmap amber;
    amber.Attach(AmberPicture(icon));
    if (amber) ::ImageList_Add(images, amber, nullptr);
  }
  m_listHistory.SetImageList(images, LVSIL_SMALL);
  m_listVisits.SetImageList(images, LVSIL_SMALL);
  m_imageList = std::move(images);
}

void CVintrelDlg::LoadMenuPicture() {
  const int size = Scaled(kMenuPictureSize);
  m_bmpLaunchWebsite.Attach(LoadScaledPicture(kMenuPicture, m_nDpi, size, size));
  if (m_pListMenu)
    m_pListMenu->SetMenuItemBitmaps(ID_LAUNCH_WEBSITE, MF_BYCOMMAND, m_bmpLaunchWebsite,
                                    m_bmpLaunchWebsite);
}

void CVintrelDlg::LoadBannerPicture() {
  m_bmpBannerPicture.Attach(LoadScaledPicture(kBannerPicture, m_nDpi));
  const SIZE size = BitmapSize(m_bmpBannerPicture);
  if (size.cx <= 0 || size.cy <= 0) return;
  // Shown at its own size first, as the template's is: the banner's measure is the picture's.
  CBitmap shown;
  shown.Attach(ResizeBitmap(m_bmpBannerPicture, size.cx, size.cy));
  ShowPicture(m_banner, m_bmpBanner, std::move(shown));
  m_nBannerWidth = size.cx;
  m_nBannerHeight = size.cy;
}

void CVintrelDlg::OnDpiChanged(int dpi, const RECT* suggested) {
  if (dpi <= 0) return;
  m_nDpi = dpi;
  m_bChangingDpi = true;
  // The least size of the DPI before would keep the window from the rectangle suggested.
  m_sizeMinTrack = {0, 0};
  m_layout.LayOut(dpi, suggested);
  m_bChangingDpi = false;
  LoadWindowIcon();

  MakeFont(m_fontHeader, kHeaderFontHeight, FW_SEMIBOLD);
  for (CEnhancedListCtrl* list : {&m_listHistory, &m_listVisits}) {
    list->SetDpi(dpi);
    list->SetHeaderHeight(Scaled(kHeaderHeight));
    list->m_header.SetFont(m_fontHeader, TRUE);
  }
  LoadRowImages();
  for (CxShadeButton* button : {&m_btnShowHistory, &m_btnBrowse, &m_btnReport, &m_btnRemove,
                                &m_btnRemoveAll, &m_btnShowPassword, &m_btnSpare})
    button->SetDpi(dpi);
  LoadMenuPicture();

  MakeFont(m_fontLink, kLinkFontHeight, FW_BOLD);
  MakeFont(m_fontNotice, kNoticeFontHeight, FW_BOLD);
  for (CStaticHyperLink* link : {&m_linkHelp, &m_linkAbout}) link->SetFont(m_fontLink, TRUE);
  for (CStaticHyperLink* link : {&m_linkUpdate, &m_linkDownload}) link->SetFont(m_fontNotice, TRUE);

  if (m_bBannerSized) {
    LoadBannerPicture();
    RECT client = {};
    GetClientRect(&client);
    FitBanner(client.right - client.left);
  }
  NoteLeastSize();
  RECT client = {};
  GetClientRect(&client);
  LayOutForSize(client.right - client.left, client.bottom - client.top);
  // The shaded background, its grain included, is drawn anew at the new size.
  Invalidate(TRUE);
  UpdateWindow();
}

void CVintrelDlg::NoteLeastSize() {
  // The window's frame around the design's client area.
  const SIZE client = m_layout.DesignClientSize(m_nDpi);
  RECT window = {}, inside = {};
  GetWindowRect(&window);
  GetClientRect(&inside);
  m_sizeMinTrack = {client.cx + (window.right - window.left) - (inside.right - inside.left),
                    client.cy + (window.bottom - window.top) - (inside.bottom - inside.top)};
}

HBRUSH CVintrelDlg::OnCtlColor(HDC dc, HWND control, UINT ctlColor) {
  // The base reflects the message to the links, which set their own colours.
  HBRUSH brush = CDialog::OnCtlColor(dc, control, ctlColor);
  switch (::GetDlgCtrlID(control)) {
    case IDC_CLEARED_LINE:
      ::SetTextColor(dc, RGB(154, 76, 26));
      ::SetBkMode(dc, TRANSPARENT);
      return static_cast<HBRUSH>(::GetStockObject(NULL_BRUSH));
    case IDC_FILE_LABEL:
    case IDC_SEARCH_COUNT:
      ::SetBkMode(dc, TRANSPARENT);
      return static_cast<HBRUSH>(::GetStockObject(NULL_BRUSH));
    case IDC_HISTORY_FILE:
    case IDC_SPARE_EDIT: ::SetBkColor(dc, RGB(255, 255, 255)); return m_brushWhite;
    default: return brush;
  }
}

void CVintrelDlg::OnPaint() {
  CPaintDC dc(this);
  if (m_bSizingBanner) return;
  if (IsIconic()) {
    SendMessage(WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc.GetSafeHdc()), 0);
    RECT client = {};
    GetClientRect(&client);
    const int x = (client.right - client.left - ::GetSystemMetrics(SM_CXICON) + 1) / 2;
    const int y = (client.bottom - client.top - ::GetSystemMetrics(SM_CYICON) + 1) / 2;
    ::DrawIcon(dc, x, y, m_hIcon);
    return;
  }
  PaintShadedBackground(m_hWnd, dc, m_background);
}

// OnPaint covers the whole client area: nothing to erase.
BOOL CVintrelDlg::OnEraseBkgnd(HDC) { return TRUE; }

void CVintrelDlg::OnSize(UINT type, int cx, int cy) {
  Default();
  // A change of DPI lays the dialog out itself once everything is made for the new DPI.
  if (m_bChangingDpi) return;
  if (type == SIZE_RESTORED || type == SIZE_MAXIMIZED) LayOutForSize(cx, cy);
  if (!m_bBannerSized || (type != SIZE_RESTORED && type != SIZE_MAXIMIZED)) return;
  // The banner's move would paint the dialog half done; the paint after it does it whole.
  m_bSizingBanner = 1;
  FitBanner(cx);
  m_bSizingBanner = 0;
  Invalidate(FALSE);
  UpdateWindow();
}

void CVintrelDlg::OnActivate(UINT state) {
  // The dialog's own handling puts the keyboard focus back on the control that had it.
  Default();
  if (state == WA_INACTIVE) return;
  Invalidate(TRUE);
  UpdateWindow();
}

void CVintrelDlg::OnSysCommand(UINT nID, LPARAM) {
  if ((nID & 0xFFF0) == IDM_ABOUTBOX) OpenAboutBox();
  else Default();
}

void CVintrelDlg::OpenAboutBox() {
  CAboutDlg about;
  about.DoModal();
}

LRESULT CVintrelDlg::OnLinkClicked(WPARAM controlId) {
  if (controlId == IDC_ABOUT_LINK) OpenAboutBox();
  return 0;
}

HCURSOR CVintrelDlg::OnQueryDragIcon() { return reinterpret_cast<HCURSOR>(m_hIcon); }

void CVintrelDlg::OnCancel() {
  // Closing the window ends a load that runs, which then removes its private copies.
  StopLoad();
  CDialog::OnCancel();
}
