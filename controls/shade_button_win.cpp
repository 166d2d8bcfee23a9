#include "controls/shade_button.h"

#include <cstring>
#include <vector>

#include "controls/background.h"
#include "controls/dpi_win.h"

namespace {

constexpr int kMaxTipWidth = 300;
constexpr int kHoverTintPercent = 20;
constexpr int kIconMargin = 4;     // from the edge to a BS_LEFT or BS_RIGHT icon
constexpr int kCaptionMargin = 4;  // from the edge to the caption
constexpr int kFocusInset = 4;
constexpr int kIconCaptionGap = 2;  // between a centred icon and the caption below it

UINT HorizontalAlignment(UINT style) {
  switch (style & BS_CENTER) {
    case BS_LEFT: return BS_LEFT;
    case BS_RIGHT: return BS_RIGHT;
    default: return BS_CENTER;
  }
}

}  // namespace

CxShadeButton::CxShadeButton()
    : m_crText(::GetSysColor(COLOR_BTNTEXT)), m_crHoverText(::GetSysColor(COLOR_BTNTEXT)) {}

CxShadeButton::~CxShadeButton() { FreeIcons(); }

void CxShadeButton::PreSubclassWindow() {
  CButton::PreSubclassWindow();
  m_nDpi = WindowDpi(m_hWnd);
  MakeFonts();
  const DWORD style = GetStyle();
  m_nTextAlign = HorizontalAlignment(style);
  m_bDefault = (style & BS_TYPEMASK) == BS_DEFPUSHBUTTON;
  // Owner-drawn: the standard button keeps its behaviour (clicks, focus, keyboard, enabling)
  // and no longer paints itself.
  ::SetWindowLongPtrA(m_hWnd, GWL_STYLE,
                      static_cast<LONG_PTR>((style & ~static_cast<DWORD>(BS_TYPEMASK)) | BS_OWNERDRAW));
  ::InvalidateRect(m_hWnd, nullptr, FALSE);
}

void CxShadeButton::SetFaceFont(const char* faceName, int height, int weight, bool italic,
                                bool underline) {
  std::memset(&m_faceFont, 0, sizeof m_faceFont);
  if (faceName) {
    std::strncpy(m_faceFont.lfFaceName, faceName, LF_FACESIZE - 1);
    m_faceFont.lfFaceName[LF_FACESIZE - 1] = '\0';
  }
  m_faceFont.lfHeight = height;
  m_faceFont.lfWeight = weight;
  m_faceFont.lfItalic = italic ? 1 : 0;
  m_faceFont.lfUnderline = underline ? 1 : 0;
  m_bFaceFont = true;
  MakeFonts();
  if (m_hWnd) Invalidate(FALSE);
}

int CxShadeButton::Scaled(int size) const { return ScaleForDpi(size, m_nDpi); }

void CxShadeButton::MakeFonts() {
  if (m_bFaceFont) {
    LOGFONTA scaled = m_faceFont;
    scaled.lfHeight = Scaled(m_faceFont.lfHeight);
    m_font.CreateFontIndirect(&scaled);
  }
  // The stock GUI font is made for the system's DPI; a button on a display of another DPI
  // takes a copy of its own size.
  m_fontDefault.DeleteObject();
  const int systemDpi = SystemDpi();
  LOGFONTA gui{};
  if (m_nDpi != systemDpi && ::GetObjectA(::GetStockObject(DEFAULT_GUI_FONT), sizeof gui, &gui)) {
    gui.lfHeight = RescaleForDpi(gui.lfHeight, systemDpi, m_nDpi);
    m_fontDefault.CreateFontIndirect(&gui);
  }
}

void CxShadeButton::SetDpi(int dpi) {
  if (dpi <= 0 || dpi == m_nDpi) return;
  m_nDpi = dpi;
  MakeFonts();
  LoadIcons();
  if (m_toolTip.m_hWnd) m_toolTip.SetMaxTipWidth(Scaled(kMaxTipWidth));
  if (m_bShaded) ApplyShade();
  if (m_hWnd) Invalidate(FALSE);
}

void CxShadeButton::SetTipTexts(const std::string& text, const std::string& checkedText) {
  m_strTip = text;
  m_strTipChecked = checkedText;
  if (!m_hWnd) return;
  if (!m_toolTip.m_hWnd) {
    if (!m_toolTip.Create(this, TTS_ALWAYSTIP)) return;
    std::vector<char> buffer(m_strTip.begin(), m_strTip.end());
    buffer.push_back('\0');
    TTTOOLINFOA info{};
    info.cbSize = TTTOOLINFOA_V2_SIZE;
    // The whole button is the tool; the tooltip watches its mouse messages itself, so the
    // tip works whatever message loop runs.
    info.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    info.hwnd = GetParent();
    info.uId = reinterpret_cast<UINT_PTR>(m_hWnd);
    info.lpszText = buffer.data();
    m_toolTip.SendMessage(TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&info));
    m_toolTip.SetMaxTipWidth(Scaled(kMaxTipWidth));
    m_strTipShown = m_strTip;
  }
  UpdateTip();
}

