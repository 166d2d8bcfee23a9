/*
 * Checks the geometry of a shaded button: where icon and caption stand, how far a press moves
 * them, and which dots make up the focus ring. The tests create no window; size, DPI and state go
 * in as plain numbers. The first test fills a ShadeButtonFace from a table row and compares the
 * rects that come back. The other two cover the ring, first its scaling with the DPI, then the
 * path of its dots.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include "controls/shade_button_layout.h"

// Lets gtest print the two rects when a comparison fails. It stays outside the unnamed namespace
// because gtest finds it through the namespace of ButtonRect.
std::ostream& operator<<(std::ostream& out, const ButtonRect& r) {
  return out << "{" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << "}";
}

namespace {

using Align = ButtonIconAlign;

TEST(ShadeButtonLayout, IconAndCaptionStandWhereTheDesignPutsThemAtEachDpi) {
  const struct Case {
    const char* what;
    int width, height, dpi;
    bool pressed, hasIcon;
    Align align;
    // `normal` places the caption and `shown` sizes the icon drawn. In the "right" row the icon
    // ends at 120 - 4 - 2 = 114 and starts at 114 - 20 = 94, while the caption ends at 114 - 18 =
    // 96.
    int offset, normal, shown, captionHeight;
    ButtonRect icon, caption;
  } cases[] = {
      // A case a line and a half: the face, then the two rects it gives.
      // clang-format off
      {"left", 120, 40, 96, false, true, Align::Left, 8, 26, 26, 0,
       {12, 7, 38, 33}, {38, 0, 116, 40}},
      // A larger hover icon: centred anew, the caption stays by the normal icon.
      {"left, larger hover icon", 120, 40, 96, false, true, Align::Left, 8, 26, 28, 0,
       {12, 6, 40, 34}, {38, 0, 116, 40}},
      {"left, pressed", 120, 40, 96, true, true, Align::Left, 8, 26, 26, 0,
       {13, 8, 39, 34}, {39, 1, 117, 41}},
      {"right", 120, 40, 96, false, true, Align::Right, 2, 18, 20, 0,
       {94, 10, 114, 30}, {4, 0, 96, 40}},
      {"centred, no caption", 28, 21, 96, false, true, Align::Centre, 2, 12, 14, 0,
       {7, 3, 21, 17}, {4, 0, 24, 21}},
      {"centred over its caption", 60, 50, 96, false, true, Align::Centre, 0, 12, 12, 13,
       {24, 11, 36, 23}, {4, 25, 56, 38}},
      {"no icon", 120, 40, 96, false, false, Align::Left, 8, 0, 0, 0,
       {0, 0, 0, 0}, {4, 0, 116, 40}},
      {"no icon, pressed", 120, 40, 96, true, false, Align::Left, 8, 0, 0, 0,
       {0, 0, 0, 0}, {5, 1, 117, 41}},
      // At 150% the press moves 1.5 pixels, rounded to 2.
      {"left at 144", 180, 60, 144, false, true, Align::Left, 8, 39, 42, 0,
       {18, 9, 60, 51}, {57, 0, 174, 60}},
      {"left at 144, pressed", 180, 60, 144, true, true, Align::Left, 8, 39, 39, 0,
       {20, 12, 59, 51}, {59, 2, 176, 62}},
      // The margin and the offset scale as one size: 12 * 100 / 96 = 12.5 gives 13, where
      // each on its own would give 4 + 8.
      {"left at 100", 125, 42, 100, false, true, Align::Left, 8, 27, 27, 0,
       {13, 7, 40, 34}, {40, 0, 121, 42}},
      {"centred at 192, pressed", 120, 100, 192, true, true, Align::Centre, 0, 24, 28, 26,
       {48, 23, 76, 51}, {10, 53, 114, 79}},
      // clang-format on
  };
  for (const Case& c : cases) {
    ShadeButtonFace face;
    face.width = c.width;
    face.height = c.height;
    face.dpi = c.dpi;
    face.pressed = c.pressed;
    face.hasIcon = c.hasIcon;
    face.iconAlign = c.align;
    face.iconOffset = c.offset;
    face.normalIcon = ButtonExtent{c.normal, c.normal};
    face.shownIcon = ButtonExtent{c.shown, c.shown};
    // The width hardly matters: the expected caption rects run from margin to margin. Only the
    // height moves things, by raising a centred icon to make room below it.
    face.caption = ButtonExtent{c.captionHeight * 3, c.captionHeight};
    const ShadeButtonParts parts = LayOutShadeButton(face);
    EXPECT_EQ(parts.icon, c.icon) << c.what;
    EXPECT_EQ(parts.caption, c.caption) << c.what;
    EXPECT_EQ(parts.pressShift, c.pressed ? ScaleForDpi(1, c.dpi) : 0) << c.what;
  }
}

TEST(ShadeButtonLayout, FocusRingIsFourPixelsInsideWithDotsOfOnePixelAtTheDpi) {
  const struct {
    // Both sizes scale from 96 DPI and round: at 120 the dot is 1.25, so 1, and the inset 5; at
    // 144 the dot is 1.5, so 2.
    int dpi, dot, inset;
  } cases[] = {{96, 1, 4}, {120, 1, 5}, {144, 2, 6}, {192, 2, 8}};
  for (const auto& c : cases) {
    const FocusRing ring = ShadeButtonFocusRing(80, 30, c.dpi);
    EXPECT_EQ(ring.dot, c.dot) << c.dpi;
    // Stops here if the ring is too short, as the lines below read its first two dots.
    ASSERT_GE(ring.dots.size(), 2u) << c.dpi;
    EXPECT_EQ(ring.dots[0].x, c.inset) << c.dpi;
    EXPECT_EQ(ring.dots[0].y, c.inset) << c.dpi;
    EXPECT_EQ(ring.dots[1].x, c.inset + c.dot) << c.dpi;
    EXPECT_EQ(ring.dots.size(), FocusDots(80, 30, c.inset, c.dot).size()) << c.dpi;
  }
}

TEST(ShadeButtonLayout, FocusDotsGoRoundInsideTheInsetAlternating) {
  const struct {
    int width, height, inset, dot;
  } cases[] = {{40, 20, 4, 1}, {60, 30, 6, 2}, {61, 31, 6, 2}, {10, 10, 4, 2}};
  for (const auto& c : cases) {
    const std::vector<FocusDot> dots = FocusDots(c.width, c.height, c.inset, c.dot);
    // No room for more than one dot across gives no ring at all: 10 - 2 * 4 = 2 is not more than
    // the dot of 2.
    if (c.width - 2 * c.inset <= c.dot) {
      EXPECT_TRUE(dots.empty());
      continue;
    }
    ASSERT_FALSE(dots.empty());
    bool corners[4] = {};
    // Top left of the last dot that fits. For 61 by 31 that is 53 and 23; steps of 2 from 6 would
    // pass 53 by, yet the corner must still be hit.
    const int right = c.width - c.inset - c.dot, bottom = c.height - c.inset - c.dot;
    for (size_t i = 0; i < dots.size(); ++i) {
      const FocusDot& d = dots[i];
      // The colours alternate by place in the list, starting with the dark one, so the order of
      // the dots matters.
      EXPECT_EQ(d.highlight, i % 2 == 1);
      EXPECT_TRUE(d.x >= c.inset && d.x + c.dot <= c.width - c.inset) << d.x;
      EXPECT_TRUE(d.y >= c.inset && d.y + c.dot <= c.height - c.inset) << d.y;
      EXPECT_TRUE(d.x == c.inset || d.x == right || d.y == c.inset || d.y == bottom);
      corners[0] |= d.x == c.inset && d.y == c.inset;
      corners[1] |= d.x == right && d.y == c.inset;
      corners[2] |= d.x == right && d.y == bottom;
      corners[3] |= d.x == c.inset && d.y == bottom;
    }
    EXPECT_TRUE(corners[0] && corners[1] && corners[2] && corners[3]) << c.width << "x" << c.height;
  }
  // One pixel's dots: once round the ring, each pixel once.
  EXPECT_EQ(FocusDots(40, 20, 4, 1).size(), static_cast<size_t>(2 * (31 + 11)));
}

}  // namespace
