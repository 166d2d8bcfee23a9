// The main dialog and the About box at the display's DPI, read back in the process: column
// widths, header, fonts, pictures and where every control lies. CTest runs this program in the
// ordinary Wine prefix (96 DPI) and in prefixes of its own at 144 and 192 DPI (WG_WINE_DPI
// says which); the same checks then hold at that DPI, and a WM_DPICHANGED takes the dialogs
// through the others.
#include <windows.h>
#include <commctrl.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/about_dialog.h"
#include "app/main_dialog.h"
#include "controls/dpi_win.h"
#include "controls_win_test_util.h"
#include "tests/app/app_test_support.h"

namespace {

// The DPI the test's Wine prefix runs at.
int PrefixDpi() {
  const char* dpi = std::getenv("WG_WINE_DPI");
  return dpi && *dpi ? std::atoi(dpi) : 96;
}

struct DesignedSizes {
  int dpi;
  int columns[4];  // URL, title, visits, date
  int header;
};
// The list as designed for 100% and as it must be at 125%, 150% and 200%.
constexpr DesignedSizes kSizes[] = {
    {96, {310, 210, 60, 135}, 28},
    {120, {388, 263, 75, 169}, 35},
    {144, {465, 315, 90, 203}, 42},
    {192, {620, 420, 120, 270}, 56},
};
const DesignedSizes& SizesAt(int dpi) {
  for (const DesignedSizes& sizes : kSizes)
    if (sizes.dpi == dpi) return sizes;
  ADD_FAILURE() << "no sizes for " << dpi;
  return kSizes[0];
}

LOGFONTA FontOfWindow(HWND window) {
  return FontOf(reinterpret_cast<HFONT>(::SendMessageA(window, WM_GETFONT, 0, 0)));
}

RECT RectInParent(HWND window) {
  RECT rc{};
  ::GetWindowRect(window, &rc);
  ::MapWindowPoints(nullptr, ::GetParent(window), reinterpret_cast<POINT*>(&rc), 2);
  return rc;
}

SIZE WindowSize(HWND window) {
  RECT rc{};
  ::GetWindowRect(window, &rc);
  return SIZE{rc.right - rc.left, rc.bottom - rc.top};
}

// WM_DPICHANGED as Windows sends it when a dialog moves to a display of `dpi`: the window keeps
// its corner and its frame, and its client area takes the size the layout designs for `dpi`.
RECT SendDpiChanged(HWND dialog, const CDialogLayout& layout, int dpi) {
  RECT outer{}, client{};
  ::GetWindowRect(dialog, &outer);
  ::GetClientRect(dialog, &client);
  const SIZE size = layout.DesignClientSize(dpi);
  const RECT suggested{outer.left, outer.top,
                       outer.left + size.cx + (outer.right - outer.left) - client.right,
                       outer.top + size.cy + (outer.bottom - outer.top) - client.bottom};
  ::SendMessageA(dialog, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&suggested));
  return suggested;
}

HBITMAP PictureOf(HWND control) {
  return reinterpret_cast<HBITMAP>(::SendMessageA(control, STM_GETIMAGE, IMAGE_BITMAP, 0));
}

