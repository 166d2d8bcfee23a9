/*
 * Drives real shaded buttons on a test dialog and checks what they do and what they draw. Most
 * tests send window messages straight to a button, then read back its state, rects, icons or click
 * counts. The drawing tests render a button into a Picture and look at single pixels or count a
 * colour within a rect. Messages are pumped wherever a result may depend on queued ones. The pixel
 * positions written as plain numbers hold at 96 DPI.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstring>

#include "controls/dpi_win.h"
#include "controls_win_test_util.h"
#include "resources/resource.h"

namespace {

int Width(const RECT& r) { return r.right - r.left; }
// Inside the 2-pixel border, whose dark shadow may be the text colour.
RECT Inner(RECT r) {
  // The right edge is left alone: a caption at rest already ends 4 pixels short of the button's
  // edge.
  r.top = std::max<LONG>(r.top, 3);
  r.bottom -= 3;
  r.left = std::max<LONG>(r.left, 3);
  return r;
}
int Height(const RECT& r) { return r.bottom - r.top; }

// gtest builds a new fixture for each test, so icons, shades and click counts set in one test do
// not reach the next.
class ButtonTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Hidden: messages alone drive the controls here, and hidden windows close at once.
    ASSERT_TRUE(m_dialog.Create(nullptr));
    // Keyboard cues on, so focus rectangles and mnemonics are drawn.
    m_dialog.SendMessage(WM_CHANGEUISTATE, MAKEWPARAM(UIS_CLEAR, UISF_HIDEFOCUS | UISF_HIDEACCEL));
    // Handles what creating the dialog has queued, so that a test starts from a settled state.
    PumpMessages();
  }
  void TearDown() override {
    // A test that stops between button down and button up would leave the mouse captured, so it is
    // given back before the window goes.
    if (::GetCapture()) ::ReleaseCapture();
    m_dialog.DestroyWindow();
    PumpMessages();
  }
  static RECT Client(CWnd& wnd) {
    RECT rc{};
    wnd.GetClientRect(&rc);
    return rc;
  }

  ControlsTestDialog m_dialog;
};

TEST_F(ButtonTest, AttachedButtonsAreOwnerDrawnAndStillClickLikeButtons) {
  // Owner-draw and default push button share the same type bits, so a button cannot carry both;
  // which one is the default has to be asked through IsDefault().
  for (CxShadeButton* button :
       {&m_dialog.m_btnShow, &m_dialog.m_btnLeft, &m_dialog.m_btnIcon, &m_dialog.m_btnPlain})
    EXPECT_EQ(button->GetStyle() & BS_TYPEMASK, static_cast<DWORD>(BS_OWNERDRAW));

  CxShadeButton& button = m_dialog.m_btnShow;
  button.SendMessage(BM_CLICK);
  EXPECT_EQ(m_dialog.m_nShowClicks, 1);
  // A quick second click counts as a click, not as a double click.
  const LPARAM at = MAKELPARAM(5, 5);
  button.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, at);
  button.SendMessage(WM_LBUTTONUP, 0, at);
  // Windows sends this in place of the second button down. An owner-drawn button would by itself
  // report a double click here and lose the third click: one from BM_CLICK, one from the first
  // pair, one from this pair.
  button.SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, at);
  button.SendMessage(WM_LBUTTONUP, 0, at);
  EXPECT_EQ(m_dialog.m_nShowClicks, 3);
  EXPECT_EQ(m_dialog.m_nDoubleClicks, 0);

  // Disabled, the default button no longer takes Enter; hidden, the Tab key passes it by.
  button.EnableWindow(FALSE);
  // The key message is built by hand and handed to the dialog's own keyboard handling, so the test
  // needs no real key press.
  MSG enter{m_dialog.m_btnPlain.m_hWnd, WM_KEYDOWN, VK_RETURN, 0x001C0001, 0, {0, 0}};
  ::IsDialogMessageA(m_dialog.m_hWnd, &enter);
  PumpMessages();
  EXPECT_EQ(m_dialog.m_nShowClicks, 3);
  button.EnableWindow(TRUE);
  // Shows first that the button does come next after m_btnPlain, or the check after hiding it
  // would prove nothing.
  EXPECT_EQ(::GetNextDlgTabItem(m_dialog.m_hWnd, m_dialog.m_btnPlain.m_hWnd, FALSE), button.m_hWnd);
  button.ShowWindow(SW_HIDE);
  EXPECT_EQ(::GetNextDlgTabItem(m_dialog.m_hWnd, m_dialog.m_btnPlain.m_hWnd, FALSE),
            m_dialog.m_btnLeft.m_hWnd);
}

// A new caption and switching off or on are painted with the button's next paint.
TEST_F(ButtonTest, CaptionAndEnablingChangesAreRepainted) {
  CxShadeButton& button = m_dialog.m_btnShow;
  // Only asks: with a null rect and FALSE the call neither erases nor validates, so it can be
  // repeated without changing the answer.
  const auto repaintPending = [&] { return ::GetUpdateRect(button.m_hWnd, nullptr, FALSE) != 0; };
  m_dialog.ShowWindow(SW_SHOWNOACTIVATE);  // a hidden window has nothing to repaint
  PumpMessages();
  ASSERT_FALSE(repaintPending());
  button.SetWindowText("Loading...");
  EXPECT_EQ(button.GetWindowText(), "Loading...");
  EXPECT_TRUE(repaintPending());
  // Paints what is pending, so that the next change is seen on its own and not through an earlier
  // one.
  PumpMessages();
  ASSERT_FALSE(repaintPending());
  button.EnableWindow(FALSE);
  EXPECT_FALSE(button.IsWindowEnabled());
  EXPECT_TRUE(repaintPending());
  PumpMessages();
  button.EnableWindow(TRUE);
  EXPECT_TRUE(repaintPending());
  m_dialog.ShowWindow(SW_HIDE);
}

TEST_F(ButtonTest, EnterClicksTheFocusedButtonAndTheDefaultFollowsTheFocus) {
  const auto pressEnter = [&] {
    // Goes to whichever window has the focus, so the focus must be moved before this is called.
    MSG msg{::GetFocus(), WM_KEYDOWN, VK_RETURN, 0x001C0001, 0, {0, 0}};
    ::IsDialogMessageA(m_dialog.m_hWnd, &msg);
    PumpMessages();
  };
  EXPECT_TRUE(m_dialog.m_btnShow.IsDefault());
  EXPECT_FALSE(m_dialog.m_btnLeft.IsDefault());

  // WM_NEXTDLGCTL moves the default along with the focus, which a bare SetFocus would not do. TRUE
  // says that the first parameter is a window handle.
  m_dialog.SendMessage(WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(m_dialog.m_btnLeft.m_hWnd), TRUE);
  EXPECT_TRUE(m_dialog.m_btnLeft.IsDefault());
  EXPECT_FALSE(m_dialog.m_btnShow.IsDefault());
  pressEnter();
  EXPECT_EQ(m_dialog.m_nLeftClicks, 1);
  EXPECT_EQ(m_dialog.m_nShowClicks, 0);

  // Focus on a control that is no button: Enter goes to the template's default again.
  m_dialog.SendMessage(WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(m_dialog.m_linkUrl.m_hWnd), TRUE);
  pressEnter();
  EXPECT_EQ(m_dialog.m_nShowClicks, 1);
  // The dialog manager restyles buttons when the default moves, which could overwrite the
  // owner-draw type; it must survive that.
  for (CxShadeButton* button : {&m_dialog.m_btnShow, &m_dialog.m_btnLeft})
    EXPECT_EQ(button->GetStyle() & BS_TYPEMASK, static_cast<DWORD>(BS_OWNERDRAW));
}

TEST_F(ButtonTest, EraseBackgroundLeavesTheSurfaceAlone) {
  CBitmap surface;
  // Made from a display DC, because a new memory DC holds a monochrome bitmap and would give a
  // surface unable to keep the marker colour.
  surface.CreateCompatibleBitmap(CClientDC(), 8, 8);
  CDC memory;
  memory.CreateCompatibleDC(CClientDC());
  memory.SelectObject(surface);
  ::SetPixelV(memory, 2, 2, RGB(1, 2, 3));
  // A nonzero answer tells Windows that the background is dealt with. The marker pixel shows that
  // nothing was painted for it.
  EXPECT_TRUE(
      m_dialog.m_btnShow.SendMessage(WM_ERASEBKGND, reinterpret_cast<WPARAM>(memory.GetSafeHdc())));
  EXPECT_EQ(::GetPixel(memory, 2, 2), RGB(1, 2, 3));
}

TEST_F(ButtonTest, FaceFontIsMadeFromTheGivenFieldsOnly) {
  CxShadeButton& button = m_dialog.m_btnShow;
  EXPECT_EQ(button.FaceFont(), nullptr);  // the default GUI font until one is set
  button.SetFaceFont("MS Shell Dlg", 12, 600, false, false);
  LOGFONTA font = FontOf(button.FaceFont());
  EXPECT_STREQ(font.lfFaceName, "MS Shell Dlg");
  EXPECT_EQ(font.lfHeight, 12);
  EXPECT_EQ(font.lfWeight, 600);
  EXPECT_EQ(font.lfItalic, 0);
  EXPECT_EQ(font.lfUnderline, 0);
  EXPECT_EQ(font.lfCharSet, 0);
  EXPECT_EQ(font.lfQuality, 0);

  button.SetFaceFont("An overlong face name of forty-two letters", -9, 400, true, true);
  font = FontOf(button.FaceFont());
  // LOGFONTA has room for 32 characters with the closing null, so the name of 42 letters is cut to
  // 31.
  EXPECT_EQ(std::strlen(font.lfFaceName), 31u);
  EXPECT_EQ(font.lfItalic, 1);
  EXPECT_EQ(font.lfUnderline, 1);
}

TEST_F(ButtonTest, TipTextFollowsTheCheckedState) {
  CxShadeButton& button = m_dialog.m_btnShow;
  const std::string tip = "Click here to view website browsing history from Safari";
  button.SetTipTexts(tip, "");
  HWND tooltip = button.ToolTipWindow();
  ASSERT_TRUE(::IsWindow(tooltip));
  const auto text = [&] {
    // The tool is registered under the dialog, with the button's window handle as its id.
    return ToolText(tooltip, m_dialog.m_hWnd, reinterpret_cast<UINT_PTR>(button.m_hWnd));
  };
  EXPECT_EQ(text(), tip);
  EXPECT_EQ(::SendMessageA(tooltip, TTM_GETMAXTIPWIDTH, 0, 0), 300);

  button.SetCheck(BST_CHECKED);  // an empty checked text keeps the first
  EXPECT_EQ(text(), tip);
  button.SetTipTexts("Off", "On");
  // The button was already checked when the texts were set, so the new checked text must show at
  // once, without another SetCheck.
  EXPECT_EQ(text(), "On");
  EXPECT_EQ(button.GetCheck(), BST_CHECKED);
  button.SetCheck(BST_UNCHECKED);
  EXPECT_EQ(text(), "Off");
}

TEST_F(ButtonTest, ApplyShadeBuildsNormalDisabledAndHoverFaces) {
  CxShadeButton& button = m_dialog.m_btnShow;
  EXPECT_FALSE(button.IsShaded());
  button.ApplyShade();
  ASSERT_TRUE(button.IsShaded());
  const RECT rc = Client(button);
  const CShadeDib& normal = button.NormalFace();
  EXPECT_EQ(normal.Width(), rc.right);
  EXPECT_EQ(normal.Height(), rc.bottom);
  // The sizes must agree before the comparison below, which reads normal.BlockSize() bytes from
  // both blocks.
  ASSERT_EQ(button.DisabledFace().BlockSize(), normal.BlockSize());
  EXPECT_EQ(0, std::memcmp(button.DisabledFace().Block(), normal.Block(), normal.BlockSize()));

  const CShadeDib& hover = button.HoverFace();
  // Covers the pixels without the palette: the hover face keeps the same indices and differs only
  // in its colours.
  const size_t pixelBytes = static_cast<size_t>(normal.RowStride()) * normal.Height();
  EXPECT_EQ(0, std::memcmp(hover.Pixels(), normal.Pixels(), pixelBytes));
  const COLORREF hl = ::GetSysColor(COLOR_BTNHIGHLIGHT);
  for (int i : {0, 64, 128, 200, 255}) {
    const ShadeRgbQuad n = normal.PaletteEntry(i), h = hover.PaletteEntry(i);
    // One fifth highlight, four fifths normal, cut to a whole number: highlight 255 over 200 gives
    // (5100 + 16000) / 100 = 211.
    EXPECT_EQ(h.red, (20 * GetRValue(hl) + 80 * n.red) / 100) << i;
    EXPECT_EQ(h.green, (20 * GetGValue(hl) + 80 * n.green) / 100) << i;
    EXPECT_EQ(h.blue, (20 * GetBValue(hl) + 80 * n.blue) / 100) << i;
  }
}

TEST_F(ButtonTest, StateIconsLoadAtTheirOwnSizes) {
  struct Case {
    UINT normal, disabled, hover;
    int size, hoverSize;
  } const cases[] = {
      {IDI_SHOW_HISTORY, IDI_SHOW_HISTORY_DISABLED, IDI_SHOW_HISTORY_HOVER, 26, 28},
      {IDI_BROWSE, IDI_BROWSE_DISABLED, IDI_BROWSE_HOVER, 12, 14},
      {IDI_REPORT, IDI_REPORT_DISABLED, IDI_REPORT_HOVER, 18, 20},
      {IDI_REMOVE, IDI_REMOVE_DISABLED, IDI_REMOVE_HOVER, 18, 20},
      {IDI_REMOVE_ALL, IDI_REMOVE_ALL_DISABLED, IDI_REMOVE_ALL_HOVER, 20, 22},
  };
  CxShadeButton& button = m_dialog.m_btnLeft;
  for (const Case& c : cases) {
    // The same button is loaded again for each row, so new icons must replace the earlier ones.
    button.SetStateIcons(c.normal, BS_LEFT, c.disabled, c.hover, 4);
    EXPECT_EQ(IconSize(button.NormalIcon()).cx, c.size) << c.normal;
    EXPECT_EQ(IconSize(button.NormalIcon()).cy, c.size) << c.normal;
    EXPECT_EQ(IconSize(button.DisabledIcon()).cx, c.size) << c.disabled;
    EXPECT_EQ(IconSize(button.HoverIcon()).cx, c.hoverSize) << c.hover;
    EXPECT_EQ(IconSize(button.HoverIcon()).cy, c.hoverSize) << c.hover;
  }
}

TEST_F(ButtonTest, LeftIconsSitAtTheOffsetAndTheCaptionKeepsItsPlace) {
  CxShadeButton& button = m_dialog.m_btnShow;
  button.SetStateIcons(IDI_SHOW_HISTORY, BS_LEFT, IDI_SHOW_HISTORY_DISABLED, IDI_SHOW_HISTORY_HOVER,
                       8);
  const RECT rc = Client(button);

  RECT icon = button.IconRect();
  // The margin of 4 plus the offset of 8.
  EXPECT_EQ(icon.left, 4 + 8);
  EXPECT_EQ(Width(icon), 26);
  EXPECT_EQ(icon.top, (rc.bottom - 26) / 2);
  EXPECT_EQ(button.CaptionRect().left, 4 + 8 + 26);

  button.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(3, 3));
  ASSERT_TRUE(button.IsHovering());
  icon = button.IconRect();
  EXPECT_EQ(icon.left, 12);
  EXPECT_EQ(Width(icon), 28);
  EXPECT_EQ(icon.top, (rc.bottom - 28) / 2);
  // Still 12 + 26, though the hover icon is 28 wide; otherwise the caption would jump by two
  // pixels whenever the mouse came over.
  EXPECT_EQ(button.CaptionRect().left, 38);

  button.SendMessage(BM_SETSTATE, TRUE);  // pressed: the normal icon, one pixel down and right
  icon = button.IconRect();
  EXPECT_EQ(icon.left, 13);
  EXPECT_EQ(Width(icon), 26);
  EXPECT_EQ(icon.top, (rc.bottom - 26) / 2 + 1);
  EXPECT_EQ(button.CaptionRect().left, 39);
  button.SendMessage(BM_SETSTATE, FALSE);

  button.SendMessage(WM_MOUSELEAVE);
  EXPECT_FALSE(button.IsHovering());
}

TEST_F(ButtonTest, MissingStateIconsFallBackToTheNormalOne) {
  CxShadeButton& button = m_dialog.m_btnShow;
  // Both ways of having no icon: 0 asks for none, and 9999 is an id that yields none. The button
  // is then tried hovered and disabled.
  button.SetStateIcons(IDI_REPORT, BS_LEFT, 0, 9999, 10);
  EXPECT_EQ(button.HoverIcon(), nullptr);
  EXPECT_EQ(button.DisabledIcon(), nullptr);
  button.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(3, 3));
  EXPECT_EQ(Width(button.IconRect()), 18);
  button.EnableWindow(FALSE);
  EXPECT_EQ(Width(button.IconRect()), 18);
  EXPECT_EQ(button.IconRect().left, 14);
}

TEST_F(ButtonTest, CentredIconStandsInTheMiddle) {
  CxShadeButton& button = m_dialog.m_btnIcon;
  button.SetStateIcons(IDI_BROWSE, BS_CENTER, IDI_BROWSE_DISABLED, IDI_BROWSE_HOVER, 2);
  const RECT rc = Client(button);
  const RECT icon = button.IconRect();
  // The offset of 2 plays no part when centred: a button 28 wide puts the icon at 8 whatever the
  // offset.
  EXPECT_EQ(icon.left, (rc.right - 12) / 2);
  EXPECT_EQ(icon.top, (rc.bottom - 12) / 2);
  EXPECT_EQ(Width(icon), 12);
  EXPECT_EQ(Height(icon), 12);
}

TEST_F(ButtonTest, EachStateDrawsItsOwnFaceCaptionAndBorder) {
  CxShadeButton& button = m_dialog.m_btnShow;
  button.SetFaceFont("MS Shell Dlg", 12, 600, false, false);
  button.ApplyShade();
  // Plain black and plain red let the caption's pixels be told apart by counting exact colours.
  button.m_crText = RGB(0, 0, 0);
  button.m_crHoverText = RGB(255, 0, 0);
  button.SetStateIcons(IDI_SHOW_HISTORY, BS_LEFT, IDI_SHOW_HISTORY_DISABLED, IDI_SHOW_HISTORY_HOVER,
                       8);
  const RECT caption = Inner(button.CaptionRect());

  const Picture normal = PrintClient(button.m_hWnd);
  // A lower bound, since the exact number of text pixels depends on the font.
  EXPECT_GT(normal.Count(RGB(0, 0, 0), caption), 10);
  EXPECT_EQ(normal.Count(RGB(255, 0, 0), caption), 0);
  // The default button's dark frame, then the raised edge.
  ASSERT_TRUE(button.IsDefault());
  EXPECT_EQ(normal.At(0, 0), ::GetSysColor(COLOR_WINDOWFRAME));
  EXPECT_EQ(normal.At(1, 1), ::GetSysColor(COLOR_3DLIGHT));

  button.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(3, 3));
  const Picture hover = PrintClient(button.m_hWnd);
  EXPECT_GT(hover.Count(RGB(255, 0, 0), caption), 10);
  EXPECT_FALSE(hover == normal);

  // Shows the button pushed without making a click. It is still hovered, so the picture is
  // compared with the hover one.
  button.SendMessage(BM_SETSTATE, TRUE);
  const Picture pressed = PrintClient(button.m_hWnd);
  EXPECT_EQ(pressed.At(1, 1), ::GetSysColor(COLOR_3DSHADOW));  // sunken
  EXPECT_FALSE(pressed == hover);
  // Press and hover are both undone, so that the disabled picture is compared with the normal one
  // on equal terms.
  button.SendMessage(BM_SETSTATE, FALSE);
  button.SendMessage(WM_MOUSELEAVE);

  button.EnableWindow(FALSE);
  const RECT embossed = Inner(button.CaptionRect());
  const Picture disabled = PrintClient(button.m_hWnd);
  EXPECT_GT(disabled.Count(::GetSysColor(COLOR_GRAYTEXT), embossed), 10);
  // No pixel may keep the normal text colour, so the disabled caption is not merely drawn over the
  // usual one.
  EXPECT_EQ(disabled.Count(RGB(0, 0, 0), embossed), 0);
  EXPECT_FALSE(disabled == normal);

  button.EnableWindow(TRUE);
  button.SetFocus();
  PumpMessages();
  const Picture focused = PrintClient(button.m_hWnd);
  const COLORREF shadow = ::GetSysColor(COLOR_BTNSHADOW);
  const COLORREF highlight = ::GetSysColor(COLOR_BTNHIGHLIGHT);
  // The ring's first three dots, dark, light, dark, run right from the inset of 4. They appear
  // only because SetUp turned the keyboard cues on.
  EXPECT_EQ(focused.At(4, 4), shadow);
  EXPECT_EQ(focused.At(5, 4), highlight);
  EXPECT_EQ(focused.At(6, 4), shadow);
}

TEST_F(ButtonTest, WithoutShadeTheFaceIsTheButtonColour) {
  CxShadeButton& button = m_dialog.m_btnPlain;
  const RECT rc = Client(button);
  const Picture picture = PrintClient(button.m_hWnd);
  // Just inside the border at half height, where the right-aligned caption does not reach, so the
  // bare face shows.
  EXPECT_EQ(picture.At(3, rc.bottom / 2), ::GetSysColor(COLOR_BTNFACE));
  // BS_RIGHT in the template: the caption hugs the right edge.
  const RECT right{rc.right / 2, 3, rc.right - 3, rc.bottom - 3};
  const RECT left{3, 3, rc.right / 2, rc.bottom - 3};
  EXPECT_GT(picture.Count(::GetSysColor(COLOR_BTNTEXT), right), 5);
  EXPECT_EQ(picture.Count(::GetSysColor(COLOR_BTNTEXT), left), 0);
}

}  // namespace
