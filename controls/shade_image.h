// A device-independent bitmap held in one block of memory: the 40-byte BITMAPINFOHEADER, the
// colour table and the pixels, laid out exactly as SetDIBitsToDevice reads them, so the
// Windows side can draw the block as it stands. Portable: the layout is written byte by byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

// One colour-table entry, in the order the table stores it.
struct ShadeRgbQuad {
  uint8_t blue;
  uint8_t green;
  uint8_t red;
  uint8_t reserved;
};

// COLORREF layout: red in the lowest byte, then green, then blue.
inline constexpr uint32_t ShadeRgb(int red, int green, int blue) {
  return static_cast<uint32_t>(red & 0xFF) | (static_cast<uint32_t>(green & 0xFF) << 8) |
         (static_cast<uint32_t>(blue & 0xFF) << 16);
}
inline constexpr int ShadeRed(uint32_t colour) { return static_cast<int>(colour & 0xFF); }
inline constexpr int ShadeGreen(uint32_t colour) { return static_cast<int>((colour >> 8) & 0xFF); }
inline constexpr int ShadeBlue(uint32_t colour) { return static_cast<int>((colour >> 16) & 0xFF); }

class ShadeImage {
 public:
  static constexpr int kHeaderSize = 40;

  ShadeImage() = default;
  ShadeImage(const ShadeImage& other);
  ShadeImage& operator=(const ShadeImage& other);
  ShadeImage(ShadeImage&&) noexcept = default;
  ShadeImage& operator=(ShadeImage&&) noexcept = default;
  virtual ~ShadeImage() = default;

  // Frees any earlier block and allocates a new one (rows bottom-up, BI_RGB). Bit counts 1, 4
  // and 8 carry a colour table of 2, 16 or 256 entries; 24 and 32 carry none. The table and
  // the pixels are not initialised. A width or height of 0 gives a block without pixels.
  // False, with no block left, for a negative size, an unknown bit count, a picture too large
  // to address, or memory that cannot be had.
  bool Create(int width, int height, int bitsPerPixel);
  void Free();

  bool HasBlock() const { return m_block != nullptr; }
  int Width() const { return m_nWidth; }
  int Height() const { return m_nHeight; }
  int BitCount() const { return m_nBitCount; }
  int ColourCount() const { return m_nColours; }
  // Bytes per stored row: the row's bits rounded up to a multiple of 32.
  int RowStride() const { return m_nStride; }

  // Writes one colour-table entry; the index is taken as a byte. Nothing without a block or
  // for an index past the table.
  void SetPaletteEntry(int index, int red, int green, int blue);
  // Moves every table entry `percent` of the way toward `colour` (COLORREF layout):
  // new = (percent * colour + (100 - percent) * old) / 100 per channel, integer division.
  void TintPalette(uint32_t colour, int percent);
  ShadeRgbQuad PaletteEntry(int index) const;

  // The first stored row (the bottom row on screen); null without a block or pixels.
  uint8_t* Pixels();
  const uint8_t* Pixels() const;
  // The header followed by the colour table, as BITMAPINFO.
  const void* Info() const { return m_block.get(); }
  // The whole block: header, table, pixels.
  const uint8_t* Block() const { return m_block.get(); }
  size_t BlockSize() const { return m_nBlockSize; }

 private:
  ShadeRgbQuad* Table();
  const ShadeRgbQuad* Table() const;

  std::unique_ptr<uint8_t[]> m_block;
  size_t m_nBlockSize = 0;
  size_t m_nPixelOffset = 0;
  int m_nWidth = 0;
  int m_nHeight = 0;
  int m_nBitCount = 0;
  int m_nColours = 0;
  int m_nStride = 0;
};
