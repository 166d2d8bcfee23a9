#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "app/about_dialog.h"
#include "controls_win_test_util.h"
#include "resources/resource.h"
#include "wayglean_settings.h"

namespace {

// What one opening of the About box showed, read while it was up.
struct Seen {
  bool up = false;
  HFONT versionFont = nullptr;
  HWND linkTip = nullptr;
  std::vector<std::string> opened;
};

CAboutDlg* g_pAbout = nullptr;
Seen* g_pSeen = nullptr;

int Brightness(COLORREF c) { return GetRValue(c) + GetGValue(c) + GetBValue(c); }

void InspectAndClose(HWND, UINT, UINT_PTR timer, DWORD) {
  ::KillTimer(nullptr, timer);
  CAboutDlg& about = *g_pAbout;
  Seen& seen = *g_pSeen;
  HWND dlg = about.m_hWnd;
  if (!::IsWindow(dlg)) return;
  seen.up = true;
  // Closes the box however the checks below end.
  struct Closer {
    HWND dlg;
    ~Closer() { ::PostMessageA(dlg, WM_COMMAND, IDCANCEL, 0); }
  } closer{dlg};

  char text[64] = "";
  ::GetDlgItemTextA(dlg, IDC_ABOUT_VERSION, text, sizeof text);
  EXPECT_STREQ(text, "Wayglean v" PRODUCT_VERSION);
  ::GetWindowTextA(dlg, text, sizeof text);
  EXPECT_STREQ(text, "About Wayglean");

  // The version line: bold Verdana of height 14.
  seen.versionFont = about.m_fontVersion.GetSafeHandle();
  EXPECT_EQ(
      reinterpret_cast<HFONT>(::SendDlgItemMessageA(dlg, IDC_ABOUT_VERSION, WM_GETFONT, 0, 0)),
      seen.versionFont);
  const LOGFONTA version = FontOf(seen.versionFont);
  EXPECT_STREQ(version.lfFaceName, "Verdana");
  EXPECT_EQ(version.lfHeight, 14);
  EXPECT_EQ(version.lfWeight, FW_BOLD);
  EXPECT_EQ(version.lfCharSet, ANSI_CHARSET);
  EXPECT_EQ(version.lfQuality, ANTIALIASED_QUALITY);

  // The web link: the product's page, dark blue turning red, its tip, underlined.
  CStaticHyperLink& link = about.m_linkWebsite;
  EXPECT_EQ(link.GetLinkUrl(), PRODUCT_WEB_PAGE);
  EXPECT_EQ(FontOf(link.GetFont()).lfUnderline, 1);
  seen.linkTip = link.m_toolTip.m_hWnd;
  EXPECT_EQ(ToolText(seen.linkTip, link.m_hWnd, CStaticHyperLink::kToolId),
            "Click here to get the latest version of Wayglean");
  EXPECT_EQ(AskColours(dlg, link.m_hWnd).text, RGB(0, 0, 102));
  link.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(2, 2));
  EXPECT_EQ(AskColours(dlg, link.m_hWnd).text, RGB(255, 0, 0));
  link.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 2));
  link.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(2, 2));
  EXPECT_TRUE(::IsWindow(dlg));  // the box stays open after a click
  ::ReleaseCapture();

  // The texts stand on the shaded background; the picture and the lines keep their brush.
  for (int id : {IDC_ABOUT_VERSION, IDC_ABOUT_AUTHOR, IDC_ABOUT_WEBSITE, IDC_ABOUT_NOTICE,
                 IDC_ABOUT_EMAIL, IDC_ABOUT_LICENSE}) {
    HWND control = ::GetDlgItem(dlg, id);
    ASSERT_TRUE(control) << id;
    const CtlColors colours = AskColours(dlg, control);
    EXPECT_EQ(colours.brush, ::GetStockObject(NULL_BRUSH)) << id;
    EXPECT_EQ(colours.bkMode, TRANSPARENT) << id;
  }
  HWND picture = ::GetDlgItem(dlg, -1);  // the first of the unnamed controls
  ASSERT_TRUE(picture);
  EXPECT_NE(AskColours(dlg, picture).brush, ::GetStockObject(NULL_BRUSH));

  // The shaded background: light toward the top-left, dark toward the bottom-right.
  ::RedrawWindow(dlg, nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  const Picture shown = ScreenClient(dlg);
  EXPECT_GT(Brightness(shown.At(2, 2)),
            Brightness(shown.At(shown.width - 3, shown.height - 3)) + 60);
  EXPECT_EQ(about.m_background.Width(), shown.width);
}

TEST(AboutDialog, OpensTwiceInARowWithFreshObjects) {
  const auto saved = CStaticHyperLink::s_openUrl;
  Seen seen[2];
  for (Seen& s : seen) {
    CStaticHyperLink::s_openUrl = [&s](const std::string& url) { s.opened.push_back(url); };
    CAboutDlg about;
    g_pAbout = &about;
    g_pSeen = &s;
    ::SetTimer(nullptr, 0, 200, InspectAndClose);
    EXPECT_EQ(about.DoModal(), IDCANCEL);
    EXPECT_FALSE(::IsWindow(s.linkTip));  // the link's tooltip went with the box
    g_pAbout = nullptr;
  }
  CStaticHyperLink::s_openUrl = saved;
  for (const Seen& s : seen) {
    EXPECT_TRUE(s.up);
    EXPECT_EQ(s.opened, std::vector<std::string>{PRODUCT_WEB_PAGE});
    // The font was the box's own: deleted with it.
    EXPECT_EQ(::GetObjectType(s.versionFont), 0u);
  }
}

}  // namespace
