/*
 * Turns a standard push button into an owner-drawn one that paints its own shaded face, icon,
 * caption and focus ring. The constructor binds window messages to handlers that record the new
 * state or let the default handling run, then invalidate; the drawing itself happens in Paint, for
 * WM_PAINT and WM_PRINTCLIENT alike. Paint reduces the enabled, pushed, checked and hover state to
 * one Look, from which the layout, face and icon follow. Fonts, icons and tip width are made from
 * stored unscaled values and m_nDpi, so they must be rebuilt whenever m_nDpi changes.
 */
#include "controls/shade_button.h"

#include <cstring>

#include "controls/dpi_win.h"
#include "controls/shaded_background.h"

namespace {

constexpr int kMaxTipWidth = 300;
constexpr int kHoverTintPercent = 20;

// BS_CENTER is BS_LEFT and BS_RIGHT together, so it serves as the mask for both bits. With neither
// bit set the result is also BS_CENTER, the normal placement for a push button.
UINT HorizontalAlignment(UINT style) {
  switch (style & BS_CENTER) {
    case BS_LEFT: return BS_LEFT;
    case BS_RIGHT: return BS_RIGHT;
    default: return BS_CENTER;
  }
}

ButtonIconAlign IconAlign(UINT alignment) {
  switch (alignment) {
    case BS_LEFT: return ButtonIconAlign::Left;
    case BS_RIGHT: return ButtonIconAlign::Right;
    default: return ButtonIconAlign::Centre;
  }
}

RECT ToRect(const ButtonRect& r) { return RECT{r.left, r.top, r.right, r.bottom}; }

}  // namespace

CxShadeButton::CxShadeButton()
    : m_crText(::GetSysColor(COLOR_BTNTEXT)), m_crHoverText(::GetSysColor(COLOR_BTNTEXT)) {
  Bind<wm::Paint>([this] {
    CPaintDC dc(this);
    if (dc) Paint(dc);
  });
  Bind<wm::PrintClient>([this](HDC dc, UINT) { Paint(dc); });
  // Claims the erase as done: Paint covers the whole client area, and a separate erase would
  // flicker before it.
  Bind<wm::EraseBkgnd>([](HDC) { return TRUE; });
  // The check state lives in m_nCheck because Windows keeps none for push buttons or owner-drawn
  // ones. The tip follows it, since a checked button may have a text of its own.
  Bind<bm::SetCheck>([this](int check) {
    m_nCheck = check;
    UpdateTip();
    Invalidate(FALSE);
  });
  Bind<bm::GetCheck>([this] { return m_nCheck; });
  // An owner-drawn button reports a double click instead of a second click; a push button
  // takes every click as a click.
  Bind<wm::LButtonDblClk>([this](UINT keys, POINT at) {
    DefWindowProc(WM_LBUTTONDOWN, keys, MAKELPARAM(at.x, at.y));
    if (m_hWnd) Invalidate(FALSE);
  });
  Bind<bm::SetStyle>([this](UINT style, BOOL redraw) { OnSetStyle(style, redraw); });
  Bind<wm::GetDlgCode>([this](UINT, MSG*) { return OnGetDlgCode(); });
  Bind<wm::MouseMove>([this](UINT, POINT at) { OnMouseMove(at); });
  Bind<wm::MouseLeave>([this] { OnMouseLeave(); });
  // Every other way the button's look can change.
  Bind<bm::SetState>([this](BOOL) { RepaintAfterDefault(); });
  Bind<bm::Click>([this] { RepaintAfterDefault(); });
  Bind<wm::SetFocus>([this](HWND) { RepaintAfterDefault(); });
  Bind<wm::KillFocus>([this](HWND) { RepaintAfterDefault(); });
  // Switching on or off, and a new caption, change only the look, which this button paints.
  // The standard button would first have its parent draw it at once (it is owner-drawn), which
  // under Wine takes milliseconds a button, and a load switches six of them off and on. On
  // Windows the parent's drawing is cheaper, but it is still a second paint of the same button,
  // so the reason holds there too.
  Bind<wm::Enable>([this](BOOL) { Invalidate(FALSE); });
  Bind<wm::SetText>([this](const char* text) {
    // Stores the caption without entering the button class's own handler; DrawCaption reads it
    // back through GetWindowText.
    const BOOL set =
        static_cast<BOOL>(::DefWindowProcA(m_hWnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)));
    Invalidate(FALSE);
    return set;
  });
  Bind<wm::SetFont>([this](HFONT, BOOL) { RepaintAfterDefault(); });
  Bind<wm::UpdateUIState>([this](UINT, UINT) { RepaintAfterDefault(); });
  Bind<wm::LButtonDown>([this](UINT, POINT) { RepaintAfterDefault(); });
  Bind<wm::LButtonUp>([this](UINT, POINT) { RepaintAfterDefault(); });
  Bind<wm::KeyDown>([this](UINT, UINT, UINT) { RepaintAfterDefault(); });
  Bind<wm::KeyUp>([this](UINT, UINT, UINT) { RepaintAfterDefault(); });
  Bind<wm::CaptureChanged>([this](HWND) { RepaintAfterDefault(); });
  Bind<wm::Size>([this](UINT, int, int) { RepaintAfterDefault(); });
}

