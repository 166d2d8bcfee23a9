/*
 * Checks the arithmetic that fits sizes, pictures and the sort arrow to a display's DPI, where 96
 * is the scale that changes nothing. The tests work on plain values and need no window. The arrow
 * test also reads two bitmaps from the source tree, found through WG_SOURCE_DIR; one helper turns
 * the bitmap and another the computed rows into the same grid of booleans, so the two can be
 * compared directly.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "controls/dpi.h"

namespace {

// Rounding goes by the sign of the result: 14 * 120 / 96 is 17.5 and gives 18, while -14 gives
// -18. A zero divisor and a result too large for int both give -1, so a caller cannot tell these
// failures from a true -1.
TEST(Dpi, MulDivRoundsHalvesAwayFromZeroAsMulDivDoes) {
  const struct {
    int value, numerator, denominator, expected;
  } cases[] = {
      {310, 144, 96, 465},
      {193, 144, 96, 290},  // 289.5
      {135, 144, 96, 203},
      {13, 120, 96, 16},  // 202.5, 16.25
      {14, 120, 96, 18},
      {-14, 120, 96, -18},  // 17.5 both ways
      {-13, 120, 96, -16},
      {1, 144, 96, 2},  // -16.25, 1.5
      {1, 120, 96, 1},
      {10, 3, -4, -8},  // 1.25, -7.5
      {-10, -3, 4, 8},
      {5, 0, 96, 0},
      {7, 96, 0, -1},
      {INT_MAX, 2, 1, -1},  // no divisor, too large
      {INT_MAX, 96, 96, INT_MAX},
  };
  for (const auto& c : cases)
    EXPECT_EQ(MulDivRound(c.value, c.numerator, c.denominator), c.expected)
        << c.value << " * " << c.numerator << " / " << c.denominator;
}

TEST(Dpi, NothingMovesAt96AndDraggedWidthsSurviveATripToALargerDpi) {
  // The trip out is off by at most half a pixel of the denser display, which shrinks to less than
  // half a pixel on the way back. A width of 1 goes from 96 to 144 as 1.5, rounded to 2, and
  // returns as 1.33, rounded to 1.
  for (int v = -2000; v <= 2000; ++v) {
    ASSERT_EQ(ScaleForDpi(v, 96), v);
    // A width the user chose keeps its size through a move to a denser display and back.
    ASSERT_EQ(RescaleForDpi(RescaleForDpi(v, 96, 144), 144, 96), v) << v;
    ASSERT_EQ(RescaleForDpi(RescaleForDpi(v, 144, 192), 192, 144), v) << v;
    ASSERT_EQ(RescaleForDpi(RescaleForDpi(v, 96, 120), 120, 96), v) << v;
  }
  // The designed sizes that the display's scale must multiply.
  EXPECT_EQ(ScaleForDpi(28, 144), 42);
  EXPECT_EQ(ScaleForDpi(28, 192), 56);
  EXPECT_EQ(ScaleForDpi(300, 120), 375);
}

TEST(Dpi, PicksTheSizeItselfElseTheNextLargerElseTheLargest) {
  const std::vector<int> icon = {26, 33, 39, 46, 52};
  // Shows that the sizes need not be sorted: for 120 the answer is 144, the smallest that is large
  // enough, and not 192, which comes first.
  const std::vector<int> unordered = {192, 96, 144};
  const struct {
    const std::vector<int>* sizes;
    int wanted, expected;
  } cases[] = {
      {&icon, 26, 26},        {&icon, 39, 39},        {&icon, 40, 46},
      {&icon, 10, 26},        {&icon, 60, 52},        {&unordered, 96, 96},
      {&unordered, 120, 144}, {&unordered, 168, 192}, {&unordered, 240, 192},
  };
  for (const auto& c : cases)
    EXPECT_EQ(PickPictureSize(*c.sizes, c.wanted), c.expected) << c.wanted;
  // With no sizes to choose from the answer is -1, which callers must check before using it as a
  // size.
  EXPECT_EQ(PickPictureSize({}, 24), -1);
}

ArgbPicture Filled(int width, int height, uint32_t pixel) {
  return ArgbPicture{width, height,
                     std::vector<uint32_t>(static_cast<size_t>(width) * height, pixel)};
}

// Pixels are 0xAARRGGBB, with alpha in the top byte.
uint32_t Alpha(uint32_t p) { return p >> 24; }
uint32_t Red(uint32_t p) { return (p >> 16) & 0xFF; }
uint32_t Green(uint32_t p) { return (p >> 8) & 0xFF; }
uint32_t Blue(uint32_t p) { return p & 0xFF; }

TEST(Dpi, ResamplingKeepsAPlainColourAtEverySize) {
  const uint32_t colour = 0xFF1787B8;
  // Covers shrinking, the unchanged size, a single pixel, and widening while the height shrinks.
  // Weights that did not add up to one would shift the colour.
  for (auto [w, h] : {std::pair{15, 9}, {7, 4}, {10, 6}, {1, 1}, {31, 2}}) {
    const ArgbPicture out = ResamplePicture(Filled(10, 6, colour), w, h);
    ASSERT_EQ(out.width, w);
    ASSERT_EQ(out.height, h);
    for (uint32_t p : out.pixels) ASSERT_EQ(p, colour) << w << "x" << h;
  }
  // An empty target or an empty source gives a picture without pixels.
  EXPECT_TRUE(ResamplePicture(Filled(10, 6, colour), 0, 4).pixels.empty());
  EXPECT_TRUE(ResamplePicture(ArgbPicture{}, 4, 4).pixels.empty());
}

TEST(Dpi, ShrinkingAveragesWhatEachPixelCoversAndEnlargingInterpolates) {
  // Black and white columns two pixels wide: halved, each new pixel covers one colour only,
  // so the edges stay sharp; at two thirds the middle pixel is their mean.
  ArgbPicture stripes{4, 1, {0xFF000000, 0xFF000000, 0xFFFFFFFF, 0xFFFFFFFF}};
  EXPECT_EQ(ResamplePicture(stripes, 2, 1).pixels, (std::vector<uint32_t>{0xFF000000, 0xFFFFFFFF}));
  ArgbPicture thirds{3, 1, {0xFF000000, 0xFF808080, 0xFFFFFFFF}};
  const ArgbPicture two = ResamplePicture(thirds, 2, 1);
  EXPECT_EQ(Red(two.pixels[0]), 43u);  // (0 + 0.5 * 128) / 1.5
  // The second pixel covers half of the grey and all of the white: (0.5 * 128 + 255) / 1.5 is
  // 212.67, rounded to 213.
  EXPECT_EQ(Red(two.pixels[1]), 213u);

  // Enlarged, from one pixel's centre to the next.
  ArgbPicture ramp{2, 1, {0xFF000000, 0xFFFFFFFF}};
  // The new centres lie at -0.25, 0.25, 0.75 and 1.25 in old pixels. The outer two are held at the
  // end colours, and the inner two give 63.75 and 191.25.
  const ArgbPicture four = ResamplePicture(ramp, 4, 1);
  std::vector<uint32_t> reds;
  for (uint32_t p : four.pixels) reds.push_back(Red(p));
  EXPECT_EQ(reds, (std::vector<uint32_t>{0, 64, 191, 255}));
}

TEST(Dpi, ClearPixelsDoNotDarkenAnIconsEdge) {
  // Half clear black, half opaque red: the shrunk edge is red, half covered, not dark red.
  ArgbPicture icon{2, 1, {0x00000000, 0xFFFF0000}};
  // Colours are weighted by alpha, so the clear pixel adds nothing to red; a plain mean would give
  // 128. Alpha itself is averaged: 255 / 2 is 127.5, rounded to 128.
  const uint32_t edge = ResamplePicture(icon, 1, 1).pixels[0];
  EXPECT_EQ(Red(edge), 255u);
  EXPECT_EQ(Green(edge), 0u);
  EXPECT_EQ(Blue(edge), 0u);
  EXPECT_EQ(Alpha(edge), 128u);
  // Where the alpha sums to zero there is no colour to weigh, and the result must be clear black.
  EXPECT_EQ(ResamplePicture(Filled(3, 3, 0), 2, 2).pixels, std::vector<uint32_t>(4, 0u));
}

// The 4-bit bitmap's pixels, rows top down: true where the arrow's colour (index 1) is.
std::vector<std::vector<bool>> ArrowBitmap(const std::string& name) {
  const char* source = std::getenv("WG_SOURCE_DIR");
  if (!source) return {};
  std::ifstream in(std::string(source) + "/resources/pictures/" + name, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The bytes pass through uint8_t so that values above 127 are not sign-extended, and the top one
  // is widened to unsigned before its shift to keep it out of the sign bit.
  auto le32 = [&bytes](size_t at) {
    return static_cast<uint32_t>(static_cast<uint8_t>(bytes[at]) |
                                 static_cast<uint8_t>(bytes[at + 1]) << 8 |
                                 static_cast<uint8_t>(bytes[at + 2]) << 16 |
                                 static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 3])) << 24);
  };
  // The two headers take 14 + 40 bytes. A shorter file, or one that did not open, gives an empty
  // grid before a header field is read.
  if (bytes.size() < 54) return {};
  const uint32_t offset = le32(10), width = le32(18), height = le32(22);
  // Stored rows are padded to four bytes: 14 pixels of 4 bits are 56 bits, which take 8 bytes.
  const uint32_t stride = (width * 4 + 31) / 32 * 4;
  std::vector<std::vector<bool>> rows(height, std::vector<bool>(width));
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x) {
      // Rows are stored bottom up, so the top row is read from the end. The high half of a byte is
      // the left pixel of its pair.
      const auto byte = static_cast<uint8_t>(bytes[offset + (height - 1 - y) * stride + x / 2]);
      rows[y][x] = ((x % 2 ? byte : byte >> 4) & 0xF) == 1;
    }
  return rows;
}

std::vector<std::vector<bool>> ArrowPixels(const SortArrowShape& shape) {
  std::vector<std::vector<bool>> rows(shape.size, std::vector<bool>(shape.size));
  // The right edge is exclusive. The checked at() throws if a row lies outside the square, which
  // fails the test.
  for (const ArrowRow& row : shape.rows)
    for (int x = row.left; x < row.right; ++x) rows.at(row.y).at(x) = true;
  return rows;
}

TEST(Dpi, SortArrowAt96IsTheProgramsBitmapAndGrowsWithTheDpi) {
  ASSERT_NE(std::getenv("WG_SOURCE_DIR"), nullptr) << "run through ctest";
  EXPECT_EQ(ArrowPixels(SortArrowAt(96, true)), ArrowBitmap("sort_ascending.bmp"));
  EXPECT_EQ(ArrowPixels(SortArrowAt(96, false)), ArrowBitmap("sort_descending.bmp"));

  for (int dpi : {120, 144, 168, 192}) {
    for (bool ascending : {true, false}) {
      const SortArrowShape shape = SortArrowAt(dpi, ascending);
      EXPECT_EQ(shape.size, ScaleForDpi(14, dpi));
      // Must stop the test on a mismatch, since front() and back() below need at least one row.
      ASSERT_EQ(static_cast<int>(shape.rows.size()), ScaleForDpi(4, dpi)) << dpi;
      // Rows from the tip to the base: the base as wide as the design's, scaled.
      const ArrowRow& base = shape.rows.back();
      EXPECT_EQ(base.right - base.left, ScaleForDpi(8, dpi)) << dpi;
      int previousY = -1, previousWidth = 0;
      // At 144 DPI the square is 21 wide, so left + right must be 20: the base, 12 wide, runs from
      // 4 to 16.
      for (const ArrowRow& row : shape.rows) {
        // Centred like the 96-DPI arrow, each row next to the one before and wider.
        EXPECT_EQ(row.left + row.right, 2 * (shape.size / 2)) << dpi;
        EXPECT_GE(row.left, 0);
        EXPECT_LE(row.right, shape.size);
        if (previousY >= 0) {
          EXPECT_EQ(std::abs(row.y - previousY), 1);
        }
        const int width = row.right - row.left;
        EXPECT_GT(width, previousWidth) << dpi;
        previousY = row.y;
        previousWidth = width;
      }
      // The ascending arrow has its tip above its base, and the descending one below.
      EXPECT_EQ(shape.rows.front().y < shape.rows.back().y, ascending) << dpi;
    }
  }
}

}  // namespace
