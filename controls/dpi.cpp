/*
 * Does the arithmetic of display scaling: rounded ratios, the choice among pictures drawn at
 * several sizes, and pictures and arrow shapes made for a new size. ResamplePicture works in two
 * passes, across and then down, with weights that Taps prepares once for each axis. Its sums run
 * on colours multiplied by alpha, which is divided out again at the end. SortArrowAt rests on
 * MulDivRound, while ExtendPictureRight copies pixels unscaled.
 */
#include "controls/dpi.h"

#include <algorithm>
#include <climits>
#include <cmath>

int MulDivRound(int value, int numerator, int denominator) {
  if (denominator == 0) return -1;
  // In 64 bits the product of two ints cannot overflow. The divisor's sign moves to the value so
  // that the rounding below only has to look at the product's sign.
  int64_t a = value, d = denominator;
  if (d < 0) {
    a = -a;
    d = -d;
  }
  const int64_t product = a * numerator;
  // Division truncates towards zero, so half the divisor is added away from zero first: 42 / 4
  // becomes 44 / 4 = 11, and -42 / 4 gives -11.
  const int64_t result = product >= 0 ? (product + d / 2) / d : (product - d / 2) / d;
  if (result > INT_MAX || result < -INT_MAX) return -1;
  return static_cast<int>(result);
}

int PickPictureSize(const std::vector<int>& available, int wanted) {
  int larger = -1, largest = -1;
  for (int size : available) {
    if (size == wanted) return size;
    // With sizes 16, 32 and 48, a wanted 24 gives 32 and a wanted 64 falls back to 48.
    if (size > wanted && (larger < 0 || size < larger)) larger = size;
    largest = std::max(largest, size);
  }
  return larger >= 0 ? larger : largest;
}

namespace {

// How much of each source pixel goes into each new pixel along one axis, each row of weights
// summing to 1.
struct Tap {
  // The source pixel that the first weight applies to; the other weights follow on from it.
  int first;
  std::vector<float> weights;
};

std::vector<Tap> Taps(int from, int to) {
  std::vector<Tap> taps(static_cast<size_t>(to));
  // Source pixels per new pixel. Equal sizes give 1.0 and take the shrinking branch, where each
  // pixel is copied with weight 1.
  const double scale = static_cast<double>(from) / to;
  for (int i = 0; i < to; ++i) {
    Tap& tap = taps[static_cast<size_t>(i)];
    if (scale >= 1.0) {
      // Shrinking: the source span [i * scale, (i + 1) * scale) averaged by coverage.
      const double begin = i * scale, end = (i + 1) * scale;
      tap.first = static_cast<int>(std::floor(begin));
      // From 3 pixels to 2 the scale is 1.5: the first new pixel takes weights 0.67 and 0.33 from
      // pixels 0 and 1, the second 0.33 and 0.67 from 1 and 2. The bound holds the last index
      // inside the source if rounding pushes the end past it.
      const int last = std::min(from - 1, static_cast<int>(std::ceil(end)) - 1);
      for (int s = tap.first; s <= last; ++s)
        tap.weights.push_back(static_cast<float>(
            (std::min<double>(end, s + 1) - std::max<double>(begin, s)) / scale));
    } else {
      // Enlarging: between the two source pixels whose centres are nearest.
      const double centre = std::clamp((i + 0.5) * scale - 0.5, 0.0, from - 1.0);
      tap.first = static_cast<int>(std::floor(centre));
      const double t = centre - tap.first;
      tap.weights.push_back(static_cast<float>(1.0 - t));
      // On the last source pixel the clamp makes t 0, so leaving out the missing neighbour loses
      // no weight.
      if (tap.first + 1 < from) tap.weights.push_back(static_cast<float>(t));
    }
  }
  return taps;
}

struct Premultiplied {
  float a, r, g, b;
};

}  // namespace