// Reads everything it needs from the old style before replacing it. BS_DEFPUSHBUTTON is a value of
// the same type field that BS_OWNERDRAW takes over, so the default state would be lost if
// m_bDefault were not set first. The DPI comes before MakeFonts, which scales by it.
void CxShadeButton::PreSubclassWindow() {
  CButton::PreSubclassWindow();
  m_nDpi = WindowDpi(m_hWnd);
  MakeFonts();
  const DWORD style = GetStyle();
  m_nTextAlign = HorizontalAlignment(style);
  m_bDefault = (style & BS_TYPEMASK) == BS_DEFPUSHBUTTON;
  // Owner-drawn: the standard button keeps its behaviour (clicks, focus, keyboard, enabling)
  // and no longer paints itself.
  ::SetWindowLongPtrA(
      m_hWnd, GWL_STYLE,
      static_cast<LONG_PTR>((style & ~static_cast<DWORD>(BS_TYPEMASK)) | BS_OWNERDRAW));
  ::InvalidateRect(m_hWnd, nullptr, FALSE);
}

// Keeps the height unscaled in m_faceFont; MakeFonts scales a copy. It may be called before the
// window exists, and PreSubclassWindow then makes the font again at the window's DPI.
void CxShadeButton::SetFaceFont(const char* faceName, int height, int weight, bool italic,
                                bool underline) {
  std::memset(&m_faceFont, 0, sizeof m_faceFont);
  if (faceName) {
    // strncpy writes no terminator when the name fills the space, hence the explicit one on the
    // next line. Longer names are cut to LF_FACESIZE - 1 characters.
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
    // Scaling a copy keeps rounding from adding up over several DPI changes.
    LOGFONTA scaled = m_faceFont;
    scaled.lfHeight = Scaled(m_faceFont.lfHeight);
    m_font.CreateFontIndirect(&scaled);
  }
  // The stock GUI font is made for the system's DPI; a button on a display of another DPI
  // takes a copy of its own size.
  m_fontDefault.DeleteObject();
  const int systemDpi = SystemDpi();
  LOGFONTA gui{};
  // At the system's own DPI m_fontDefault stays empty, and CaptionFont falls through to the stock
  // font.
  if (m_nDpi != systemDpi && ::GetObjectA(::GetStockObject(DEFAULT_GUI_FONT), sizeof gui, &gui)) {
    gui.lfHeight = RescaleForDpi(gui.lfHeight, systemDpi, m_nDpi);
    m_fontDefault.CreateFontIndirect(&gui);
  }
}

// m_nDpi has to be set first, because MakeFonts, LoadIcons and Scaled all read it. A zero,
// negative or unchanged DPI does nothing, which spares the reloading.
void CxShadeButton::SetDpi(int dpi) {
  if (dpi <= 0 || dpi == m_nDpi) return;
  m_nDpi = dpi;
  MakeFonts();
  LoadIcons();
  if (m_toolTip.m_hWnd) m_toolTip.SetMaxTipWidth(Scaled(kMaxTipWidth));
  if (m_bShaded) ApplyShade();
  if (m_hWnd) Invalidate(FALSE);
}

// Without a window only the texts are stored, and the tooltip is not created by that call. Later
// calls reuse the existing tooltip and merely update its text.
void CxShadeButton::SetTipTexts(const std::string& text, const std::string& checkedText) {
  m_strTip = text;
  m_strTipChecked = checkedText;
  if (!m_hWnd) return;
  if (!m_toolTip.m_hWnd) {
    if (!m_toolTip.Create(this, TTS_ALWAYSTIP)) return;
    m_toolTip.AddWindowTool(this, m_strTip);
    m_toolTip.SetMaxTipWidth(Scaled(kMaxTipWidth));
    // The tool was added with the unchecked text, so that is what the control holds now; UpdateTip
    // then switches it if the button is already checked.
    m_strTipShown = m_strTip;
  }
  UpdateTip();
}

