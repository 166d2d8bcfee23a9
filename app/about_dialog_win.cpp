/*
 * Sets the box up once in OnInitDialog, after which the handlers bound in the constructor answer
 * DPI changes, painting and control colouring. MakeVersionFont and LoadPicture take their sizes
 * from m_nDpi, so it is set before either runs. OnPaint shades the window, and OnCtlColor keeps
 * the listed texts from covering that shading.
 */
#include "app/about_dialog.h"

#include "controls/dpi_win.h"
#include "controls/shaded_background.h"
#include "resources/resource.h"
#include "wayglean_settings.h"

namespace {

// Sizes at 96 DPI.
constexpr int kVersionFontHeight = 14;
constexpr int kPictureSize = 64;

constexpr ScaledPicture kPicture{IDB_ABOUT_PICTURE, IDB_ABOUT_PICTURE_150, IDB_ABOUT_PICTURE_200};

}  // namespace

CAboutDlg::CAboutDlg() : CDialog(IDD_ABOUTBOX) {
  Bind<wm::DpiChanged>([this](int dpi, const RECT* suggested) { OnDpiChanged(dpi, suggested); });
  Bind<wm::Paint>([this] { OnPaint(); });
  BindCtlColor(
      [this](HDC dc, HWND control, UINT ctlColor) { return OnCtlColor(dc, control, ctlColor); });
}

void CAboutDlg::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_ABOUT_WEBSITE, m_linkWebsite);
  DDX_Control(pDX, IDC_ABOUT_VERSION, m_staticVersion);
}

BOOL CAboutDlg::OnInitDialog() {
  CDialog::OnInitDialog();

  m_linkWebsite.SetLinkUrl(PRODUCT_WEB_PAGE);
  m_linkWebsite.m_crNormal = RGB(0, 0, 102);
  m_linkWebsite.m_bTipEnabled = true;
  m_linkWebsite.SetTipText("Click here to get the latest version of Wayglean");

  m_layout.Attach(m_hWnd, IDD_ABOUTBOX);
  m_nDpi = m_layout.Dpi();
  MakeVersionFont();
  if (m_nDpi != kDesignDpi) LoadPicture();
  return TRUE;
}

void CAboutDlg::MakeVersionFont() {
  // The height is 14 at 96 DPI and 21 at 144. WM_SETFONT passes only the handle, so the font is a
  // member that outlives this call.
  m_fontVersion.CreateFont(ScaleForDpi(kVersionFontHeight, m_nDpi), 0, 0, 0, FW_BOLD, FALSE, FALSE,
                           FALSE, ANSI_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                           ANTIALIASED_QUALITY, DEFAULT_PITCH | FF_DONTCARE, "Verdana");
  ::SendDlgItemMessageA(m_hWnd, IDC_ABOUT_VERSION, WM_SETFONT,
                        reinterpret_cast<WPARAM>(m_fontVersion.GetSafeHandle()), TRUE);
}

// The picture is recognised by its static type rather than by an ID: the first child whose type
// bits equal SS_BITMAP, or null if there is none.
HWND CAboutDlg::PictureWindow() const {
  for (HWND child = ::GetWindow(m_hWnd, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT))
    if ((::GetWindowLongA(child, GWL_STYLE) & SS_TYPEMASK) == SS_BITMAP) return child;
  return nullptr;
}

void CAboutDlg::LoadPicture() {
  const int size = ScaleForDpi(kPictureSize, m_nDpi);
  CBitmap bitmap;
  bitmap.Attach(LoadScaledPicture(kPicture, m_nDpi, size, size));
  ShowPicture(PictureWindow(), m_bmpPicture, std::move(bitmap));
}

void CAboutDlg::OnDpiChanged(int dpi, const RECT* suggested) {
  if (dpi <= 0) return;
  m_nDpi = dpi;
  m_layout.LayOut(dpi, suggested);
  // Follows LayOut, so that the link takes the layout's font for the new DPI.
  m_linkWebsite.SetUnderlinedFont(m_layout.Font());
  MakeVersionFont();
  // Unlike at opening, this runs at 96 DPI too, since the control may still show a picture made
  // for another DPI.
  LoadPicture();
  Invalidate(TRUE);
  UpdateWindow();
}

bool CAboutDlg::IsTransparentText(int controlId) {
  switch (controlId) {
    case IDC_ABOUT_VERSION:
    case IDC_ABOUT_LICENSE:
    case IDC_ABOUT_AUTHOR:
    case IDC_ABOUT_WEBSITE:
    case IDC_ABOUT_NOTICE:
    case IDC_ABOUT_EMAIL: return true;
    default: return false;
  }
}

HBRUSH CAboutDlg::OnCtlColor(HDC dc, HWND control, UINT ctlColor) {
  // The base reflects the message to the link, which sets its own colours.
  HBRUSH brush = CDialog::OnCtlColor(dc, control, ctlColor);
  if (IsTransparentText(::GetDlgCtrlID(control))) {
    ::SetBkMode(dc, TRANSPARENT);
    // The null brush paints nothing, so the shading stays visible behind the text; colours already
    // set on the DC still apply.
    return static_cast<HBRUSH>(::GetStockObject(NULL_BRUSH));
  }
  return brush;
}

void CAboutDlg::OnPaint() { PaintShadedBackground(m_hWnd, m_background); }
