/*
 * Hands the block's header, colour table and pixels straight to GDI, which draws the whole image
 * unscaled.
 */
#include "controls/shade_dib.h"

void CShadeDib::DrawAt(HDC dc, int x, int y) const {
  if (!HasBlock()) return;
  ::SetStretchBltMode(dc, COLORONCOLOR);
  if (!Pixels()) return;
  ::SetDIBitsToDevice(dc, x, y, static_cast<DWORD>(Width()), static_cast<DWORD>(Height()), 0, 0, 0,
                      static_cast<UINT>(Height()), Pixels(), static_cast<const BITMAPINFO*>(Info()),
                      DIB_RGB_COLORS);
}