// An empty checked text means that the normal tip serves both states.
std::string CxShadeButton::TipTextForState() const {
  if (m_nCheck == BST_CHECKED && !m_strTipChecked.empty()) return m_strTipChecked;
  return m_strTip;
}

// m_strTipShown mirrors the text held by the tooltip control, so a check message that changes
// nothing does not touch the control. Each change of the text must keep the two in step.
void CxShadeButton::UpdateTip() {
  if (!m_toolTip.m_hWnd) return;
  const std::string text = TipTextForState();
  if (text == m_strTipShown) return;
  m_toolTip.UpdateWindowToolText(this, text);
  m_strTipShown = text;
}

// Builds the picture once at the present client size and copies it for the other states. The grain
// is random, so building each state separately would make the grain jump whenever the look
// changes.
void CxShadeButton::ApplyShade() {
  if (!m_hWnd) return;
  RECT rc{};
  GetClientRect(&rc);
  BuildShadedBackground(m_dibNormal, rc.right - rc.left, rc.bottom - rc.top);
  m_dibDisabled = m_dibNormal;
  m_dibHover = m_dibNormal;
  // Only the colour table changes, not the pixels. A channel of 192 with a highlight of 255
  // becomes (20 * 255 + 80 * 192) / 100 = 204.
  m_dibHover.TintPalette(static_cast<uint32_t>(::GetSysColor(COLOR_BTNHIGHLIGHT)),
                         kHoverTintPercent);
  // False when the block could not be allocated; DrawFace then uses the plain face colour.
  m_bShaded = m_dibNormal.HasBlock();
  Invalidate(FALSE);
}

// The ids are kept so that SetDpi can load the icons again at another size. An id of 0 means no
// icon of that kind, and without a normal icon the other two are not shown either.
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
  for (int kind = 0; kind < kIconKinds; ++kind) {
    // Emptied first, so an id of 0 or a failed load leaves a null handle, which IconFor reads as
    // absent, and not the icon from the previous DPI.
    m_icons[kind] = Icon{};
    if (m_nIconIds[kind] == 0) continue;
    if (HICON icon = LoadIconForDpi(m_nIconIds[kind], m_nDpi))
      m_icons[kind] = Icon{CIcon(icon), IconSize(icon)};
  }
}

// The order of the tests is the priority: disabled wins over pressed, and pressed over hover. A
// checked button under the mouse therefore looks pressed, and the hover still shows in its caption
// colour.
CxShadeButton::Look CxShadeButton::CurrentLook() const {
  if (!IsWindowEnabled()) return Look::Disabled;
  if ((GetState() & BST_PUSHED) || m_nCheck == BST_CHECKED) return Look::Pressed;
  if (m_bHover) return Look::Hover;
  return Look::Normal;
}

// Falls back to the normal icon when the state has none of its own. *greyed is set only for a
// disabled button without a disabled icon, telling DrawIcon to grey the normal one. The pointer
// refers into m_icons, so LoadIcons changes what it points to.
const CxShadeButton::Icon* CxShadeButton::IconFor(Look look, bool* greyed) const {
  *greyed = false;
  const Icon& normal = m_icons[kNormal];
  if (!normal.handle) return nullptr;
  switch (look) {
    case Look::Hover: return m_icons[kHover].handle ? &m_icons[kHover] : &normal;
    case Look::Disabled:
      if (m_icons[kDisabled].handle) return &m_icons[kDisabled];
      *greyed = true;
      return &normal;
    default: return &normal;
  }
}

// A font from SetFaceFont comes first, then the copy made for this DPI, then the stock font.
HFONT CxShadeButton::CaptionFont() const {
  if (m_font.GetSafeHandle()) return m_font;
  if (m_fontDefault.GetSafeHandle()) return m_fontDefault;
  return static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT));
}

