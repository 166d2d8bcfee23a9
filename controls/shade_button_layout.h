// Where the parts of a shaded button go, in its client pixels: the icon, the caption's box,
// how far a pressed button moves them, and the focus dots. Every size is designed for 96 DPI
// and taken times DPI / 96. Portable: the Windows half (shade_button_win.cpp) measures the
// icons and the caption and draws what this works out.
#pragma once

#include <vector>

#include "controls/dpi.h"

struct ButtonRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  bool operator==(const ButtonRect& o) const {
    return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
  }
};

struct ButtonExtent {
  int cx = 0;
  int cy = 0;
};

enum class ButtonIconAlign { Left, Centre, Right };

// What the parts are worked out from.
struct ShadeButtonFace {
  int width = 0;  // the client area
  int height = 0;
  int dpi = kDesignDpi;
  bool pressed = false;
  bool hasIcon = false;
  ButtonIconAlign iconAlign = ButtonIconAlign::Centre;
  int iconOffset = 0;       // at 96 DPI, added to a left or right icon's margin
  ButtonExtent normalIcon;  // the caption keeps its place by it when the shown icon differs
  ButtonExtent shownIcon;   // the icon of the button's look now
  ButtonExtent caption;     // the caption's text; only a centred icon makes room for it
};

struct ShadeButtonParts {
  ButtonRect icon;     // empty without an icon
  ButtonRect caption;  // the box the caption is aligned in
  int pressShift = 0;  // a pressed button draws its face again, and its icon and caption, this
                       // far right and down
};

// A left icon stands 4 + offset pixels from the left edge, vertically centred, the caption in
// the rest to its right (a right icon is the mirror image); a centred icon stands in the
// middle, with the caption below it when there is one. The caption keeps 4 pixels from the
// edges.
ShadeButtonParts LayOutShadeButton(const ShadeButtonFace& face);

// A dotted ring of alternating shadow and highlight squares, `inset` pixels inside an area of
// width x height, each square `dot` pixels wide.
struct FocusDot {
  int x;
  int y;
  bool highlight;  // false: shadow colour
};
std::vector<FocusDot> FocusDots(int width, int height, int inset, int dot);

// The focus ring of a button of width x height at `dpi`: 4 pixels inside its edge, squares of
// one pixel.
struct FocusRing {
  int dot = 1;
  std::vector<FocusDot> dots;
};
FocusRing ShadeButtonFocusRing(int width, int height, int dpi);
