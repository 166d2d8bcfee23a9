// The main dialog's face under Wine: fonts, tips, colours, the shaded buttons, the menu, the
// banner, the repaint on activation, and the About box from the About link.
#include <windows.h>
#include <commctrl.h>

#include <string>

#include "app/main_dialog.h"
#include "controls_win_test_util.h"
#include "tests/app/app_test_support.h"
#include "wayglean_settings.h"

namespace {

// Opens the main dialog before each test and compares what Windows and the controls report with
// fixed values. In() gives access to the dialog's own controls, while fonts, menus and positions
// are read back through window messages and API calls. Hover, resize, link and colour messages are
// mostly sent straight to the windows, so those checks need no real pointer or user. The colour
// helper asks the dialog, not the link, because a static control gets its colours from its parent.
class DialogFaceTest : public MainDialogTest {
 protected:
  void SetUp() override {
    MainDialogTest::SetUp();
    OpenDialog();
  }
  // WM_GETFONT returns the handle the window already uses, or null when it draws with the system
  // font. The window's side keeps ownership, so the handle must not be deleted here.
  static LOGFONTA FontOfWindow(HWND window) {
    return FontOf(reinterpret_cast<HFONT>(::SendMessageA(window, WM_GETFONT, 0, 0)));
  }
  COLORREF LinkColour(CStaticHyperLink& link) { return AskColours(dlg->m_hWnd, link.m_hWnd).text; }
};

TEST_F(DialogFaceTest, HeaderIsTwentyEightPixelsHighInTheSemiboldFont) {
  HWND header = In().m_listHistory.GetHeaderCtrl();
  // GetWindowRect gives screen coordinates, so only the difference between bottom and top says
  // anything about the height.
  RECT rc = {};
  ::GetWindowRect(header, &rc);
  EXPECT_EQ(rc.bottom - rc.top, 28);
  const LOGFONTA font = FontOfWindow(header);
  // A positive lfHeight asks for a cell height; a negative one would ask for a character height,
  // so the sign matters here.
  EXPECT_EQ(font.lfHeight, 12);
  EXPECT_EQ(font.lfWeight, FW_SEMIBOLD);
  EXPECT_STREQ(font.lfFaceName, "MS Shell Dlg");
  // Rows show the row icon; recovered rows, its amber copy.
  HIMAGELIST images = In().m_listHistory.GetImageList(LVSIL_SMALL);
  ASSERT_NE(images, nullptr);
  EXPECT_EQ(ImageList_GetImageCount(images), 2);
  int cx = 0, cy = 0;
  ImageList_GetIconSize(images, &cx, &cy);
  EXPECT_EQ(cx, 24);
  EXPECT_EQ(cy, 24);
}

// Every tip of the dialog, with the update link's light yellow one; the About link has none.
TEST_F(DialogFaceTest, TooltipTexts) {
  const struct {
    CxShadeButton* button;
    const char* tip;
  } buttons[] = {
      {&In().m_btnShowHistory, "Click here to view website browsing history from Safari"},
      {&In().m_btnBrowse, "Select the Safari History file"},
      {&In().m_btnReport, "Save the Safari history list to HTML/XML/TEXT/CSV file."},
      {&In().m_btnRemove, "Remove the selected website data from Safari history file."},
      {&In().m_btnRemoveAll, "Remove All the website data from Safari History file."},
  };
  for (const auto& b : buttons) {
    EXPECT_EQ(b.button->CurrentTipText(), b.tip);
    EXPECT_TRUE(::IsWindow(b.button->ToolTipWindow())) << b.tip;
  }
  // Buttons without a tip are expected to have no tooltip window at all, not one with an empty
  // text.
  EXPECT_EQ(In().m_btnShowPassword.ToolTipWindow(), nullptr);
  EXPECT_EQ(In().m_btnSpare.ToolTipWindow(), nullptr);

  const struct {
    CStaticHyperLink* link;
    const char* tip;
  } links[] = {
      {&In().m_linkHelp, "Click here to get the latest version of Wayglean"},
      {&In().m_linkUpdate, "Click here to get New version of Wayglean"},
      {&In().m_linkDownload, "Click here to download more free tools from Orvenlab"},
      {&In().m_linkAbout, ""},
  };
  for (const auto& l : links)
    EXPECT_EQ(ToolText(l.link->m_toolTip.m_hWnd, l.link->m_hWnd, CStaticHyperLink::kToolId), l.tip);
  // The empty text found above could also come from a tip that is enabled but blank, so the flag
  // is checked too.
  EXPECT_FALSE(In().m_linkAbout.m_bTipEnabled);
  EXPECT_EQ(static_cast<COLORREF>(In().m_linkUpdate.m_toolTip.SendMessage(TTM_GETTIPBKCOLOR)),
            RGB(255, 255, 204));
  EXPECT_EQ(static_cast<COLORREF>(In().m_linkUpdate.m_toolTip.SendMessage(TTM_GETTIPTEXTCOLOR)),
            RGB(0, 0, 0));
  EXPECT_EQ(In().m_listHistory.m_strTipText, "Right click here to open this website");
}

TEST_F(DialogFaceTest, LinksFontsAddressesAndColoursWithTheHoverChange) {
  for (CStaticHyperLink* link : {&In().m_linkHelp, &In().m_linkAbout}) {
    const LOGFONTA font = FontOfWindow(link->m_hWnd);
    EXPECT_EQ(font.lfHeight, 13);
    EXPECT_EQ(font.lfWeight, FW_BOLD);
    EXPECT_EQ(font.lfUnderline, 0);
  }
  for (CStaticHyperLink* link : {&In().m_linkUpdate, &In().m_linkDownload}) {
    const LOGFONTA font = FontOfWindow(link->m_hWnd);
    EXPECT_EQ(font.lfHeight, 14);
    EXPECT_EQ(font.lfWeight, FW_BOLD);
    EXPECT_EQ(font.lfUnderline, 0);
  }
  EXPECT_TRUE(In().m_linkAbout.m_bNotifyParent);
  EXPECT_FALSE(In().m_linkHelp.m_bNotifyParent);
  EXPECT_EQ(In().m_linkHelp.GetLinkUrl(), PRODUCT_WEB_PAGE);
  EXPECT_EQ(In().m_linkUpdate.GetLinkUrl(), PRODUCT_WEB_PAGE);
  EXPECT_EQ(In().m_linkDownload.GetLinkUrl(), MAKER_DOWNLOAD_PAGE);
  EXPECT_EQ(ItemText(IDC_UPDATE_LINK), "") << "empty until a notice comes";

  // Each link's colour normally, under the pointer, and once the pointer has left.
  const struct {
    CStaticHyperLink* link;
    COLORREF normal;
  } colours[] = {
      {&In().m_linkDownload, RGB(0, 0, 0)},
      {&In().m_linkHelp, RGB(60, 60, 60)},
      {&In().m_linkUpdate, RGB(0, 0, 0)},
  };
  for (const auto& c : colours) {
    // A transparent text mode with the null brush means nothing is painted behind the text, so
    // whatever lies under the link stays visible.
    const CtlColors idle = AskColours(dlg->m_hWnd, c.link->m_hWnd);
    EXPECT_EQ(idle.text, c.normal);
    EXPECT_EQ(idle.bkMode, TRANSPARENT);
    EXPECT_EQ(idle.brush, ::GetStockObject(NULL_BRUSH));
    c.link->SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(2, 2));
    EXPECT_EQ(LinkColour(*c.link), RGB(255, 0, 0));
    // An x of -5 lies left of the link's client area, so this move stands for the pointer leaving.
    // MAKELPARAM stores it as the 16-bit value 0xFFFB, which reads as -5 only when taken as
    // signed.
    c.link->SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(-5, 2));
    EXPECT_EQ(LinkColour(*c.link), c.normal);
  }
}

