// The shaded background that both dialogs paint and the shaded buttons wear: the system's
// button colours as a 256-entry colour table, slightly tinted toward dark green, and a cubic
// diagonal of palette indices (bright top-left, dark bottom-right) with a fine random grain.
// The picture itself is portable: the system colours and the random source are handed in. The
// Windows half (at the end) reads GetSysColor, uses the run-time library's rand and paints the
// picture through a memory surface in one copy.
#pragma once

#include <cstdint>

#include "controls/shade_image.h"

#ifdef _WIN32
#include <windows.h>

#include "controls/shade_dib.h"
#endif

// The three system colours the picture is made of (COLORREF layout).
struct ShadeColours {
  uint32_t highlight;  // COLOR_BTNHIGHLIGHT
  uint32_t face;       // COLOR_BTNFACE
  uint32_t shadow;     // COLOR_BTNSHADOW
};

// The tint every shaded picture gets: 5 percent toward RGB(0, 102, 0).
inline constexpr uint32_t kShadeTint = ShadeRgb(0, 102, 0);
inline constexpr int kShadeTintPercent = 5;

// Pixel values before the grain stay within these; the grain adds -8..+8.
inline constexpr int kShadeLowest = 8;
inline constexpr int kShadeHighest = 247;

// A pseudo-random source giving 0..32767, as the run-time library's rand does.
using ShadeRandom = int (*)();

// Colour table: entries 0..128 run from shadow to face, 128..255 from face to highlight
// (entry 128 is written twice; the second value stays), then the tint.
void SetShadePalette(ShadeImage& image, const ShadeColours& colours);

// The index a pixel gets before the grain, for stored row j (0 = bottom) and column k.
int ShadeIndex(int j, int k, int width, int height);

// Every pixel: ShadeIndex plus the grain r / 2047 - 8, r taken from `random` once per pixel
// in row order (bottom row first). Padding bytes at the ends of rows are not written.
void FillShadePixels(ShadeImage& image, ShadeRandom random);

// Re-creates `image` at width x height, 8 bits per pixel, with the shaded picture.
void BuildShadedBackground(ShadeImage& image, int width, int height, const ShadeColours& colours,
                           ShadeRandom random);

#ifdef _WIN32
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
#endif
