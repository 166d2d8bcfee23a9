// Sizes at the display's scale. Every size of the program's windows is designed for 96 DPI
// (100%); a window at another DPI takes it times DPI / 96, rounded as MulDiv rounds, so at
// 96 DPI every size is exactly the designed one. Portable: the Windows side only asks the
// system for the DPI and draws what this works out.
#pragma once

#include <cstdint>
#include <vector>

inline constexpr int kDesignDpi = 96;

// value * numerator / denominator rounded to the nearest integer, halves away from zero, as
// MulDiv does; -1 for a denominator of 0 or a result that does not fit.
int MulDivRound(int value, int numerator, int denominator);

// A 96-DPI size at `dpi`.
inline int ScaleForDpi(int value, int dpi) { return MulDivRound(value, dpi, kDesignDpi); }
// A size made for `fromDpi` (one the user chose, say) at `toDpi`.
inline int RescaleForDpi(int value, int fromDpi, int toDpi) {
  return MulDivRound(value, toDpi, fromDpi);
}

// Of the sizes a picture is drawn at, the one to show at `wanted`: that size itself, else the
// smallest larger one (scaled down, edges stay sharp), else the largest (scaled up). -1 when
// there is none. Serves icon images by pixels and picture variants by DPI alike.
int PickPictureSize(const std::vector<int>& available, int wanted);

// A 32-bit picture, rows top down, each pixel 0xAARRGGBB as a 32-bit DIB holds it, alpha not
// premultiplied.
struct ArgbPicture {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;
};

// The picture at another size, smoothly: shrinking averages the source pixels each new pixel
// covers, enlarging interpolates between neighbours; colour is weighted by alpha, so clear
// pixels do not darken the edges of an icon. An empty picture for a size below 1.
ArgbPicture ResamplePicture(const ArgbPicture& source, int width, int height);

// The picture made `width` wide by repeating its last column to the right (a banner in a window
// wider than its design keeps its proportions and lets its edge run on); a narrower or equal
// width gives the picture as it is.
ArgbPicture ExtendPictureRight(const ArgbPicture& source, int width);

// The list header's sort arrow at `dpi`: a square of `size` pixels holding a solid triangle,
// pointing up when ascending, given row by row as the columns [left, right) it fills. At 96
// DPI it is the 14-pixel arrow of the program's bitmaps; at other DPIs it is the same design
// drawn at the device's pixels.
struct ArrowRow {
  int y;
  int left;
  int right;
};
struct SortArrowShape {
  int size = 0;
  std::vector<ArrowRow> rows;
};
SortArrowShape SortArrowAt(int dpi, bool ascending);