TEST_F(DialogFaceTest, LabelStandsOnTheBackgroundAndTheEditBoxesAreWhite) {
  const CtlColors label = AskColours(dlg->m_hWnd, Item(IDC_FILE_LABEL));
  EXPECT_EQ(label.bkMode, TRANSPARENT);
  EXPECT_EQ(label.brush, ::GetStockObject(NULL_BRUSH));
  for (int id : {IDC_HISTORY_FILE, IDC_SPARE_EDIT}) {
    // A fresh device context already has a white background colour. Setting an odd colour first
    // means the white found afterwards must have been set by the dialog's handler.
    const CClientDC dc(Item(id));
    ::SetBkColor(dc, RGB(1, 2, 3));
    auto* const brush = reinterpret_cast<HBRUSH>(
        ::SendMessageA(dlg->m_hWnd, WM_CTLCOLOREDIT, reinterpret_cast<WPARAM>(dc.GetSafeHdc()),
                       reinterpret_cast<LPARAM>(Item(id))));
    EXPECT_EQ(::GetBkColor(dc), RGB(255, 255, 255)) << id;
    // The reply must be the dialog's own brush, not merely another white one.
    EXPECT_EQ(brush, In().m_brushWhite.GetSafeHandle()) << id;
  }
  LOGBRUSH white = {};
  ::GetObjectA(In().m_brushWhite, sizeof white, &white);
  EXPECT_EQ(white.lbColor, RGB(255, 255, 255));
}

