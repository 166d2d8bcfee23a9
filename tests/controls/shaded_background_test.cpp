/*
 * Checks the shaded background down to single bytes: the tinted colour table, the pixel indices,
 * the grain added to them and the bitmap block that holds them. The random source is passed in as
 * a function, so fixed ones stand in for it and the grain is known beforehand. A build with
 * NoGrain shows the bare indices, which serve as the reference for builds with grain. Further
 * tests exercise ShadeImage alone: layout, stride, refused sizes and copying.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "controls/shade_image.h"
#include "controls/shaded_background.h"

namespace {

// r / 2047 - 8 is 0 for this value: the pixels show their index before the grain.
int NoGrain() { return 8 * 2047; }
// 0 / 2047 - 8 is -8 and 32767 / 2047 - 8 is +8, the two ends of the grain.
int LowestGrain() { return 0; }
int HighestGrain() { return 32767; }

// Set by the test before a build and read after it, to count the values drawn.
int g_counter = 0;
int Counting() { return g_counter++ % 32768; }

// Highlight, face, shadow, in that order: they feed entries 255, 128 and 0 of the table.
const ShadeColours kClassicGrey{ShadeRgb(255, 255, 255), ShadeRgb(240, 240, 240),
                                ShadeRgb(160, 160, 160)};

// The top byte is widened before the shift, since 128 or more shifted by 24 would not fit an int.
uint32_t Le32(const uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// Row j counts from the bottom, as stored. Rows are padded to four bytes, so the step between them
// is the stride and not the width.
uint8_t PixelAt(const ShadeImage& image, int j, int k) {
  return image.Pixels()[static_cast<size_t>(j) * image.RowStride() + k];
}

struct PaletteCase {
  const char* name;
  ShadeColours colours;
  int index;
  int red, green, blue;
};

TEST(ShadedBackground, TintedColourTable) {
  // The second set has distinct channels, so a swapped channel or the first of the two values
  // written to entry 128 (the face colour itself) would show.
  const ShadeColours distinct{ShadeRgb(255, 250, 240), ShadeRgb(200, 100, 50),
                              ShadeRgb(10, 20, 30)};
  // Expected values include the 5 percent tint toward RGB(0, 102, 0). Grey shadow 160 gives 160 *
  // 95 / 100 = 152 in red and (510 + 15200) / 100 = 157 in green. In the distinct set, green 101
  // at entry 128 needs an untinted 101; the face's own 100 would give 100.
  const PaletteCase cases[] = {
      {"grey shadow end", kClassicGrey, 0, 152, 157, 152},
      {"grey between shadow and face", kClassicGrey, 64, 190, 195, 190},
      {"grey entry written twice", kClassicGrey, 128, 228, 233, 228},
      {"grey highlight end", kClassicGrey, 255, 242, 247, 242},
      {"distinct shadow end", distinct, 0, 9, 24, 28},
      {"distinct entry written twice", distinct, 128, 190, 101, 48},
      {"distinct highlight end", distinct, 255, 242, 242, 228},
  };
  for (const PaletteCase& c : cases) {
    ShadeImage image;
    BuildShadedBackground(image, 4, 4, c.colours, NoGrain);
    const ShadeRgbQuad e = image.PaletteEntry(c.index);
    EXPECT_EQ(e.red, c.red) << c.name;
    EXPECT_EQ(e.green, c.green) << c.name;
    EXPECT_EQ(e.blue, c.blue) << c.name;
    EXPECT_EQ(e.reserved, 0) << c.name;
  }
}

// A single column acts as the left edge and a single row as the bottom one: 1x50 gives 247 at its
// top, like the top-left of 100x50, and 100x1 gives 8 at its right end, like the bottom-right.
TEST(ShadedBackground, PixelsBeforeTheGrain) {
  struct Case {
    const char* name;
    int width, height, j, k, index;
  } const cases[] = {
      {"bottom-left", 100, 50, 0, 0, 130},
      {"top-left, clamped from 351", 100, 50, 49, 0, 247},
      {"bottom-right, clamped from -100", 100, 50, 0, 99, 8},
      {"top-right", 100, 50, 49, 99, 120},
      {"centre", 100, 50, 25, 50, 128},
      {"one pixel: a = -127, b = 128", 1, 1, 0, 0, 130},
      {"width 1: b = 128 in the only column", 1, 50, 49, 0, 247},
      {"height 1: a = -127 in the only row", 100, 1, 0, 99, 8},
  };
  for (const Case& c : cases) {
    ShadeImage image;
    BuildShadedBackground(image, c.width, c.height, kClassicGrey, NoGrain);
    ASSERT_TRUE(image.HasBlock()) << c.name;
    EXPECT_EQ(PixelAt(image, c.j, c.k), c.index) << c.name;
    EXPECT_EQ(ShadeIndex(c.j, c.k, c.width, c.height), c.index) << c.name;
  }
}

TEST(ShadedBackground, EveryIndexStaysInRangeWithTheWidestGrain) {
  // The clamp leaves room for the grain: 8..247 before it, so the lowest grain gives no less
  // than 0 and the highest no more than 255, with no byte wrapping round.
  const int sizes[][2] = {{100, 50}, {1, 1}, {7, 3}, {640, 480}, {3, 333}};
  for (const auto& size : sizes) {
    const int w = size[0], h = size[1];
    ShadeImage low, high, none;
    BuildShadedBackground(low, w, h, kClassicGrey, LowestGrain);
    BuildShadedBackground(high, w, h, kClassicGrey, HighestGrain);
    BuildShadedBackground(none, w, h, kClassicGrey, NoGrain);
    for (int j = 0; j < h; ++j) {
      for (int k = 0; k < w; ++k) {
        // The bare index is the reference. ASSERT stops at the first bad pixel, where 640x480
        // could otherwise report 307200 of them.
        const int before = PixelAt(none, j, k);
        ASSERT_GE(before, kShadeLowest) << w << "x" << h << " at " << j << "," << k;
        ASSERT_LE(before, kShadeHighest) << w << "x" << h << " at " << j << "," << k;
        ASSERT_EQ(PixelAt(low, j, k), before - 8);
        ASSERT_EQ(PixelAt(high, j, k), before + 8);
      }
    }
  }
}

TEST(ShadedBackground, GrainTakesOneRandomValuePerPixelBottomRowFirst) {
  const int w = 5, h = 3;
  g_counter = 30000;
  ShadeImage image;
  BuildShadedBackground(image, w, h, kClassicGrey, Counting);
  // One value per visible pixel, 15 in all; drawing for the padding too would take 8 * 3 = 24.
  EXPECT_EQ(g_counter, 30000 + w * h);
  for (int j = 0; j < h; ++j) {
    for (int k = 0; k < w; ++k) {
      const int r = (30000 + j * w + k) % 32768;
      EXPECT_EQ(PixelAt(image, j, k), ShadeIndex(j, k, w, h) + r / 2047 - 8) << j << "," << k;
    }
  }
}

// Width 5 has stride 8, so columns 5 to 7 of both rows must keep the 0xAA. The marker goes in
// after Create has made the block, and FillShadePixels is called directly because a full build
// would set up the image anew.
TEST(ShadedBackground, RowPaddingIsNotWritten) {
  ShadeImage image;
  ASSERT_TRUE(image.Create(5, 2, 8));
  ASSERT_EQ(image.RowStride(), 8);
  std::memset(image.Pixels(), 0xAA, 16);
  FillShadePixels(image, NoGrain);
  for (int j = 0; j < 2; ++j) {
    for (int k = 5; k < 8; ++k) EXPECT_EQ(PixelAt(image, j, k), 0xAA) << j << "," << k;
  }
}

TEST(ShadedBackground, RebuildReplacesTheImage) {
  ShadeImage image;
  BuildShadedBackground(image, 40, 30, kClassicGrey, NoGrain);
  BuildShadedBackground(image, 3, 2, kClassicGrey, NoGrain);
  EXPECT_EQ(image.Width(), 3);
  EXPECT_EQ(image.Height(), 2);
  EXPECT_EQ(image.RowStride(), 4);
  EXPECT_EQ(PixelAt(image, 0, 0), ShadeIndex(0, 0, 3, 2));
}

TEST(ShadedBackground, EmptyAreaGivesNoPixels) {
  for (const auto& size : {std::pair<int, int>{0, 50}, {50, 0}, {0, 0}}) {
    ShadeImage image;
    BuildShadedBackground(image, size.first, size.second, kClassicGrey, NoGrain);
    EXPECT_EQ(image.Pixels(), nullptr);
    EXPECT_EQ(image.PaletteEntry(255).red, 242);  // the table is still made
  }
}

TEST(ShadeImage, BlockIsABitmapInfoHeaderTableAndBottomUpRows) {
  ShadeImage image;
  ASSERT_TRUE(image.Create(5, 3, 8));
  const uint8_t* h = image.Block();
  EXPECT_EQ(Le32(h + 0), 40u);
  EXPECT_EQ(Le32(h + 4), 5u);
  EXPECT_EQ(Le32(h + 8), 3u);  // positive: bottom-up
  EXPECT_EQ(h[12] | (h[13] << 8), 1);
  EXPECT_EQ(h[14] | (h[15] << 8), 8);
  EXPECT_EQ(Le32(h + 16), 0u);   // BI_RGB
  EXPECT_EQ(Le32(h + 20), 24u);  // stride 8 x 3 rows
  // The remaining header fields are the two resolutions and the two colour counts; a used count of
  // 0 means the full 256 entries at 8 bits.
  for (int off = 24; off < 40; off += 4) EXPECT_EQ(Le32(h + off), 0u) << off;
  EXPECT_EQ(image.ColourCount(), 256);
  EXPECT_EQ(image.Pixels(), h + 40 + 256 * 4);
  EXPECT_EQ(image.BlockSize(), 40u + 1024u + 24u);
}

// Stride is the row's bits rounded up to 32: 9 pixels of 8 bits are 72 bits, so 96, or 12 bytes.
// Up to 8 bits the table has 2 to the power of the bit count entries; above that there is none.
TEST(ShadeImage, StrideAndTableFollowTheBitCount) {
  struct Case {
    int width, bits, stride, colours;
  } const cases[] = {
      {5, 8, 8, 256}, {8, 8, 8, 256}, {9, 8, 12, 256}, {5, 24, 16, 0},
      {5, 32, 20, 0}, {5, 4, 4, 16},  {33, 1, 8, 2},
  };
  for (const Case& c : cases) {
    ShadeImage image;
    ASSERT_TRUE(image.Create(c.width, 2, c.bits)) << c.width << "/" << c.bits;
    EXPECT_EQ(image.RowStride(), c.stride) << c.width << "/" << c.bits;
    EXPECT_EQ(image.ColourCount(), c.colours) << c.width << "/" << c.bits;
  }
}

TEST(ShadeImage, RefusedCreationLeavesNothingToDraw) {
  ShadeImage image;
  ASSERT_TRUE(image.Create(4, 4, 8));
  // The image already holds a 4x4 block here, so a refusal must also drop the old block, not just
  // fail to make a new one.
  EXPECT_FALSE(image.Create(-1, 4, 8));
  EXPECT_FALSE(image.HasBlock());
  EXPECT_FALSE(image.Create(4, 4, 7));
  EXPECT_FALSE(image.Create(0x7FFFFFFF, 0x7FFFFFFF, 8));
  EXPECT_FALSE(image.HasBlock());
  // Every operation on the empty image does nothing.
  image.SetPaletteEntry(3, 1, 2, 3);
  image.TintPalette(0, 50);
  FillShadePixels(image, NoGrain);
  EXPECT_EQ(image.Pixels(), nullptr);
  EXPECT_EQ(image.PaletteEntry(3).red, 0);
}

TEST(ShadeImage, PaletteIndexIsTakenAsAByteAndTintRounds) {
  ShadeImage image;
  ASSERT_TRUE(image.Create(1, 1, 8));
  image.SetPaletteEntry(256 + 7, 10, 20, 30);
  EXPECT_EQ(image.PaletteEntry(7).red, 10);
  EXPECT_EQ(image.PaletteEntry(7).blue, 30);
  // 20 percent toward white: (20 * 255 + 80 * 10) / 100 = 59 (59.0), green 67 (67.0),
  // blue (5100 + 2400) / 100 = 75
  image.TintPalette(ShadeRgb(255, 255, 255), 20);
  EXPECT_EQ(image.PaletteEntry(7).red, 59);
  EXPECT_EQ(image.PaletteEntry(7).green, 67);
  EXPECT_EQ(image.PaletteEntry(7).blue, 75);
}

TEST(ShadeImage, CopiesAreIndependent) {
  ShadeImage a;
  BuildShadedBackground(a, 6, 4, kClassicGrey, NoGrain);
  ShadeImage b = a;
  ASSERT_TRUE(b.HasBlock());
  EXPECT_EQ(0, std::memcmp(a.Block(), b.Block(), a.BlockSize()));
  // Tinting b takes its entry 0 red from 152 to (5100 + 80 * 152) / 100 = 172; a shared block
  // would change a as well.
  b.TintPalette(ShadeRgb(255, 255, 255), 20);
  EXPECT_NE(a.PaletteEntry(0).red, b.PaletteEntry(0).red);
}

}  // namespace