// DT_CALCRECT grows the box to fit the text and draws nothing. The font must be the one
// DrawCaption uses, or the centred layout would not match the painted text. An ampersand prefix is
// not counted, so \"&Go\" measures as \"Go\".
SIZE CxShadeButton::CaptionSize(const std::string& caption) const {
  SIZE size{0, 0};
  if (caption.empty()) return size;
  const CClientDC dc(m_hWnd);
  if (!dc) return size;
  HGDIOBJ old = ::SelectObject(dc, CaptionFont());
  RECT box{0, 0, 0, 0};
  ::DrawTextA(dc, caption.c_str(), static_cast<int>(caption.size()), &box,
              DT_SINGLELINE | DT_CALCRECT);
  ::SelectObject(dc, old);
  return SIZE{box.right - box.left, box.bottom - box.top};
}

// Gathers the measurements and leaves the arithmetic to LayOutShadeButton. Both the normal and the
// shown icon's sizes are passed, because a hover or disabled icon may differ in size from the
// normal one.
ShadeButtonParts CxShadeButton::Parts(Look look) const {
  RECT rc{};
  GetClientRect(&rc);
  ShadeButtonFace face;
  face.width = rc.right;
  face.height = rc.bottom;
  face.dpi = m_nDpi;
  face.pressed = look == Look::Pressed;
  bool greyed = false;
  if (const Icon* shown = IconFor(look, &greyed)) {
    face.hasIcon = true;
    face.iconAlign = IconAlign(m_nIconAlign);
    face.iconOffset = m_nIconOffset;
    face.normalIcon = ButtonExtent{m_icons[kNormal].size.cx, m_icons[kNormal].size.cy};
    face.shownIcon = ButtonExtent{shown->size.cx, shown->size.cy};
    // Measured only where it moves something.
    if (face.iconAlign == ButtonIconAlign::Centre) {
      const SIZE text = CaptionSize(GetWindowText());
      face.caption = ButtonExtent{text.cx, text.cy};
    }
  }
  return LayOutShadeButton(face);
}

// Runs the same layout as Paint, for the look the button has at the moment of the call.
RECT CxShadeButton::CaptionRect() const { return ToRect(Parts(CurrentLook()).caption); }

RECT CxShadeButton::IconRect() const { return ToRect(Parts(CurrentLook()).icon); }