TEST_F(DialogFaceTest, ShadedButtonsWithTheirColoursIconsAndFont) {
  for (CxShadeButton* button : {&In().m_btnShowHistory, &In().m_btnBrowse, &In().m_btnReport,
                                &In().m_btnRemove, &In().m_btnRemoveAll}) {
    EXPECT_TRUE(button->IsShaded()) << button->GetDlgCtrlID();
    EXPECT_EQ(button->m_crText, RGB(0, 0, 0));
    EXPECT_EQ(button->m_crHoverText, RGB(255, 0, 0));
    EXPECT_NE(button->NormalIcon(), nullptr) << button->GetDlgCtrlID();
    EXPECT_NE(button->DisabledIcon(), nullptr) << button->GetDlgCtrlID();
    EXPECT_NE(button->HoverIcon(), nullptr) << button->GetDlgCtrlID();
  }
  EXPECT_FALSE(In().m_btnShowPassword.IsShaded());
  const LOGFONTA font = FontOf(In().m_btnShowHistory.FaceFont());
  EXPECT_EQ(font.lfHeight, 12);
  EXPECT_EQ(font.lfWeight, FW_SEMIBOLD);
  EXPECT_STREQ(font.lfFaceName, "MS Shell Dlg");
  EXPECT_EQ(In().m_btnBrowse.FaceFont(), nullptr) << "the kit's default font";
  // The Show History icon stands 4 + 8 pixels from the button's left edge.
  EXPECT_EQ(In().m_btnShowHistory.IconRect().left, 12);
}

TEST_F(DialogFaceTest, ContextMenuHasTheOneItemWithItsPicture) {
  // The menu is dereferenced next, so a null pointer has to stop the test here.
  ASSERT_NE(In().m_pListMenu, nullptr);
  HMENU popup = *In().m_pListMenu;
  ASSERT_EQ(::GetMenuItemCount(popup), 1);
  EXPECT_EQ(::GetMenuItemID(popup, 0), static_cast<UINT>(ID_LAUNCH_WEBSITE));
  char text[64] = {};
  ::GetMenuStringA(popup, 0, text, sizeof text, MF_BYPOSITION);
  EXPECT_STREQ(text, "Launch Website");
  MENUITEMINFOA info = {};
  info.cbSize = sizeof info;
  info.fMask = MIIM_CHECKMARKS;
  ASSERT_TRUE(::GetMenuItemInfoA(popup, ID_LAUNCH_WEBSITE, FALSE, &info));
  // Without this check, two null bitmaps would compare equal below and a missing picture would
  // pass.
  ASSERT_NE(In().m_bmpLaunchWebsite.GetSafeHandle(), nullptr);
  EXPECT_EQ(info.hbmpUnchecked, In().m_bmpLaunchWebsite.GetSafeHandle());
  // The same bitmap serves both states, so the picture shows whether or not the item is checked.
  EXPECT_EQ(info.hbmpChecked, In().m_bmpLaunchWebsite.GetSafeHandle());
  BITMAP picture = {};
  ::GetObjectA(In().m_bmpLaunchWebsite, sizeof picture, &picture);
  EXPECT_EQ(picture.bmWidth, 13);
  EXPECT_EQ(picture.bmHeight, 13);
}