// Every control stands where the 96-DPI design puts it, scaled, and inside the client area.
void ExpectLaidOut(HWND dialog, const CDialogLayout& layout, int dpi, HWND sizedByProgram) {
  RECT client{};
  ::GetClientRect(dialog, &client);
  const SIZE design = layout.DesignClientSize(dpi);
  EXPECT_EQ(client.right, design.cx);
  EXPECT_EQ(client.bottom, design.cy);
  for (HWND child = ::GetWindow(dialog, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
    const int id = ::GetDlgCtrlID(child);
    const RECT at = RectInParent(child);
    EXPECT_TRUE(at.left >= 0 && at.top >= 0 && at.right <= client.right &&
                at.bottom <= client.bottom)
        << "control " << id << " at " << at.left << "," << at.top << "-" << at.right << ","
        << at.bottom << " outside " << client.right << "x" << client.bottom;
    RECT expected{};
    ASSERT_TRUE(layout.DesignRect(child, dpi, &expected)) << id;
    EXPECT_EQ(at.left, expected.left) << id;
    EXPECT_EQ(at.top, expected.top) << id;
    // Pictures take their bitmap's size; an etched line's frame adds to its size.
    char kind[16] = {};
    ::GetClassNameA(child, kind, sizeof kind);
    const LONG type = ::GetWindowLongA(child, GWL_STYLE) & SS_TYPEMASK;
    const bool sizesItself =
        lstrcmpiA(kind, "Static") == 0 && (type == SS_BITMAP || type == SS_ETCHEDHORZ);
    // A drop-down list's height is the system's, its list's height the template's.
    const bool dropDown = lstrcmpiA(kind, "ComboBox") == 0;
    if (child != sizedByProgram && !sizesItself) {
      EXPECT_EQ(at.right, expected.right) << id;
      if (!dropDown) {
        EXPECT_EQ(at.bottom, expected.bottom) << id;
      }
    }
  }
}

class DpiTest : public MainDialogTest {
 protected:
  void SetUp() override {
    MainDialogTest::SetUp();
    OpenDialog();
  }

  int S(int size) const { return ScaleForDpi(size, In().m_nDpi); }

  // Everything the main dialog draws at `dpi`. Given, `urlWidth` is a width the user dragged
  // the first column to and `titleWidth` the title's width after a load.
  void ExpectMainDialogAt(int dpi, int urlWidth = 0, int titleWidth = 0) {
    ASSERT_EQ(In().m_nDpi, dpi);
    const DesignedSizes& sizes = SizesAt(dpi);
    CEnhancedListCtrl& list = In().m_listHistory;
    const int given[4] = {urlWidth, titleWidth, 0, 0};
    for (int column = 0; column < 4; ++column) {
      const int expected = given[column] ? given[column] : sizes.columns[column];
      EXPECT_EQ(list.GetColumnWidth(column), expected) << "column " << column << " at " << dpi;
    }
    EXPECT_EQ(list.GetColumnWidth(COL_BLANK), 0);
    EXPECT_EQ(WindowSize(list.GetHeaderCtrl()).cy, sizes.header);
    const LOGFONTA header = FontOfWindow(list.GetHeaderCtrl());
    EXPECT_EQ(header.lfHeight, S(12));
    EXPECT_EQ(header.lfWeight, FW_SEMIBOLD);
    // The dialog's own font, which the list and the texts use, is the one for this DPI.
    EXPECT_EQ(FontOfWindow(list.m_hWnd).lfHeight, -MulDivRound(8, dpi, 72));

    int cx = 0, cy = 0;
    ImageList_GetIconSize(list.GetImageList(LVSIL_SMALL), &cx, &cy);
    EXPECT_EQ(cx, S(24));
    EXPECT_EQ(cy, S(24));
    RECT row{};
    if (list.GetItemCount() > 0 && list.GetItemRect(0, &row, LVIR_BOUNDS)) {
      EXPECT_GE(row.bottom - row.top, S(24)) << "rows as high as their icon";
    }
    // Under Wine the header draws the bitmap arrow, drawn at this DPI's size.
    if (!IsThemedHeader()) {
      HDITEMA item{};
      item.mask = HDI_BITMAP;
      ::SendMessageA(list.GetHeaderCtrl(), HDM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item));
      EXPECT_EQ(BitmapSize(item.hbm).cx, S(14));
      EXPECT_EQ(BitmapSize(item.hbm).cy, S(14));
    }

    for (CStaticHyperLink* link : {&In().m_linkHelp, &In().m_linkAbout})
      EXPECT_EQ(FontOfWindow(link->m_hWnd).lfHeight, S(13));
    for (CStaticHyperLink* link : {&In().m_linkUpdate, &In().m_linkDownload})
      EXPECT_EQ(FontOfWindow(link->m_hWnd).lfHeight, S(14));
    EXPECT_EQ(FontOf(In().m_btnShowHistory.FaceFont()).lfHeight, S(12));

    const struct {
      CxShadeButton* button;
      int icon, hover;  // at 96 DPI
    } buttons[] = {
        {&In().m_btnShowHistory, 26, 28}, {&In().m_btnBrowse, 12, 14},
        {&In().m_btnReport, 18, 20},      {&In().m_btnRemove, 18, 20},
        {&In().m_btnRemoveAll, 20, 22},
    };
    for (const auto& b : buttons) {
      const int id = b.button->GetDlgCtrlID();
      EXPECT_EQ(IconSize(b.button->NormalIcon()).cx, S(b.icon)) << id;
      EXPECT_EQ(IconSize(b.button->DisabledIcon()).cy, S(b.icon)) << id;
      EXPECT_EQ(IconSize(b.button->HoverIcon()).cx, S(b.hover)) << id;
      EXPECT_EQ(::SendMessageA(b.button->ToolTipWindow(), TTM_GETMAXTIPWIDTH, 0, 0), S(300)) << id;
      // The faces are built at the button's size.
      RECT rc{};
      b.button->GetClientRect(&rc);
      EXPECT_EQ(b.button->NormalFace().Width(), rc.right) << id;
      EXPECT_EQ(b.button->NormalFace().Height(), rc.bottom) << id;
    }
    EXPECT_EQ(In().m_btnShowHistory.IconRect().left, S(4 + 8));

    const SIZE menuPicture = BitmapSize(In().m_bmpLaunchWebsite);
    EXPECT_EQ(menuPicture.cx, S(13));
    EXPECT_EQ(menuPicture.cy, S(13));

    // The banner spans the client width with its picture's proportions, the picture drawn
    // for this DPI (or the next larger) and shown at exactly the banner's size.
    RECT client{};
    dlg->GetClientRect(&client);
    const SIZE banner = WindowSize(In().m_banner.m_hWnd);
    EXPECT_EQ(banner.cx, client.right);
    EXPECT_EQ(banner.cy, client.right * In().m_nBannerHeight / In().m_nBannerWidth);
    const int variant = dpi <= 96 ? 96 : dpi <= 144 ? 144 : 192;
    EXPECT_EQ(In().m_nBannerWidth, ScaleForDpi(745, variant));
    EXPECT_EQ(In().m_nBannerHeight, ScaleForDpi(110, variant));
    if (In().m_bmpBannerPicture.GetSafeHandle()) {
      const SIZE shown = BitmapSize(PictureOf(In().m_banner.m_hWnd));
      EXPECT_EQ(shown.cx, banner.cx);
      EXPECT_EQ(shown.cy, banner.cy);
    }

    ExpectLaidOut(dlg->m_hWnd, In().m_layout, dpi, In().m_banner.m_hWnd);
    // The background was painted again at the new size.
    EXPECT_EQ(In().m_background.Width(), client.right);
    EXPECT_EQ(In().m_background.Height(), client.bottom);
  }
};

