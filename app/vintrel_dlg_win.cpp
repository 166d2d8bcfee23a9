#include "app/vintrel_dlg.h"

#include "app/about_dialog.h"
#include "framework/app.h"
#include "framework/message_box.h"
#include "history/history_table.h"
#include "history/sort.h"

namespace {

struct ColumnSpec {
  const char* heading;
  int width;
};
// The visible columns and the blank one after them; the colour columns follow.
constexpr ColumnSpec kColumns[] = {
    {"Website URL", 310}, {"Website Title", 210}, {"Visits", 60}, {"Visited Date", 135}, {"", 0}};

}  // namespace

CVintrelDlg::CVintrelDlg(CWnd* pParent)
    : CDialog(IDD_MAIN_DIALOG, pParent), m_pLoaderPlatform(&SystemLoaderPlatform()) {
  m_hIcon = ::LoadIconA(AfxGetInstanceHandle(), MAKEINTRESOURCEA(IDR_MAINFRAME));

  // Message map
  BindMessage(WM_SYSCOMMAND, [this](WPARAM w, LPARAM l) {
    OnSysCommand(static_cast<UINT>(w), l);
    return LRESULT{0};
  });
  BindMessage(WM_QUERYDRAGICON,
              [this](WPARAM, LPARAM) { return reinterpret_cast<LRESULT>(OnQueryDragIcon()); });
  BindMessage(WM_DROPFILES, [this](WPARAM w, LPARAM) {
    OnDropFiles(reinterpret_cast<HDROP>(w));
    return LRESULT{0};
  });
  BindCommand(IDC_SHOW_HISTORY, [this] { OnShowHistory(); });
  BindCommand(IDC_BROWSE, [this] { OnBrowse(); });
}

CVintrelDlg::~CVintrelDlg() = default;

void CVintrelDlg::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_HISTORY_FILE, m_editHistoryFile);
  DDX_Control(pDX, IDC_REPORT, m_btnReport);
  DDX_Control(pDX, IDC_HELP_LINK, m_linkHelp);
  DDX_Control(pDX, IDC_ABOUT_LINK, m_linkAbout);
  DDX_Control(pDX, IDC_BROWSE, m_btnBrowse);
  DDX_Control(pDX, IDC_SHOW_HISTORY, m_btnShowHistory);
  DDX_Control(pDX, IDC_REMOVE, m_btnRemove);
  DDX_Control(pDX, IDC_SHOW_PASSWORD, m_btnShowPassword);
  DDX_Control(pDX, IDC_HISTORY_LIST, m_listHistory);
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

  InitControls();

  DragAcceptFiles(TRUE);
  std::string path;
  m_editHistoryFile.SetWindowText(GetDefaultHistoryPath(*m_pLoaderPlatform, path) ? path
                                                                                   : kDropHint);

  // The version check starts here, on its own worker thread.

  return TRUE;
}

void CVintrelDlg::InitControls() {
  m_listHistory.SetExtendedStyle(LVS_EX_INFOTIP | LVS_EX_FULLROWSELECT | LVS_EX_HEADERDRAGDROP);
  for (int column = 0; column < static_cast<int>(std::size(kColumns)); ++column)
    m_listHistory.InsertColumn(column, kColumns[column].heading, LVCFMT_LEFT,
                               kColumns[column].width);
  m_listHistory.LockColumnWidth(COL_BLANK);
  m_listHistory.EnableRowColors();
  m_listHistory.SetColumnSortKind(COL_VISITS, SORT_NUMBER);
  m_listHistory.SetColumnSortKind(COL_DATE, SORT_DATE);
  m_listHistory.SetColumnSortKind(COL_TITLE, SORT_TEXT);
  m_listHistory.SetColumnSortKind(COL_URL, SORT_TEXT);
  // The arrow stands on the first column although the rows are still in file order.
  m_listHistory.ShowSortIndicator(COL_URL, TRUE);
  m_listHistory.SubclassHeader();
  m_listHistory.SetHeaderHeight(28);

  m_fontHeader.CreateFont(12, 0, 0, 0, FW_SEMIBOLD, FALSE, FALSE, FALSE, ANSI_CHARSET,
                          OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY,
                          DEFAULT_PITCH | FF_DONTCARE, "MS Shell Dlg");
  m_listHistory.m_header.SetFont(m_fontHeader, TRUE);

  // Rows carry no image of their own: every row shows this one icon.
  m_imageList.Create(24, 24, ILC_COLOR32, 1, 5);
  m_imageList.Add(::LoadIconA(AfxGetInstanceHandle(), MAKEINTRESOURCEA(IDI_HISTORY_ROW)));
  m_listHistory.SetImageList(m_imageList, LVSIL_SMALL);

  // The shaded buttons' faces, fonts, tips and icons are set up here.

  m_btnReport.ShowWindow(SW_HIDE);
  m_btnReport.EnableWindow(FALSE);
  m_btnShowPassword.EnableWindow(FALSE);
  m_btnRemove.EnableWindow(FALSE);
  m_btnRemoveAll.EnableWindow(FALSE);

  // The white brush of the edit boxes and the list's context menu are made here.

  m_listHistory.SetTipText(kListTipText);

  // The links (fonts, addresses, tips, colours) and the banner's size are set up here.
}

void CVintrelDlg::OnSysCommand(UINT nID, LPARAM) {
  if ((nID & 0xFFF0) == IDM_ABOUTBOX)
    OpenAboutBox();
  else
    Default();
}

void CVintrelDlg::OpenAboutBox() {
  CAboutDlg about;
  about.DoModal();
}

HCURSOR CVintrelDlg::OnQueryDragIcon() { return reinterpret_cast<HCURSOR>(m_hIcon); }

void CVintrelDlg::OnCancel() { CDialog::OnCancel(); }
