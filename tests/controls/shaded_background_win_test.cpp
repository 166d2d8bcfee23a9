/*
 * Draws shaded images through GDI, into an off-screen surface and into a real window, and compares
 * the result pixel by pixel with the image. The grain may be random, so expected colours are not
 * constants: ImageColour looks them up in the image that was drawn. The window test relies on
 * g_painted, which the window procedure fills while painting and the test reads afterwards.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>

#include "controls/shaded_background.h"
#include "controls_win_test_util.h"

namespace {

COLORREF PaletteColour(const ShadeImage& image, int index) {
  const ShadeRgbQuad e = image.PaletteEntry(index);
  return RGB(e.red, e.green, e.blue);
}

// The colour the image gives screen pixel (x, y): rows are stored bottom-up.
COLORREF ImageColour(const ShadeImage& image, int x, int y) {
  // With height 5, screen row 0 is stored row 4 and screen row 4 is stored row 0.
  const int row = image.Height() - 1 - y;
  return PaletteColour(image, image.Pixels()[static_cast<size_t>(row) * image.RowStride() + x]);
}

// The Windows runtime's rand gives 0 to 32767, which the grain maps to -8 to +8.
int Rand() { return std::rand(); }

// An off-screen target filled with RGB(1, 2, 3), so that pixels a drawing call left alone can be
// told from those it wrote.
struct Surface {
  Surface(int w, int h) : width(w), height(h), bitmap(CreateTopDownDib(CClientDC(), w, h)) {
    dc.CreateCompatibleDC(CClientDC());
    // Must come before the fill: a new memory DC holds only a 1x1 monochrome bitmap.
    dc.SelectObject(bitmap);
    RECT all{0, 0, w, h};
    CBrush fill;
    fill.CreateSolidBrush(RGB(1, 2, 3));
    ::FillRect(dc, &all, fill);
  }
  // GDI may batch its calls, so they are flushed before the bitmap's memory is read.
  Picture Read() {
    ::GdiFlush();
    return ReadSurface(dc, bitmap, width, height);
  }
  int width, height;
  CBitmap bitmap;
  CDC dc;  // goes first, putting the bitmap back out of it
};

TEST(ShadeDib, DrawAtCopiesEveryPixelUnscaledBottomRowLast) {
  CShadeDib image;
  // Distinct channels, so a swapped table entry would show.
  BuildShadedBackground(image, 7, 5,
                        ShadeColours{RGB(250, 240, 230), RGB(200, 120, 60), RGB(20, 40, 80)}, Rand);
  Surface surface(12, 10);
  image.DrawAt(surface.dc, 2, 3);
  const Picture picture = surface.Read();
  for (int y = 0; y < 10; ++y) {
    for (int x = 0; x < 12; ++x) {
      // The 7x5 image placed at (2, 3) covers x 2 to 8 and y 3 to 7; everything else must keep the
      // fill.
      const bool inside = x >= 2 && x < 9 && y >= 3 && y < 8;
      const COLORREF expected = inside ? ImageColour(image, x - 2, y - 3) : RGB(1, 2, 3);
      ASSERT_EQ(picture.At(x, y), expected) << x << "," << y;
    }
  }
  EXPECT_EQ(::GetStretchBltMode(surface.dc), COLORONCOLOR);
}

// One image was never created; the other was built with width 0 and has a colour table but no
// pixels.
TEST(ShadeDib, EmptyImagesDrawNothing) {
  CShadeDib never;
  CShadeDib zero;
  BuildShadedBackground(zero, 0, 5);
  Surface surface(4, 4);
  never.DrawAt(surface.dc, 0, 0);
  zero.DrawAt(surface.dc, 0, 0);
  const Picture picture = surface.Read();
  EXPECT_EQ(picture.Count(RGB(1, 2, 3), RECT{0, 0, 4, 4}), 16);
}

TEST(ShadedBackground, SystemColoursMakeTheTable) {
  CShadeDib image;
  BuildShadedBackground(image, 3, 3);
  const COLORREF shadow = ::GetSysColor(COLOR_BTNSHADOW);
  // Entry 0 is the shadow colour, tinted 5 percent toward RGB(0, 102, 0).
  EXPECT_EQ(PaletteColour(image, 0),
            RGB(GetRValue(shadow) * 95 / 100, (510 + GetGValue(shadow) * 95) / 100,
                GetBValue(shadow) * 95 / 100));
}

// A window that paints itself with the shaded background and keeps the picture it drew.
CShadeDib g_painted;

LRESULT CALLBACK ShadedWindowProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_PAINT) {
    // BeginPaint is not called here, so PaintShadedBackground has to validate the window, or
    // WM_PAINT would keep coming.
    PaintShadedBackground(hWnd, g_painted);
    return 0;
  }
  // Claims the erase is done, so no background is painted under the picture.
  if (msg == WM_ERASEBKGND) return TRUE;
  return ::DefWindowProcA(hWnd, msg, wParam, lParam);
}

TEST(ShadedBackground, PaintCoversTheClientAreaWithThePictureItBuilt) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = ShadedWindowProc;
  wc.hInstance = ::GetModuleHandleA(nullptr);
  wc.lpszClassName = "WaygleanShadedTest";
  ::RegisterClassA(&wc);
  // A popup without a border has a client area as large as the window, hence the 90x60 expected
  // below.
  HWND window = ::CreateWindowExA(0, wc.lpszClassName, "", WS_POPUP | WS_VISIBLE, 50, 50, 90, 60,
                                  nullptr, nullptr, wc.hInstance, nullptr);
  ASSERT_TRUE(window);
  ::InvalidateRect(window, nullptr, FALSE);
  ::UpdateWindow(window);
  PumpMessages();
  // The sizes must match before the loop, which indexes the image's pixels by window coordinates.
  ASSERT_EQ(g_painted.Width(), 90);
  ASSERT_EQ(g_painted.Height(), 60);
  const Picture picture = ScreenClient(window);
  int mismatches = 0;
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 90; ++x)
      if (picture.At(x, y) != ImageColour(g_painted, x, y)) ++mismatches;
  EXPECT_EQ(mismatches, 0);
  // Bright toward the top-left, dark toward the bottom-right.
  EXPECT_GT(GetGValue(picture.At(1, 1)), GetGValue(picture.At(88, 58)) + 40);
  ::DestroyWindow(window);
}

}  // namespace