std::string CxShadeButton::TipTextForState() const {
  if (m_nCheck == BST_CHECKED && !m_strTipChecked.empty()) return m_strTipChecked;
  return m_strTip;
}

void CxShadeButton::UpdateTip() {
  if (!m_toolTip.m_hWnd) return;
  const std::string text = TipTextForState();
  if (text == m_strTipShown) return;
  std::vector<char> buffer(text.begin(), text.end());
  buffer.push_back('\0');
  TTTOOLINFOA info{};
  info.cbSize = TTTOOLINFOA_V2_SIZE;
  info.uFlags = TTF_IDISHWND;
  info.hwnd = GetParent();
  info.uId = reinterpret_cast<UINT_PTR>(m_hWnd);
  info.lpszText = buffer.data();
  m_toolTip.SendMessage(TTM_UPDATETIPTEXTA, 0, reinterpret_cast<LPARAM>(&info));
  m_strTipShown = text;
}

void CxShadeButton::ApplyShade() {
  if (!m_hWnd) return;
  RECT rc{};
  GetClientRect(&rc);
  BuildShadedBackground(m_dibNormal, rc.right - rc.left, rc.bottom - rc.top);
  m_dibDisabled = m_dibNormal;
  m_dibHover = m_dibNormal;
  m_dibHover.TintPalette(static_cast<uint32_t>(::GetSysColor(COLOR_BTNHIGHLIGHT)),
                         kHoverTintPercent);
  m_bShaded = m_dibNormal.HasBlock();
  Invalidate(FALSE);
}

void CxShadeButton::FreeIcons() {
  for (Icon& icon : m_icons) {
    if (icon.handle) ::DestroyIcon(icon.handle);
    icon = Icon{};
  }
}

void CxShadeButton::SetStateIcons(UINT normalId, UINT alignment, UINT disabledId, UINT hoverId,
                                  int leftOffset) {
  m_nIconIds[kNormal] = normalId;
  m_nIconIds[kDisabled] = disabledId;
  m_nIconIds[kHover] = hoverId;
  LoadIcons();
  m_nIconAlign = HorizontalAlignment(alignment);
  m_nIconOffset = leftOffset;
  if (m_hWnd) Invalidate(FALSE);
}

void CxShadeButton::LoadIcons() {
  FreeIcons();
  for (int kind = 0; kind < kIconKinds; ++kind) {
    if (m_nIconIds[kind] == 0) continue;
    if (HICON icon = LoadIconForDpi(m_nIconIds[kind], m_nDpi))
      m_icons[kind] = Icon{icon, IconSize(icon)};
  }
}

CxShadeButton::Look CxShadeButton::CurrentLook() const {
  if (!IsWindowEnabled()) return Look::Disabled;
  if ((GetState() & BST_PUSHED) || m_nCheck == BST_CHECKED) return Look::Pressed;
  if (m_bHover) return Look::Hover;
  return Look::Normal;
}

const CxShadeButton::Icon* CxShadeButton::IconFor(Look look, bool* greyed) const {
  *greyed = false;
  const Icon& normal = m_icons[kNormal];
  if (!normal.handle) return nullptr;
  switch (look) {
    case Look::Hover:
      return m_icons[kHover].handle ? &m_icons[kHover] : &normal;
    case Look::Disabled:
      if (m_icons[kDisabled].handle) return &m_icons[kDisabled];
      *greyed = true;
      return &normal;
    default:
      return &normal;
  }
}

HFONT CxShadeButton::CaptionFont() const {
  if (m_font.GetSafeHandle()) return m_font;
  if (m_fontDefault.GetSafeHandle()) return m_fontDefault;
  return static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT));
}

SIZE CxShadeButton::CaptionSize(const std::string& caption) const {
  SIZE size{0, 0};
  if (caption.empty()) return size;
  HDC dc = ::GetDC(m_hWnd);
  if (!dc) return size;
  HGDIOBJ old = ::SelectObject(dc, CaptionFont());
  RECT box{0, 0, 0, 0};
  ::DrawTextA(dc, caption.c_str(), static_cast<int>(caption.size()), &box,
              DT_SINGLELINE | DT_CALCRECT);
  ::SelectObject(dc, old);
  ::ReleaseDC(m_hWnd, dc);
  return SIZE{box.right - box.left, box.bottom - box.top};
}

