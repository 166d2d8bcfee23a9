/*
 * Makes the shaded picture from two parts that must agree: a colour table running from shadow
 * through face to highlight, and pixels that index into it. Neighbouring entries are neighbouring
 * shades, so adding a small random number to an index gives a fine grain.
 */
#include "controls/shaded_background.h"

void SetShadePalette(ShadeImage& image, const ShadeColours& c) {
  const int sr = ShadeRed(c.shadow), sg = ShadeGreen(c.shadow), sb = ShadeBlue(c.shadow);
  const int fr = ShadeRed(c.face), fg = ShadeGreen(c.face), fb = ShadeBlue(c.face);
  const int hr = ShadeRed(c.highlight), hg = ShadeGreen(c.highlight), hb = ShadeBlue(c.highlight);
  for (int k = 0; k <= 128; ++k) {
    image.SetPaletteEntry(k, ((128 - k) * sr + k * fr) / 128, ((128 - k) * sg + k * fg) / 128,
                          ((128 - k) * sb + k * fb) / 128);
  }
  // Starts at 1, so entry 128 ends up one step beyond the face colour and entry 255 is the pure
  // highlight before the tint.
  for (int i = 1; i <= 128; ++i) {
    image.SetPaletteEntry(127 + i, ((128 - i) * fr + i * hr) / 128, ((128 - i) * fg + i * hg) / 128,
                          ((128 - i) * fb + i * hb) / 128);
  }
  image.TintPalette(kShadeTint, kShadeTintPercent);
}

namespace {

// The cubic bend: most of the area stays near 128, the edges run steeply to the ends.
inline int Cube(int a) { return a * a * a / 16384; }

inline int Clamp(int v) {
  return v < kShadeLowest ? kShadeLowest : v > kShadeHighest ? kShadeHighest : v;
}

}  // namespace

// In a 100 x 100 picture, j = 50 and k = 50 give offsets of 0 and index 128; the top-left pixel
// reaches 359 and is clamped to 247.
int ShadeIndex(int j, int k, int width, int height) {
  if (width <= 0 || height <= 0) return 128;
  const int a = static_cast<int>((255LL * j) / height) - 127;
  const int b = static_cast<int>((255LL * (width - k)) / width) - 127;
  return Clamp((Cube(a) + Cube(b)) * 120 / 128 + 128);
}

void FillShadePixels(ShadeImage& image, ShadeRandom random) {
  uint8_t* pixels = image.Pixels();
  if (!pixels || image.BitCount() != 8) return;
  const int width = image.Width();
  const int height = image.Height();
  const int stride = image.RowStride();
  for (int j = 0; j < height; ++j) {
    uint8_t* row = pixels + static_cast<size_t>(j) * static_cast<size_t>(stride);
    // The same formula as in ShadeIndex, with the row's share worked out once per row.
    const int rowTerm = Cube(static_cast<int>((255LL * j) / height) - 127);
    for (int k = 0; k < width; ++k) {
      const int b = static_cast<int>((255LL * (width - k)) / width) - 127;
      // The clamp leaves room for the grain of -8 to +8, so the byte stays within 0 to 255.
      const int v = Clamp((rowTerm + Cube(b)) * 120 / 128 + 128);
      // rand gives 0..32767 on Windows; the mask keeps other libraries' wider range in step.
      row[k] = static_cast<uint8_t>(v + (random() & 0x7FFF) / 2047 - 8);
    }
  }
}

void BuildShadedBackground(ShadeImage& image, int width, int height, const ShadeColours& colours,
                           ShadeRandom random) {
  if (!image.Create(width, height, 8)) return;
  SetShadePalette(image, colours);
  FillShadePixels(image, random);
}