TEST_F(DialogFaceTest, BannerSpansTheClientWidthAndFollowsARestore) {
  RECT client = {};
  dlg->GetClientRect(&client);
  EXPECT_EQ(In().m_nBannerWidth, 745);
  EXPECT_EQ(In().m_nBannerHeight, 110);
  EXPECT_EQ(In().m_bBannerSized, 1);
  RECT banner = {};
  // The rectangle arrives in screen coordinates; its two corners are then mapped as points into
  // the dialog's client area.
  In().m_banner.GetWindowRect(&banner);
  ::MapWindowPoints(nullptr, dlg->m_hWnd, reinterpret_cast<POINT*>(&banner), 2);
  EXPECT_EQ(banner.left, 0);
  EXPECT_EQ(banner.top, 0);
  EXPECT_EQ(banner.right, client.right);
  EXPECT_EQ(banner.bottom, client.right * 110 / 745);

  // A restore to another width moves the banner with it; a minimise leaves it.
  ::SendMessageA(dlg->m_hWnd, WM_SIZE, SIZE_MINIMIZED, MAKELPARAM(0, 0));
  In().m_banner.GetClientRect(&banner);
  // The minimise message carries a size of 0 by 0; a banner that followed it would have shrunk to
  // nothing.
  EXPECT_EQ(banner.right, client.right);
  ::SendMessageA(dlg->m_hWnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(600, 400));
  In().m_banner.GetClientRect(&banner);
  EXPECT_EQ(banner.right, 600);
  // Multiplying first keeps the ratio in integers: 600 * 110 = 66000, and 66000 / 745 gives 88.
  // Working out 110 / 745 first would give 0.
  EXPECT_EQ(banner.bottom, 600 * 110 / 745);
  EXPECT_EQ(In().m_bSizingBanner, 0);
}

// Coming back to the window repaints it and gives the keyboard focus back to the control that
// had it, as a dialog does.
TEST_F(DialogFaceTest, ReturningToTheWindowRestoresTheFocus) {
  ::SetActiveWindow(dlg->m_hWnd);
  ::SetFocus(Item(IDC_HISTORY_FILE));
  ASSERT_EQ(::GetFocus(), Item(IDC_HISTORY_FILE));
  // An unowned popup on the same thread can take activation, and with it the focus, away from the
  // dialog.
  HWND other = ::CreateWindowExA(0, "STATIC", "other", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, nullptr,
                                 nullptr, nullptr, nullptr);
  ::SetActiveWindow(other);
  PumpPending();
  // Proves the focus really left; otherwise the final check would pass without anything being
  // restored.
  ASSERT_NE(::GetFocus(), Item(IDC_HISTORY_FILE));
  ::SetActiveWindow(dlg->m_hWnd);
  PumpPending();
  EXPECT_EQ(::GetFocus(), Item(IDC_HISTORY_FILE));
  ::DestroyWindow(other);
}

TEST_F(DialogFaceTest, AboutLinkOpensTheAboutBoxOtherLinksDoNot) {
  // A timer callback has no room for captures, so the count is static, and it is reset because it
  // would survive a repeated run.
  static int seen;
  seen = 0;
  auto closeAbout = [](HWND, UINT, UINT_PTR, DWORD) {
    if (HWND about = ::FindWindowA("#32770", "About Wayglean")) {
      // The cancel is posted, and posted messages are fetched before timer messages, so the box
      // closes before another tick can count it twice.
      ++seen;
      ::PostMessageA(about, WM_COMMAND, IDCANCEL, 0);
    }
  };
  // The timer belongs to no window, so the box's own modal loop dispatches it while the click
  // below is still being handled. The returned id is needed to stop it.
  const UINT_PTR timer = ::SetTimer(nullptr, 0, 50, closeAbout);
  // A click on the link, as the pointer gives it.
  In().m_linkAbout.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 2));
  In().m_linkAbout.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(2, 2));
  EXPECT_EQ(seen, 1);
  // Another link's notification is ignored; the About link's own id opens it again.
  EXPECT_EQ(::SendMessageA(dlg->m_hWnd, WM_LINK_CLICKED, IDC_HELP_LINK, 0), 0);
  EXPECT_EQ(seen, 1);
  EXPECT_EQ(::SendMessageA(dlg->m_hWnd, WM_LINK_CLICKED, IDC_ABOUT_LINK, 0), 0);
  EXPECT_EQ(seen, 2);
  ::KillTimer(nullptr, timer);
  // A capture left over from the simulated click would steer mouse input in later tests.
  if (::GetCapture()) ::ReleaseCapture();
  // Cancelling the About box must end that box alone and leave the main dialog open.
  EXPECT_TRUE(::IsWindow(dlg->m_hWnd));
  EXPECT_EQ(::FindWindowA("#32770", "About Wayglean"), nullptr);
}

}  // namespace
