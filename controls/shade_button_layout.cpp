#include "controls/shade_button_layout.h"

#include <algorithm>

namespace {

// Sizes at 96 DPI.
constexpr int kIconMargin = 4;      // from the edge to a left or right icon
constexpr int kCaptionMargin = 4;   // from the edge to the caption
constexpr int kIconCaptionGap = 2;  // between a centred icon and the caption below it
constexpr int kPressShift = 1;
constexpr int kFocusInset = 4;
constexpr int kFocusDot = 1;

void Shift(ButtonRect& rect, int by) {
  rect.left += by;
  rect.top += by;
  rect.right += by;
  rect.bottom += by;
}

}  // namespace

ShadeButtonParts LayOutShadeButton(const ShadeButtonFace& face) {
  const auto scaled = [&face](int size) { return ScaleForDpi(size, face.dpi); };
  const int w = face.width, h = face.height;
  ShadeButtonParts parts;
  parts.pressShift = face.pressed ? scaled(kPressShift) : 0;
  parts.caption = ButtonRect{scaled(kCaptionMargin), 0, w - scaled(kCaptionMargin), h};
  if (face.hasIcon) {
    // The margin is scaled whole, offset included, as one design size.
    const int iconMargin = scaled(kIconMargin + face.iconOffset);
    const ButtonExtent n = face.normalIcon, s = face.shownIcon;
    int x = 0, y = (h - s.cy) / 2;
    switch (face.iconAlign) {
      case ButtonIconAlign::Left:
        x = iconMargin;
        parts.caption.left = x + n.cx;
        break;
      case ButtonIconAlign::Right:
        x = w - iconMargin - s.cx;
        parts.caption.right = w - iconMargin - n.cx;
        break;
      case ButtonIconAlign::Centre:
        x = (w - s.cx) / 2;
        if (face.caption.cy > 0) {
          // Icon and caption as one block, centred down the button.
          const int gap = scaled(kIconCaptionGap);
          const int top = (h - (n.cy + gap + face.caption.cy)) / 2;
          y = top + (n.cy - s.cy) / 2;
          parts.caption.top = top + n.cy + gap;
          parts.caption.bottom = parts.caption.top + face.caption.cy;
        }
        break;
    }
    parts.icon = ButtonRect{x, y, x + s.cx, y + s.cy};
    Shift(parts.icon, parts.pressShift);
  }
  Shift(parts.caption, parts.pressShift);
  return parts;
}

std::vector<FocusDot> FocusDots(int width, int height, int inset, int dot) {
  std::vector<FocusDot> dots;
  dot = std::max(1, dot);
  const int left = inset, top = inset;
  const int right = width - inset - dot, bottom = height - inset - dot;
  if (right <= left || bottom <= top) return dots;
  // Once round, clockwise from the top-left corner, the colours alternating all the way.
  auto add = [&dots](int x, int y) { dots.push_back(FocusDot{x, y, (dots.size() & 1) != 0}); };
  for (int x = left; x < right; x += dot) add(x, top);
  for (int y = top; y < bottom; y += dot) add(right, y);
  for (int x = right; x > left; x -= dot) add(x, bottom);
  for (int y = bottom; y > top; y -= dot) add(left, y);
  return dots;
}

FocusRing ShadeButtonFocusRing(int width, int height, int dpi) {
  FocusRing ring;
  ring.dot = std::max(1, ScaleForDpi(kFocusDot, dpi));
  ring.dots = FocusDots(width, height, ScaleForDpi(kFocusInset, dpi), ring.dot);
  return ring;
}