ArgbPicture ResamplePicture(const ArgbPicture& source, int width, int height) {
  ArgbPicture out;
  if (width < 1 || height < 1 || source.width < 1 || source.height < 1 ||
      source.pixels.size() < static_cast<size_t>(source.width) * source.height)
    return out;
  std::vector<Premultiplied> src(source.pixels.size());
  for (size_t i = 0; i < src.size(); ++i) {
    const uint32_t p = source.pixels[i];
    const float a = static_cast<float>(p >> 24) / 255.0f;
    src[i] = {a, a * static_cast<float>((p >> 16) & 0xFF), a * static_cast<float>((p >> 8) & 0xFF),
              a * static_cast<float>(p & 0xFF)};
  }

  // Across, then down.
  const std::vector<Tap> across = Taps(source.width, width), down = Taps(source.height, height);
  // Between the passes the picture has the new width but still the source's height.
  std::vector<Premultiplied> rows(static_cast<size_t>(width) * source.height);
  for (int y = 0; y < source.height; ++y) {
    for (int x = 0; x < width; ++x) {
      const Tap& tap = across[static_cast<size_t>(x)];
      Premultiplied sum{0, 0, 0, 0};
      for (size_t k = 0; k < tap.weights.size(); ++k) {
        const Premultiplied& p = src[static_cast<size_t>(y) * source.width + tap.first + k];
        const float w = tap.weights[k];
        sum = {sum.a + w * p.a, sum.r + w * p.r, sum.g + w * p.g, sum.b + w * p.b};
      }
      rows[static_cast<size_t>(y) * width + x] = sum;
    }
  }

  out.width = width;
  out.height = height;
  out.pixels.resize(static_cast<size_t>(width) * height);
  auto byte = [](float v) { return static_cast<uint32_t>(std::clamp(std::lround(v), 0L, 255L)); };
  for (int y = 0; y < height; ++y) {
    const Tap& tap = down[static_cast<size_t>(y)];
    for (int x = 0; x < width; ++x) {
      Premultiplied sum{0, 0, 0, 0};
      for (size_t k = 0; k < tap.weights.size(); ++k) {
        const Premultiplied& p = rows[(tap.first + k) * static_cast<size_t>(width) + x];
        const float w = tap.weights[k];
        sum = {sum.a + w * p.a, sum.r + w * p.r, sum.g + w * p.g, sum.b + w * p.b};
      }
      uint32_t pixel = 0;
      // Dividing by the summed alpha restores the plain colour. A fully clear pixel has none to
      // restore and stays 0, which also avoids dividing by zero.
      if (sum.a > 0.0f)
        pixel = byte(sum.a * 255.0f) << 24 | byte(sum.r / sum.a) << 16 | byte(sum.g / sum.a) << 8 |
                byte(sum.b / sum.a);
      out.pixels[static_cast<size_t>(y) * width + x] = pixel;
    }
  }
  return out;
}

SortArrowShape SortArrowAt(int dpi, bool ascending) {
  // The design at 96 DPI: a 14-pixel square; the triangle four rows high and eight pixels
  // wide at its base, centred, rows 2, 4, 6 and 8 pixels wide.
  SortArrowShape shape;
  shape.size = ScaleForDpi(14, dpi);
  const int height = std::max(1, ScaleForDpi(4, dpi));
  const int halfBase = std::max(1, ScaleForDpi(4, dpi));
  const int top = (shape.size - height) / 2;
  const int centre = shape.size / 2;
  for (int i = 0; i < height; ++i) {
    // At 96 DPI the half widths run 1, 2, 3, 4 around column 7, so ascending rows go from columns
    // 6 to 8 at y 5 down to 3 to 11 at y 8; descending mirrors them.
    const int half = std::max(1, MulDivRound(i + 1, halfBase, height));
    const int y = ascending ? top + i : top + height - 1 - i;
    shape.rows.push_back(ArrowRow{y, centre - half, centre + half});
  }
  return shape;
}

ArgbPicture ExtendPictureRight(const ArgbPicture& source, int width) {
  // A source without columns is returned as well, since there would be no last pixel to repeat.
  if (width <= source.width || source.width <= 0) return source;
  ArgbPicture wide{width, source.height,
                   std::vector<uint32_t>(static_cast<size_t>(width) * source.height)};
  for (int y = 0; y < source.height; ++y) {
    const uint32_t* from = source.pixels.data() + static_cast<size_t>(y) * source.width;
    uint32_t* to = wide.pixels.data() + static_cast<size_t>(y) * width;
    std::copy(from, from + source.width, to);
    std::fill(to + source.width, to + width, from[source.width - 1]);
  }
  return wide;
}