void CxShadeButton::Layout(Look look, RECT* iconRect, RECT* captionRect) const {
  RECT rc{};
  GetClientRect(&rc);
  const int w = rc.right, h = rc.bottom;
  const int shift = look == Look::Pressed ? Scaled(1) : 0;
  const int iconMargin = Scaled(kIconMargin + m_nIconOffset);
  RECT caption{Scaled(kCaptionMargin), 0, w - Scaled(kCaptionMargin), h};
  RECT icon{0, 0, 0, 0};

  bool greyed = false;
  if (const Icon* shown = IconFor(look, &greyed)) {
    const SIZE n = m_icons[kNormal].size;  // the caption keeps its place when icons differ
    const SIZE s = shown->size;
    int x = 0, y = (h - s.cy) / 2;
    switch (m_nIconAlign) {
      case BS_LEFT:
        x = iconMargin;
        caption.left = x + n.cx;
        break;
      case BS_RIGHT:
        x = w - iconMargin - s.cx;
        caption.right = w - iconMargin - n.cx;
        break;
      default: {
        x = (w - s.cx) / 2;
        const SIZE text = CaptionSize(GetWindowText());
        if (text.cy > 0) {
          const int gap = Scaled(kIconCaptionGap);
          const int top = (h - (n.cy + gap + text.cy)) / 2;
          y = top + (n.cy - s.cy) / 2;
          caption.top = top + n.cy + gap;
          caption.bottom = caption.top + text.cy;
        }
        break;
      }
    }
    icon = RECT{x + shift, y + shift, x + shift + s.cx, y + shift + s.cy};
  }
  ::OffsetRect(&caption, shift, shift);
  if (iconRect) *iconRect = icon;
  if (captionRect) *captionRect = caption;
}

RECT CxShadeButton::CaptionRect() const {
  RECT rc{};
  Layout(CurrentLook(), nullptr, &rc);
  return rc;
}

RECT CxShadeButton::IconRect() const {
  RECT rc{};
  Layout(CurrentLook(), &rc, nullptr);
  return rc;
}

