// The display's DPI as Windows reports it, and the program's pictures at that DPI. The newer
// DPI calls are looked up at run time, so the program still runs on systems without them.
#pragma once

#include <windows.h>

#include "controls/dpi.h"
#include "framework/gdi.h"

// The DPI `window` is shown at: GetDpiForWindow where the system has it, else the screen's
// LOGPIXELSY.
int WindowDpi(HWND window);
// The DPI the system's metrics and stock objects (DEFAULT_GUI_FONT) are made for.
int SystemDpi();
// Keeps the dialog manager from scaling `dialog` itself when its DPI changes: the program's
// dialogs lay themselves out from their 96-DPI design instead.
void TakeOverDialogDpiChanges(HWND dialog);

// An icon of the program's resources, `size` pixels square: the icon's own image of that size
// when it has one, else its next larger (or its largest) image resampled smoothly. Null when
// the icon cannot be loaded. The caller owns it (a CIcon).
HICON LoadIconAtSize(UINT id, int size);
// The size an icon of the program's resources is designed at: its first image's (the one for
// 96 DPI). 0 when there is no such icon.
int IconDesignSize(UINT id);
// The icon at its design size times dpi / 96.
HICON LoadIconForDpi(UINT id, int dpi);

// A picture of the program's resources drawn for 100%, 150% and 200%.
struct ScaledPicture {
  UINT at96;
  UINT at144;
  UINT at192;
};
// The picture for `dpi` at width x height pixels: the variant drawn for that DPI or the next
// larger one (the largest beyond 200%), resampled smoothly when its size differs; without a
// width and height, that variant at its own size. A DIB section, or null; the caller deletes
// it.
HBITMAP LoadScaledPicture(const ScaledPicture& picture, int dpi, int width = 0, int height = 0);
// A smoothly resampled copy of `bitmap` at width x height (a 32-bit DIB section), or null.
HBITMAP ResizeBitmap(HBITMAP bitmap, int width, int height);
// The bitmap at `width` x `height`, then its last column repeated out to `wider`.
HBITMAP WidenBitmap(HBITMAP bitmap, int width, int height, int wider);

SIZE BitmapSize(HBITMAP bitmap);
SIZE IconSize(HICON icon);

// The pixels of a bitmap, rows top down; a picture without alpha (every alpha 0) comes out
// opaque.
ArgbPicture ReadBitmapPixels(HBITMAP bitmap);
// A 32-bit top-down DIB section holding `picture`.
HBITMAP CreatePictureBitmap(const ArgbPicture& picture);

// Shows `bitmap` in the picture control `control` (which takes its size) and keeps it in
// `shown`; what the control showed before is freed, be it the template's bitmap or the one
// `shown` held.
void ShowPicture(HWND control, CBitmap& shown, CBitmap&& bitmap);
