// The shaded background of both dialogs, built from the system's button colours and painted
// through a memory surface in one copy.
#pragma once

#include <windows.h>

#include "controls/shade_dib.h"
#include "controls/shaded_background.h"

// COLOR_BTNHIGHLIGHT, COLOR_BTNFACE and COLOR_BTNSHADOW as they are now.
ShadeColours SystemShadeColours();

// The picture for a client area of width x height, with the grain from the run-time library's
// rand (never seeded, so the grain differs at every paint).
void BuildShadedBackground(CShadeDib& image, int width, int height);

// Inside a paint of `wnd` on `paintDc`: builds the picture at the client size into `image`,
// draws it on a compatible memory surface and copies that to the window in one BitBlt.
void PaintShadedBackground(HWND wnd, HDC paintDc, CShadeDib& image);

// The whole WM_PAINT: BeginPaint, the sequence above, EndPaint.
void PaintShadedBackground(HWND wnd, CShadeDib& image);