void CxShadeButton::DrawFace(HDC dc, const RECT& rc, Look look) {
  const CShadeDib& face = look == Look::Disabled ? m_dibDisabled
                          : look == Look::Normal ? m_dibNormal
                                                 : m_dibHover;
  if (!m_bShaded || face.Width() < rc.right || face.Height() < rc.bottom)
    ::FillRect(dc, &rc, ::GetSysColorBrush(COLOR_BTNFACE));
  if (m_bShaded) {
    face.DrawAt(dc, 0, 0);
    if (look == Look::Pressed) face.DrawAt(dc, Scaled(1), Scaled(1));
  }
  RECT edge = rc;
  if (m_bDefault) {
    ::FrameRect(dc, &edge, ::GetSysColorBrush(COLOR_WINDOWFRAME));
    ::InflateRect(&edge, -1, -1);
  }
  ::DrawEdge(dc, &edge, look == Look::Pressed ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
}

void CxShadeButton::DrawIcon(HDC dc, Look look) {
  bool greyed = false;
  const Icon* icon = IconFor(look, &greyed);
  if (!icon) return;
  RECT at{};
  Layout(look, &at, nullptr);
  if (greyed) {
    ::DrawStateA(dc, nullptr, nullptr, reinterpret_cast<LPARAM>(icon->handle), 0, at.left, at.top,
                 icon->size.cx, icon->size.cy, DST_ICON | DSS_DISABLED);
  } else {
    ::DrawIconEx(dc, at.left, at.top, icon->handle, icon->size.cx, icon->size.cy, 0, nullptr,
                 DI_NORMAL);
  }
}

void CxShadeButton::DrawCaption(HDC dc, Look look) {
  const std::string caption = GetWindowText();
  if (caption.empty()) return;
  RECT box{};
  Layout(look, nullptr, &box);
  UINT format = DT_SINGLELINE | DT_VCENTER;
  format |= m_nTextAlign == BS_LEFT ? DT_LEFT : m_nTextAlign == BS_RIGHT ? DT_RIGHT : DT_CENTER;
  const LRESULT ui = SendMessage(WM_QUERYUISTATE);
  if (ui & UISF_HIDEACCEL) format |= DT_HIDEPREFIX;

  HGDIOBJ old = ::SelectObject(dc, CaptionFont());
  ::SetBkMode(dc, TRANSPARENT);
  const int length = static_cast<int>(caption.size());
  if (look == Look::Disabled) {
    // Embossed: a highlight copy one pixel down and right under the grey text.
    RECT lower = box;
    ::OffsetRect(&lower, 1, 1);
    ::SetTextColor(dc, ::GetSysColor(COLOR_BTNHIGHLIGHT));
    ::DrawTextA(dc, caption.c_str(), length, &lower, format);
    ::SetTextColor(dc, ::GetSysColor(COLOR_GRAYTEXT));
  } else {
    ::SetTextColor(dc, m_bHover ? m_crHoverText : m_crText);
  }
  ::DrawTextA(dc, caption.c_str(), length, &box, format);
  ::SelectObject(dc, old);
}

void CxShadeButton::DrawFocus(HDC dc, const RECT& rc) {
  if (::GetFocus() != m_hWnd) return;
  if (SendMessage(WM_QUERYUISTATE) & UISF_HIDEFOCUS) return;
  const COLORREF colours[2] = {::GetSysColor(COLOR_BTNSHADOW), ::GetSysColor(COLOR_BTNHIGHLIGHT)};
  const int dot = Scaled(1);
  const COLORREF oldBack = ::GetBkColor(dc);
  for (const FocusDot& at : FocusDots(rc.right - rc.left, rc.bottom - rc.top, Scaled(kFocusInset), dot)) {
    const RECT square{rc.left + at.x, rc.top + at.y, rc.left + at.x + dot, rc.top + at.y + dot};
    ::SetBkColor(dc, colours[at.highlight ? 1 : 0]);
    ::ExtTextOutA(dc, 0, 0, ETO_OPAQUE, &square, nullptr, 0, nullptr);
  }
  ::SetBkColor(dc, oldBack);
}

void CxShadeButton::Paint(HDC target) {
  RECT rc{};
  GetClientRect(&rc);
  if (rc.right <= 0 || rc.bottom <= 0) return;
  const Look look = CurrentLook();

  // Drawn off screen and copied in one go, so the face never flickers.
  CBitmap surface;
  CDC memory;
  HDC dc = target;
  if (memory.CreateCompatibleDC(target) &&
      surface.CreateCompatibleBitmap(target, rc.right, rc.bottom)) {
    memory.SelectObject(surface);
    dc = memory;
  }
  DrawFace(dc, rc, look);
  DrawIcon(dc, look);
  DrawCaption(dc, look);
  DrawFocus(dc, rc);
  if (dc != target) ::BitBlt(target, 0, 0, rc.right, rc.bottom, dc, 0, 0, SRCCOPY);
}

LRESULT CxShadeButton::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = ::BeginPaint(m_hWnd, &ps);
      if (dc) Paint(dc);
      ::EndPaint(m_hWnd, &ps);
      return 0;
    }
    case WM_PRINTCLIENT:
      Paint(reinterpret_cast<HDC>(wParam));
      return 0;
    case WM_ERASEBKGND:
      return TRUE;
    case BM_SETCHECK:
      m_nCheck = static_cast<int>(wParam);
      UpdateTip();
      Invalidate(FALSE);
      return 0;
    case BM_GETCHECK:
      return m_nCheck;
    case WM_LBUTTONDBLCLK:
      // An owner-drawn button reports a double click instead of a second click; a push
      // button takes every click as a click.
      msg = WM_LBUTTONDOWN;
      break;
    case BM_SETSTYLE:
      // The dialog manager moves the default from button to button this way; the button
      // takes note and stays owner-drawn.
      m_bDefault = (wParam & BS_TYPEMASK) == BS_DEFPUSHBUTTON;
      wParam = (wParam & ~static_cast<WPARAM>(BS_TYPEMASK)) | BS_OWNERDRAW;
      break;
    case WM_GETDLGCODE: {
      // Answer as a push button, so that the dialog manager makes a focused button the
      // default and Enter clicks the button that has the focus.
      LRESULT code = CButton::WindowProc(msg, wParam, lParam);
      code &= ~static_cast<LRESULT>(DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON);
      return code | DLGC_BUTTON | (m_bDefault ? DLGC_DEFPUSHBUTTON : DLGC_UNDEFPUSHBUTTON);
    }
    case WM_MOUSEMOVE: {
      RECT rc{};
      GetClientRect(&rc);
      const POINT pt{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
      const bool inside = ::PtInRect(&rc, pt) != FALSE;
      if (inside != m_bHover) {
        m_bHover = inside;
        if (inside) {
          TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, m_hWnd, 0};
          ::TrackMouseEvent(&track);
        }
        Invalidate(FALSE);
      }
      break;
    }
    case WM_MOUSELEAVE:
      if (m_bHover) {
        m_bHover = false;
        Invalidate(FALSE);
      }
      break;
    default:
      break;
  }

  const LRESULT result = CButton::WindowProc(msg, wParam, lParam);

  switch (msg) {
    // Every way the button's look can change: the standard button would repaint itself
    // here, and as it is owner-drawn that repaint draws nothing.
    case BM_SETSTATE:
    case BM_SETSTYLE:
    case BM_CLICK:
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
    case WM_ENABLE:
    case WM_SETTEXT:
    case WM_SETFONT:
    case WM_UPDATEUISTATE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CAPTURECHANGED:
    case WM_SIZE:
      if (m_hWnd) Invalidate(FALSE);
      break;
    default:
      break;
  }
  return result;
}