void CxShadeButton::DrawFace(HDC dc, const RECT& rc, Look look, int pressShift) {
  // Pressed shares the hover picture; the sunken edge and the shift tell the two apart.
  const CShadeDib& face = look == Look::Disabled ? m_dibDisabled
                          : look == Look::Normal ? m_dibNormal
                                                 : m_dibHover;
  // The pictures keep the size the client area had in ApplyShade. If the button has grown since,
  // the part they do not reach needs the plain colour.
  if (!m_bShaded || face.Width() < rc.right || face.Height() < rc.bottom)
    ::FillRect(dc, &rc, ::GetSysColorBrush(COLOR_BTNFACE));
  if (m_bShaded) {
    face.DrawAt(dc, 0, 0);
    // The second copy lies over the first, moved right and down, so the first still fills the
    // strips at the top and left that the shift leaves open.
    if (pressShift) face.DrawAt(dc, pressShift, pressShift);
  }
  RECT edge = rc;
  // A default button gets a one-pixel frame, and its edge moves in by one pixel to make room.
  if (m_bDefault) {
    ::FrameRect(dc, &edge, ::GetSysColorBrush(COLOR_WINDOWFRAME));
    ::InflateRect(&edge, -1, -1);
  }
  ::DrawEdge(dc, &edge, look == Look::Pressed ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
}

void CxShadeButton::DrawIcon(HDC dc, Look look, const ButtonRect& at) {
  bool greyed = false;
  const Icon* icon = IconFor(look, &greyed);
  if (!icon) return;
  // DrawStateA derives the disabled appearance from the normal icon; DrawIconEx draws the icon in
  // its own colours.
  if (greyed) {
    ::DrawStateA(dc, nullptr, nullptr, reinterpret_cast<LPARAM>(icon->handle.GetSafeHandle()), 0,
                 at.left, at.top, icon->size.cx, icon->size.cy, DST_ICON | DSS_DISABLED);
  } else {
    ::DrawIconEx(dc, at.left, at.top, icon->handle, icon->size.cx, icon->size.cy, 0, nullptr,
                 DI_NORMAL);
  }
}

void CxShadeButton::DrawCaption(HDC dc, Look look, const ButtonRect& at) {
  const std::string caption = GetWindowText();
  if (caption.empty()) return;
  RECT box = ToRect(at);
  UINT format = DT_SINGLELINE | DT_VCENTER;
  format |= m_nTextAlign == BS_LEFT ? DT_LEFT : m_nTextAlign == BS_RIGHT ? DT_RIGHT : DT_CENTER;
  // Windows can hide the accelerator underlines until the keyboard is used. DT_HIDEPREFIX leaves
  // out the underline but still removes the ampersand.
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

// Draws only while this window has the focus and the UI state does not hide focus marks.
void CxShadeButton::DrawFocus(HDC dc, const RECT& rc) {
  if (::GetFocus() != m_hWnd) return;
  if (SendMessage(WM_QUERYUISTATE) & UISF_HIDEFOCUS) return;
  const COLORREF colours[2] = {::GetSysColor(COLOR_BTNSHADOW), ::GetSysColor(COLOR_BTNHIGHLIGHT)};
  const FocusRing ring = ShadeButtonFocusRing(rc.right - rc.left, rc.bottom - rc.top, m_nDpi);
  const COLORREF oldBack = ::GetBkColor(dc);
  // ExtTextOutA with ETO_OPAQUE and no text fills the square with the background colour, so no
  // brush is needed. That is why the DC's background colour is saved before the loop and restored
  // after it.
  for (const FocusDot& at : ring.dots) {
    const RECT square{rc.left + at.x, rc.top + at.y, rc.left + at.x + ring.dot,
                      rc.top + at.y + ring.dot};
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
  // Declared after the surface and so destroyed before it; a bitmap must not be deleted while a DC
  // still has it selected.
  CDC memory;
  HDC dc = target;
  // If either object cannot be made, dc stays the target and the button is drawn there directly.
  if (memory.CreateCompatibleDC(target) &&
      surface.CreateCompatibleBitmap(target, rc.right, rc.bottom)) {
    memory.SelectObject(surface);
    dc = memory;
  }
  const ShadeButtonParts parts = Parts(look);
  // The face covers everything, so it goes first; the icon, caption and focus ring are laid over
  // it in that order.
  DrawFace(dc, rc, look, parts.pressShift);
  DrawIcon(dc, look, parts.icon);
  DrawCaption(dc, look, parts.caption);
  DrawFocus(dc, rc);
  if (dc != target) ::BitBlt(target, 0, 0, rc.right, rc.bottom, dc, 0, 0, SRCCOPY);
}

// The default handling runs first, so that the pushed or focus state is up to date when the button
// is painted. A click can run the parent's command handler, which may destroy the window, hence
// the test of m_hWnd afterwards.
LRESULT CxShadeButton::RepaintAfterDefault() {
  const LRESULT result = Default();
  if (m_hWnd) Invalidate(FALSE);
  return result;
}

void CxShadeButton::OnSetStyle(UINT style, BOOL redraw) {
  // The dialog manager moves the default from button to button this way; the button takes
  // note and stays owner-drawn.
  m_bDefault = (style & BS_TYPEMASK) == BS_DEFPUSHBUTTON;
  DefWindowProc(BM_SETSTYLE, (style & ~static_cast<UINT>(BS_TYPEMASK)) | BS_OWNERDRAW,
                MAKELPARAM(redraw, 0));
  if (m_hWnd) Invalidate(FALSE);
}

UINT CxShadeButton::OnGetDlgCode() {
  // Answer as a push button, so that the dialog manager makes a focused button the default
  // and Enter clicks the button that has the focus.
  UINT code = static_cast<UINT>(Default());
  // Both bits are cleared so that exactly one of them is in the answer, whatever the default
  // handling returned.
  code &= ~static_cast<UINT>(DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON);
  return code | DLGC_BUTTON | (m_bDefault ? DLGC_DEFPUSHBUTTON : DLGC_UNDEFPUSHBUTTON);
}

void CxShadeButton::OnMouseMove(POINT at) {
  RECT rc{};
  GetClientRect(&rc);
  // While the button has the mouse capture, moves arrive from outside the client area too, so the
  // position has to be tested.
  const bool inside = ::PtInRect(&rc, at) != FALSE;
  if (inside != m_bHover) {
    m_bHover = inside;
    if (inside) {
      // A TME_LEAVE request is used up by one WM_MOUSELEAVE, so it is made anew at each entry, not
      // at each move.
      TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, m_hWnd, 0};
      ::TrackMouseEvent(&track);
    }
    Invalidate(FALSE);
  }
  Default();
}

void CxShadeButton::OnMouseLeave() {
  if (m_bHover) {
    // Must be cleared, or the next move inside would see no change and would not ask for a leave
    // message again.
    m_bHover = false;
    Invalidate(FALSE);
  }
  Default();
}
