/*
 * Checks the link control in a live dialog: its look after attaching, hover and mouse capture,
 * what a click does, and its tooltip. Each test gets a new dialog from the fixture, which also
 * swaps the static URL opener for one that records addresses, so no browser starts. Most input is
 * sent straight to the link's window procedure; the test that waits for the tip posts its mouse
 * move instead, because the relay to the tooltip happens in the message loop.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "controls_win_test_util.h"

namespace {

constexpr const char* kPage = "http://www.orvenlab.example/wayglean/";

class LinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The opener is static and so outlives the fixture. The replacement captures this, and leaving
    // it in place would keep a pointer to a destroyed object.
    m_savedOpener = CStaticHyperLink::s_openUrl;
    CStaticHyperLink::s_openUrl = [this](const std::string& url) { m_opened.push_back(url); };
    // Hidden: messages alone drive the controls here, and hidden windows close at once.
    ASSERT_TRUE(m_dialog.Create(nullptr));
    PumpMessages();
  }
  void TearDown() override {
    // Capture belongs to the thread, not to the test, so one left by a hover is given up while the
    // link's window still exists.
    if (::GetCapture()) ::ReleaseCapture();
    m_dialog.DestroyWindow();
    PumpMessages();
    // Restored last, so that a message handled during teardown still meets the recording opener.
    CStaticHyperLink::s_openUrl = m_savedOpener;
  }

  static void MoveTo(CWnd& wnd, int x, int y) {
    // Coordinates travel as 16-bit halves, so a negative one such as -4 reaches the link correctly
    // only if it reads them as signed.
    wnd.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(x, y));
  }
  static void Click(CWnd& wnd) {
    wnd.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 3));
    wnd.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(3, 3));
  }
  // The colour comes from asking the dialog, as painting a static control would, and not from the
  // link's fields.
  COLORREF TextColour(CWnd& link) { return AskColours(m_dialog.m_hWnd, link.m_hWnd).text; }

  ControlsTestDialog m_dialog;
  std::vector<std::string> m_opened;
  CStaticHyperLink::UrlOpener m_savedOpener;
};

TEST_F(LinkTest, AttachingGivesANotifyingUnderlinedLinkWithHandCursorAndEmptyTip) {
  CStaticHyperLink& link = m_dialog.m_linkUrl;
  EXPECT_TRUE(link.GetStyle() & SS_NOTIFY);

  const LOGFONTA dialogFont = FontOf(m_dialog.GetFont());
  const LOGFONTA linkFont = FontOf(link.GetFont());
  // The link uses its own font, which must match the dialog's in height and face and differ by the
  // underline.
  EXPECT_EQ(link.GetFont(), link.m_font.GetSafeHandle());
  EXPECT_EQ(linkFont.lfUnderline, 1);
  EXPECT_EQ(linkFont.lfHeight, dialogFont.lfHeight);
  EXPECT_STREQ(linkFont.lfFaceName, dialogFont.lfFaceName);

  // System cursors are shared, so loading the same one again gives the same handle and the two can
  // be compared.
  EXPECT_EQ(link.m_hCursor, ::LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_HAND)));
  EXPECT_EQ(link.SendMessage(WM_SETCURSOR, reinterpret_cast<WPARAM>(link.m_hWnd),
                             MAKELPARAM(HTCLIENT, WM_MOUSEMOVE)),
            TRUE);
  EXPECT_EQ(::GetCursor(), link.m_hCursor);

  ASSERT_TRUE(::IsWindow(link.m_toolTip.m_hWnd));
  EXPECT_FALSE(link.m_toolTip.IsWindowVisible());
  EXPECT_TRUE(link.m_toolTip.GetStyle() & TTS_ALWAYSTIP);
  EXPECT_EQ(link.m_toolTip.SendMessage(TTM_GETTOOLCOUNT), 1);
  EXPECT_EQ(ToolText(link.m_toolTip.m_hWnd, link.m_hWnd, CStaticHyperLink::kToolId), "");

  EXPECT_FALSE(link.m_bNotifyParent);
  EXPECT_FALSE(link.m_bTipEnabled);
  EXPECT_EQ(link.m_crNormal, RGB(60, 60, 60));
  EXPECT_EQ(link.m_crHover, RGB(255, 0, 0));
}

TEST_F(LinkTest, ColoursFollowThePointerWithTheCaptureHeldWhileOver) {
  CStaticHyperLink& link = m_dialog.m_linkUrl;
  link.m_crNormal = RGB(0, 0, 0);  // as the dialogs set it after attaching

  const CtlColors idle = AskColours(m_dialog.m_hWnd, link.m_hWnd);
  EXPECT_EQ(idle.text, RGB(0, 0, 0));
  // AskColours sets an opaque mode beforehand, so this value must come from the handler. With the
  // null brush it lets the dialog's background show through the text.
  EXPECT_EQ(idle.bkMode, TRANSPARENT);
  EXPECT_EQ(idle.brush, ::GetStockObject(NULL_BRUSH));

  MoveTo(link, 3, 3);
  EXPECT_TRUE(link.m_bHover);
  EXPECT_EQ(::GetCapture(), link.m_hWnd);
  EXPECT_EQ(TextColour(link), RGB(255, 0, 0));

  MoveTo(link, 5, 4);  // still inside: nothing changes
  EXPECT_TRUE(link.m_bHover);
  EXPECT_EQ(::GetCapture(), link.m_hWnd);

  MoveTo(link, -4, 3);  // outside, seen through the capture
  EXPECT_FALSE(link.m_bHover);
  EXPECT_EQ(::GetCapture(), nullptr);
  EXPECT_EQ(TextColour(link), RGB(0, 0, 0));
}

TEST_F(LinkTest, NotifyParentModeTellsTheParentAndNeverTheShell) {
  CStaticHyperLink& link = m_dialog.m_linkNotify;
  link.m_bNotifyParent = true;
  // An address is set on purpose: even then, notifying the parent must replace opening it.
  link.SetLinkUrl(kPage);
  MoveTo(link, 3, 3);
  Click(link);
  ASSERT_EQ(m_dialog.m_linkClicks.size(), 1u);
  // The message carries the control's identifier, so one handler can tell several links apart.
  EXPECT_EQ(m_dialog.m_linkClicks[0].wParam, static_cast<WPARAM>(IDC_TEST_NOTIFY_LINK));
  EXPECT_EQ(m_dialog.m_linkClicks[0].lParam, 0);
  EXPECT_TRUE(m_opened.empty());
}

TEST_F(LinkTest, ClickOpensTheAddressAndTheLinkStaysHovered) {
  CStaticHyperLink& link = m_dialog.m_linkUrl;
  link.SetLinkUrl(kPage);
  MoveTo(link, 3, 3);
  Click(link);
  ASSERT_EQ(m_opened.size(), 1u);
  EXPECT_EQ(m_opened[0], kPage);
  EXPECT_TRUE(m_dialog.m_linkClicks.empty());
  // No visited colour: hovered while the pointer stays, normal once it leaves.
  EXPECT_TRUE(link.m_bHover);
  // The capture must survive the button's release, or the link would not see the pointer leave and
  // would stay in its hover colour.
  EXPECT_EQ(::GetCapture(), link.m_hWnd);
  EXPECT_EQ(TextColour(link), link.m_crHover);
  MoveTo(link, 3, -6);
  EXPECT_EQ(TextColour(link), link.m_crNormal);
}

TEST_F(LinkTest, TipTextTakesEffectOnlyWhileTipsAreEnabled) {
  CStaticHyperLink& link = m_dialog.m_linkUrl;
  link.SetTipText("not shown");
  // Text given while tips are off does not reach the tooltip, so the flag has to be set before
  // SetTipText is called.
  EXPECT_EQ(ToolText(link.m_toolTip.m_hWnd, link.m_hWnd, CStaticHyperLink::kToolId), "");
  link.m_bTipEnabled = true;
  link.SetTipText("Click here to get the latest version of Wayglean");
  EXPECT_EQ(ToolText(link.m_toolTip.m_hWnd, link.m_hWnd, CStaticHyperLink::kToolId),
            "Click here to get the latest version of Wayglean");
}

TEST_F(LinkTest, TipAppearsOverTheLinkThroughTheRelayInTheOwnersColour) {
  CStaticHyperLink& link = m_dialog.m_linkUrl;
  link.m_bTipEnabled = true;
  link.SetTipText("Click here to download more free tools from Orvenlab");
  // The owner talks to the tooltip directly, as the main dialog does for the update link.
  const COLORREF paleYellow = RGB(255, 255, 204);
  link.m_toolTip.SendMessage(TTM_SETTIPBKCOLOR, paleYellow);
  // This test shows the dialog because the tip appears over a visible window under the real
  // pointer.
  m_dialog.ShowWindow(SW_SHOW);
  PumpMessages();
  RECT rc{};
  link.GetWindowRect(&rc);
  ::SetForegroundWindow(m_dialog.m_hWnd);
  ::SetCursorPos(rc.left + 4, rc.top + 4);
  const DWORD deadline = ::GetTickCount() + 20000;  // long enough for a machine under load
  // One mouse move through the queue, as the pointer's own would come, so the loop relays it;
  // then the pointer rests and the tip comes after its delay.
  ::PostMessageA(link.m_hWnd, WM_MOUSEMOVE, 0, MAKELPARAM(4, 4));
  // The tooltip's delay runs on a timer whose messages arrive through this thread's queue, so the
  // wait has to keep pumping; sleeping alone would never show the tip.
  while (!link.m_toolTip.IsWindowVisible() && ::GetTickCount() < deadline) {
    PumpMessages();
    ::Sleep(20);
  }
  ASSERT_TRUE(link.m_toolTip.IsWindowVisible());
  const Picture tip = ScreenClient(link.m_toolTip.m_hWnd);
  // Only exact matches count, so the text and its smoothed edges are left out. More than half the
  // area must still be the background colour.
  EXPECT_GT(tip.Count(paleYellow, RECT{0, 0, tip.width, tip.height}), tip.width * tip.height / 2);
}

TEST_F(LinkTest, LosingTheCaptureEndsTheHover) {
  CStaticHyperLink& link = m_dialog.m_linkUrl;
  MoveTo(link, 3, 3);
  ASSERT_TRUE(link.m_bHover);
  ::SetCapture(m_dialog.m_hWnd);
  // SetCapture sends WM_CAPTURECHANGED to the old holder before it returns, so no pumping is
  // needed before the check.
  EXPECT_FALSE(link.m_bHover);
  EXPECT_EQ(TextColour(link), link.m_crNormal);
}

}  // namespace
