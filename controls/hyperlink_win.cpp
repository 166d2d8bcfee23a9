#include "controls/hyperlink.h"

#include <shellapi.h>

CStaticHyperLink::UrlOpener CStaticHyperLink::s_openUrl = [](const std::string& url) {
  ::ShellExecuteA(nullptr, "open", url.c_str(), nullptr, nullptr, SW_SHOWMINIMIZED);
};

CStaticHyperLink::CStaticHyperLink() {
  Bind<wm::MouseMove>([this](UINT, POINT at) {
    Default();
    OnMouseMove(at);
  });
  Bind<wm::SetCursor>([this](HWND, UINT, UINT) {
    ::SetCursor(m_hCursor);
    return TRUE;
  });
  Bind<wm::CaptureChanged>([this](HWND newCapture) {
    Default();
    OnCaptureChanged(newCapture);
  });
  // The tip covers the whole link, also once the link is laid out anew for another DPI.
  Bind<wm::Size>([this](UINT, int, int) {
    Default();
    if (m_toolTip.m_hWnd) {
      RECT client{};
      GetClientRect(&client);
      m_toolTip.SetToolRect(this, kToolId, &client);
    }
  });
  BindReflectedCommand(STN_CLICKED, [this] { OnClicked(); });
  BindReflectedCtlColor([this](HDC dc, UINT) { return CtlColor(dc); });
}

CStaticHyperLink::~CStaticHyperLink() {
  if (m_hWnd && ::GetCapture() == m_hWnd) ::ReleaseCapture();
}

void CStaticHyperLink::PreSubclassWindow() {
  CStatic::PreSubclassWindow();
  // A click on a static control only reaches the parent with SS_NOTIFY.
  ::SetWindowLongA(m_hWnd, GWL_STYLE, ::GetWindowLongA(m_hWnd, GWL_STYLE) | SS_NOTIFY);

  SetUnderlinedFont(GetFont());

  m_hCursor = ::LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_HAND));
  SendMessage(STM_SETIMAGE, IMAGE_CURSOR, reinterpret_cast<LPARAM>(m_hCursor));

  // TTS_ALWAYSTIP: the tip also shows while the dialog is inactive.
  if (m_toolTip.Create(this, TTS_ALWAYSTIP)) {
    RECT client{};
    GetClientRect(&client);
    m_toolTip.AddTool(this, "", &client, kToolId);
    m_toolTip.ShowWindow(SW_HIDE);
  }
}

void CStaticHyperLink::SetUnderlinedFont(HFONT font) {
  LOGFONTA logFont{};
  if (!font || !::GetObjectA(font, sizeof logFont, &logFont)) return;
  logFont.lfUnderline = 1;
  CFont underlined;
  if (!underlined.CreateFontIndirect(&logFont)) return;
  SetFont(underlined, TRUE);
  m_font = std::move(underlined);  // the one it replaces is no longer drawn
}

void CStaticHyperLink::SetTipText(const std::string& text) {
  if (!m_bTipEnabled || !m_toolTip.m_hWnd) return;
  m_toolTip.UpdateTipText(text, this, kToolId);
}

BOOL CStaticHyperLink::PreTranslateMessage(MSG* msg) {
  if (m_toolTip.m_hWnd) m_toolTip.RelayEvent(msg);
  return CStatic::PreTranslateMessage(msg);
}

void CStaticHyperLink::RedrawNow() {
  RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
}

void CStaticHyperLink::OnMouseMove(POINT point) {
  if (!m_bHover) {
    m_bHover = true;
    RedrawNow();
    SetCapture();
    return;
  }
  RECT client{};
  GetClientRect(&client);
  if (::PtInRect(&client, point)) return;
  m_bHover = false;
  ::ReleaseCapture();
  RedrawNow();
}

void CStaticHyperLink::OnCaptureChanged(HWND newCapture) {
  // Another window took the mouse (a dialog opened, the user switched away): the pointer is
  // no longer known to be over the link, so it shows its normal colour again.
  if (!m_bHover || newCapture == m_hWnd) return;
  m_bHover = false;
  RedrawNow();
}

void CStaticHyperLink::OnClicked() {
  if (m_bNotifyParent) {
    ::SendMessageA(GetParent(), WM_LINK_CLICKED, static_cast<WPARAM>(GetDlgCtrlID()), 0);
  } else {
    if (s_openUrl) s_openUrl(m_strUrl);
    // The pointer is over the link it just clicked: hover again, with the capture, whatever
    // the shell did to the capture meanwhile.
    SetCapture();
    m_bHover = true;
  }
  if (m_hWnd) Invalidate(TRUE);
}

HBRUSH CStaticHyperLink::CtlColor(HDC dc) {
  ::SetTextColor(dc, m_bHover ? m_crHover : m_crNormal);
  ::SetBkMode(dc, TRANSPARENT);
  return static_cast<HBRUSH>(::GetStockObject(NULL_BRUSH));
}
