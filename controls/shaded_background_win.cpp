/*
 * Joins the portable shaded picture to Windows by supplying the current system colours and rand,
 * and by painting through a memory surface.
 */
#include "controls/shaded_background.h"

#include <cstdlib>

#include "framework/gdi.h"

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
  // Rebuilt at each call, so the picture follows the present client size and system colours;
  // whatever the image held before is replaced.
  BuildShadedBackground(image, width, height);

  CBitmap surface;
  CDC memory;  // goes first, putting back its own bitmap before the surface is deleted
  if (memory.CreateCompatibleDC(paintDc) &&
      surface.CreateCompatibleBitmap(paintDc, width, height) && memory.SelectObject(surface))
    image.DrawAt(memory, 0, 0);
  ::BitBlt(paintDc, 0, 0, width, height, memory, 0, 0, SRCCOPY);
}

void PaintShadedBackground(HWND wnd, CShadeDib& image) {
  // Lives until the copy is finished; its destructor then ends the paint.
  const CPaintDC dc(wnd);
  if (dc) PaintShadedBackground(wnd, dc, image);
}
