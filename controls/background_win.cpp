/*
 * Computes the shaded picture at the window's client size, draws it on an off-screen bitmap and
 * copies that to the paint surface; the WM_PAINT overload only adds BeginPaint and EndPaint around
 * this.
 */
#include "controls/background.h"

#include <cstdlib>

namespace {

int CrtRand() { return std::rand(); }

}  // namespace

ShadeColours SystemShadeColours() {
  return ShadeColours{static_cast<uint32_t>(::GetSysColor(COLOR_BTNHIGHLIGHT)),
                      static_cast<uint32_t>(::GetSysColor(COLOR_BTNFACE)),
                      static_cast<uint32_t>(::GetSysColor(COLOR_BTNSHADOW))};
}

void BuildShadedBackground(CShadeDib& image, int width, int height) {
  BuildShadedBackground(image, width, height, SystemShadeColours(), CrtRand);
}

void PaintShadedBackground(HWND wnd, HDC paintDc, CShadeDib& image) {
  RECT rc{};
  ::GetClientRect(wnd, &rc);
  const int width = rc.right - rc.left;
  const int height = rc.bottom - rc.top;
  BuildShadedBackground(image, width, height);

  HDC memory = ::CreateCompatibleDC(paintDc);
  // Made from paintDc because a new memory DC holds a monochrome bitmap, and a surface compatible
  // with that would lose the colours.
  HBITMAP surface = ::CreateCompatibleBitmap(paintDc, width, height);
  HGDIOBJ previous = memory && surface ? ::SelectObject(memory, surface) : nullptr;
  if (previous) image.DrawAt(memory, 0, 0);
  ::BitBlt(paintDc, 0, 0, width, height, memory, 0, 0, SRCCOPY);
  // DeleteObject fails on a bitmap still selected into a DC, so the old one goes back first.
  if (previous) ::SelectObject(memory, previous);
  if (surface) ::DeleteObject(surface);
  if (memory) ::DeleteDC(memory);
}

void PaintShadedBackground(HWND wnd, CShadeDib& image) {
  PAINTSTRUCT ps;
  HDC dc = ::BeginPaint(wnd, &ps);
  if (dc) PaintShadedBackground(wnd, dc, image);
  ::EndPaint(wnd, &ps);
}
