#include "app/about_dialog.h"

#include "controls/background.h"
#include "resources/resource.h"
#include "wayglean_settings.h"

#ifndef IDC_ABOUT_LICENSE
#define IDC_ABOUT_LICENSE 1014
#endif

CAboutDlg::CAboutDlg() : CDialog(IDD_ABOUTBOX) {
  BindMessage(WM_PAINT, [this](WPARAM, LPARAM) {
    OnPaint();
    return LRESULT{0};
  });
  BindCtlColor([this](HDC dc, HWND control, UINT ctlColor) {
    return OnCtlColor(dc, control, ctlColor);
  });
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

  m_fontVersion.CreateFont(14, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, ANSI_CHARSET,
                           OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY,
                           DEFAULT_PITCH | FF_DONTCARE, "Verdana");
  ::SendDlgItemMessageA(m_hWnd, IDC_ABOUT_VERSION, WM_SETFONT,
                        reinterpret_cast<WPARAM>(m_fontVersion.GetSafeHandle()), TRUE);
  return TRUE;
}

bool CAboutDlg::IsTransparentText(int controlId) {
  switch (controlId) {
    case IDC_ABOUT_VERSION:
    case IDC_ABOUT_LICENSE:
    case IDC_ABOUT_AUTHOR:
    case IDC_ABOUT_WEBSITE:
    case IDC_ABOUT_NOTICE:
    case IDC_ABOUT_EMAIL:
      return true;
    default:
      return false;
  }
}

HBRUSH CAboutDlg::OnCtlColor(HDC dc, HWND control, UINT ctlColor) {
  // The base reflects the message to the link, which sets its own colours.
  HBRUSH brush = CDialog::OnCtlColor(dc, control, ctlColor);
  if (IsTransparentText(::GetDlgCtrlID(control))) {
    ::SetBkMode(dc, TRANSPARENT);
    return static_cast<HBRUSH>(::GetStockObject(NULL_BRUSH));
  }
  return brush;
}

void CAboutDlg::OnPaint() { PaintShadedBackground(m_hWnd, m_background); }
