// The shaded-button kit's palettised image: the portable block of ShadeImage, drawn to a
// device context as it stands.
#pragma once

#include <windows.h>

#include "controls/shade_image.h"

class CShadeDib : public ShadeImage {
 public:
  // Copies the whole image unscaled to (x, y); nothing when there is no block or no pixels.
  void DrawAt(HDC dc, int x, int y) const;
};
