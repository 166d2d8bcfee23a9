// A static text of a dialog turned into a link: its own colours, the hand cursor, a colour
// change while the pointer is over it, an optional tooltip, and on a click either the shell
// opens its address or the parent is told with WM_LINK_CLICKED.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

#include "framework/controls.h"
#include "framework/gdi.h"

// Sent (not posted) to the parent by a link in notify-parent mode: wParam is the link's
// control id, lParam 0; the result is not looked at.
inline constexpr UINT WM_LINK_CLICKED = WM_USER + 101;
namespace wm {
struct LinkClicked : MessageBinder<WM_LINK_CLICKED, void(int controlId)> {
  static std::tuple<int> Unpack(WPARAM w, LPARAM) { return {static_cast<int>(w)}; }
};
}  // namespace wm

class CStaticHyperLink : public CStatic {
 public:
  // The tooltip's one tool.
  static constexpr UINT kToolId = 1001;

  CStaticHyperLink();
  ~CStaticHyperLink() override;

  void SetLinkUrl(const std::string& url) { m_strUrl = url; }
  const std::string& GetLinkUrl() const { return m_strUrl; }
  // Replaces the tip's text while m_bTipEnabled is set; does nothing otherwise. Valid once
  // the control is attached.
  void SetTipText(const std::string& text);

  BOOL PreTranslateMessage(MSG* msg) override;

  // Draws in an underlined copy of `font` (kept in m_font), as attaching does with the
  // control's own font; a dialog whose font changes with the DPI hands the new one over here.
  void SetUnderlinedFont(HFONT font);

  // How a click opens the address: the shell's "open" verb, shown minimised. Tests put a
  // recorder here.
  using UrlOpener = std::function<void(const std::string& url)>;
  static UrlOpener s_openUrl;

  bool m_bNotifyParent = false;
  HCURSOR m_hCursor = nullptr;  // the shared system hand cursor, never destroyed
  bool m_bTipEnabled = false;
  bool m_bHover = false;  // the pointer is over the link and the link holds the capture
  CFont m_font;           // the underlined copy of the control's font
  CToolTipCtrl m_toolTip;
  std::string m_strUrl;
  COLORREF m_crHover = RGB(255, 0, 0);
  COLORREF m_crNormal = RGB(60, 60, 60);

 protected:
  void PreSubclassWindow() override;

 private:
  void OnMouseMove(POINT point);
  void OnClicked();
  HBRUSH CtlColor(HDC dc);
  void OnCaptureChanged(HWND newCapture);
  void RedrawNow();
};