TEST_F(DpiTest, TheDialogsSizesFollowTheDisplaysDpi) {
  const int dpi = PrefixDpi();
  ASSERT_EQ(WindowDpi(dlg->m_hWnd), dpi) << "the Wine prefix is not at the DPI the test expects";
  PumpPending();
  ExpectMainDialogAt(dpi);

  // 150% and 200% are 1.5 and 2 times as wide as 100%; at 100% the dialog manager's layout is
  // the design (ExpectLaidOut above), so nothing moved there.
  RECT client{};
  dlg->GetClientRect(&client);
  const SIZE at96 = In().m_layout.DesignClientSize(96);
  EXPECT_NEAR(client.right, at96.cx * dpi / 96.0, 0.5 + dpi / 96.0);
  EXPECT_NEAR(client.bottom, at96.cy * dpi / 96.0, 0.5 + dpi / 96.0);
}

TEST_F(DpiTest, ADpiChangeMakesEverySizeAnewAndKeepsADraggedWidth) {
  const int start = In().m_nDpi;
  // The user dragged the URL column narrower.
  int dragged = In().m_listHistory.GetColumnWidth(0) - S(40);
  In().m_listHistory.SetColumnWidth(0, dragged);
  // A load made the title column the narrower one of a list that scrolls.
  LoadEntries(MakeEntries(12));
  ASSERT_EQ(In().m_listHistory.GetColumnWidth(COL_TITLE), S(193));

  int from = start;
  for (int dpi : {144, 192, 120, 96, start}) {
    if (dpi == from) continue;
    const RECT suggested = SendDpiChanged(dlg->m_hWnd, In().m_layout, dpi);
    RECT now{};
    dlg->GetWindowRect(&now);
    EXPECT_TRUE(::EqualRect(&now, &suggested)) << "the window takes the suggested rectangle";
    PumpPending();
    dragged = RescaleForDpi(dragged, from, dpi);
    from = dpi;
    SCOPED_TRACE(dpi);
    ExpectMainDialogAt(dpi, dragged, S(193));
  }
}

// Sizes no picture is drawn for come from the next larger (or the largest) one, resampled:
// whole, with their transparency, not stretched pixel by pixel.
TEST(DpiPictures, SizesBetweenTheDrawnOnesAreResampledSmoothly) {
  for (int size : {30, 60}) {  // the Show History icon is drawn at 26, 33, 39, 46 and 52
    const CIcon icon(LoadIconAtSize(IDI_SHOW_HISTORY, size));
    ASSERT_NE(icon.GetSafeHandle(), nullptr);
    EXPECT_EQ(IconSize(icon).cx, size);
    EXPECT_EQ(IconSize(icon).cy, size);
    // Drawn on white: the corners stay white, the middle shows the picture.
    const CBitmap surface(CreateTopDownDib(CClientDC(), size, size));
    CDC dc;
    dc.CreateCompatibleDC(CClientDC());
    dc.SelectObject(surface);
    RECT all{0, 0, size, size};
    ::FillRect(dc, &all, static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH)));
    ::DrawIconEx(dc, 0, 0, icon, size, size, 0, nullptr, DI_NORMAL);
    const Picture picture = ReadSurface(dc, surface, size, size);
    EXPECT_EQ(picture.At(0, 0), RGB(255, 255, 255)) << size;
    EXPECT_EQ(picture.At(size - 1, size - 1), RGB(255, 255, 255)) << size;
    EXPECT_NE(picture.At(size / 2, size / 2), RGB(255, 255, 255)) << size;
  }

  // The banner at 125% comes from the one drawn for 150%.
  const ScaledPicture banner{IDB_BANNER, IDB_BANNER_150, IDB_BANNER_200};
  const CBitmap at120(LoadScaledPicture(banner, 120, 931, 138));
  const CBitmap at150(LoadScaledPicture(banner, 144));
  EXPECT_EQ(BitmapSize(at120).cx, 931);
  EXPECT_EQ(BitmapSize(at120).cy, 138);
  EXPECT_EQ(BitmapSize(at150).cx, 1118);
  // A plain part of the picture (the light strip's left end) keeps its colour.
  const ArgbPicture small = ReadBitmapPixels(at120), large = ReadBitmapPixels(at150);
  const uint32_t strip = large.pixels[static_cast<size_t>(160) * large.width + 2];
  const uint32_t shrunk = small.pixels[static_cast<size_t>(133) * small.width + 2];
  for (int shift : {0, 8, 16}) EXPECT_NEAR((strip >> shift) & 0xFF, (shrunk >> shift) & 0xFF, 2);
}

// The About box at the display's DPI, and after a change of it.
TEST_F(DpiTest, AboutBoxFollowsTheDpi) {
  CAboutDlg about;
  ASSERT_TRUE(about.Create(dlg->m_hWnd));
  PumpPending();
  for (int dpi : {PrefixDpi(), PrefixDpi() == 192 ? 144 : 192}) {
    SCOPED_TRACE(dpi);
    if (dpi != about.m_nDpi) {
      SendDpiChanged(about.m_hWnd, about.m_layout, dpi);
      PumpPending();
    }
    ASSERT_EQ(about.m_nDpi, dpi);
    const LOGFONTA version = FontOf(about.m_fontVersion);
    EXPECT_EQ(version.lfHeight, ScaleForDpi(14, dpi));
    EXPECT_STREQ(version.lfFaceName, "Verdana");
    // The link: an underlined copy of the dialog's font for this DPI.
    const LOGFONTA link = FontOfWindow(about.m_linkWebsite.m_hWnd);
    EXPECT_EQ(link.lfHeight, -MulDivRound(8, dpi, 72));
    EXPECT_EQ(link.lfUnderline, 1);
    HWND picture = about.PictureWindow();
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(BitmapSize(PictureOf(picture)).cx, ScaleForDpi(64, dpi));
    EXPECT_EQ(WindowSize(picture).cy, ScaleForDpi(64, dpi));
    ExpectLaidOut(about.m_hWnd, about.m_layout, dpi, nullptr);
  }
  about.DestroyWindow();
}

}  // namespace
