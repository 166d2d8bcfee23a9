/*
 * Builds and edits a bitmap kept in a single allocation, with the size and layout cached in
 * members beside it. Create empties the image first and sets the members only once the new block
 * is ready, so a failure leaves an empty image and not a half-made one. The palette and pixel
 * methods find their place in the block through those members and do nothing, or return null or a
 * zero entry, when it is absent.
 */
#include "controls/shade_image.h"

#include <cstring>
#include <new>

namespace {

// Large enough for any window on any screen, small enough that the byte count cannot overflow.
constexpr uint64_t kMaxBlockBytes = 512ull * 1024 * 1024;

void PutLe32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}

void PutLe16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

int ClampChannel(int v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

}  // namespace

ShadeImage::ShadeImage(const ShadeImage& other) { *this = other; }

// Gives the target a block of its own. Create works out the same layout from the same dimensions,
// so m_nBlockSize fits the source's block too. If Create fails the target ends up empty, which
// callers can tell from HasBlock.
ShadeImage& ShadeImage::operator=(const ShadeImage& other) {
  if (this == &other) return *this;
  if (!other.m_block) {
    Free();
    return *this;
  }
  if (!Create(other.m_nWidth, other.m_nHeight, other.m_nBitCount)) return *this;
  std::memcpy(m_block.get(), other.m_block.get(), m_nBlockSize);
  return *this;
}

void ShadeImage::Free() {
  m_block.reset();
  m_nBlockSize = m_nPixelOffset = 0;
  m_nWidth = m_nHeight = m_nBitCount = m_nColours = m_nStride = 0;
}

bool ShadeImage::Create(int width, int height, int bitsPerPixel) {
  Free();
  if (width < 0 || height < 0) return false;
  int colours = 0;
  switch (bitsPerPixel) {
    case 1: colours = 2; break;
    case 4: colours = 16; break;
    case 8: colours = 256; break;
    case 24:
    case 32: break;
    default: return false;
  }
  // Rounds each row up to whole 32-bit units: 10 pixels at 8 bits are 80 bits, (80 + 31) / 32 = 3
  // units, so 12 bytes.
  const uint64_t stride = ((static_cast<uint64_t>(width) * bitsPerPixel + 31) / 32) * 4;
  const uint64_t pixelBytes = stride * static_cast<uint64_t>(height);
  const uint64_t total = kHeaderSize + 4ull * colours + pixelBytes;
  // The stride needs its own test because a height of 0 makes pixelBytes 0 however wide the image
  // is, and the stride is stored as an int.
  if (stride > 0x7FFFFFFF || total > kMaxBlockBytes) return false;

  std::unique_ptr<uint8_t[]> block(new (std::nothrow) uint8_t[static_cast<size_t>(total)]);
  if (!block) return false;

  uint8_t* h = block.get();
  std::memset(h, 0, kHeaderSize);
  PutLe32(h + 0, kHeaderSize);                    // biSize
  PutLe32(h + 4, static_cast<uint32_t>(width));   // biWidth
  PutLe32(h + 8, static_cast<uint32_t>(height));  // biHeight: positive, rows bottom-up
  PutLe16(h + 12, 1);                             // biPlanes
  PutLe16(h + 14, static_cast<uint16_t>(bitsPerPixel));
  PutLe32(h + 16, 0);                                  // BI_RGB
  PutLe32(h + 20, static_cast<uint32_t>(pixelBytes));  // biSizeImage

  m_block = std::move(block);
  m_nBlockSize = static_cast<size_t>(total);
  m_nPixelOffset = kHeaderSize + 4u * static_cast<size_t>(colours);
  m_nWidth = width;
  m_nHeight = height;
  m_nBitCount = bitsPerPixel;
  m_nColours = colours;
  m_nStride = static_cast<int>(stride);
  return true;
}

ShadeRgbQuad* ShadeImage::Table() {
  return m_block && m_nColours ? reinterpret_cast<ShadeRgbQuad*>(m_block.get() + kHeaderSize)
                               : nullptr;
}

const ShadeRgbQuad* ShadeImage::Table() const {
  return m_block && m_nColours ? reinterpret_cast<const ShadeRgbQuad*>(m_block.get() + kHeaderSize)
                               : nullptr;
}

void ShadeImage::SetPaletteEntry(int index, int red, int green, int blue) {
  ShadeRgbQuad* table = Table();
  // Index 256 wraps to entry 0. In smaller tables the wrapped index can still lie past the end and
  // is ignored.
  const int i = index & 0xFF;
  if (!table || i >= m_nColours) return;
  table[i] = ShadeRgbQuad{static_cast<uint8_t>(blue), static_cast<uint8_t>(green),
                          static_cast<uint8_t>(red), 0};
}

void ShadeImage::TintPalette(uint32_t colour, int percent) {
  ShadeRgbQuad* table = Table();
  if (!table) return;
  const int keep = 100 - percent;
  for (int i = 0; i < m_nColours; ++i) {
    ShadeRgbQuad& e = table[i];
    // With 5 percent toward 102, a channel of 200 becomes (5 * 102 + 95 * 200) / 100 = 195. For
    // percentages from 0 to 100 the result already fits a byte; the clamp matters only outside
    // that range.
    e.red = static_cast<uint8_t>(ClampChannel((percent * ShadeRed(colour) + keep * e.red) / 100));
    e.green =
        static_cast<uint8_t>(ClampChannel((percent * ShadeGreen(colour) + keep * e.green) / 100));
    e.blue =
        static_cast<uint8_t>(ClampChannel((percent * ShadeBlue(colour) + keep * e.blue) / 100));
  }
}

// Does not wrap the index as SetPaletteEntry does: 256 gives a zero entry, not entry 0.
ShadeRgbQuad ShadeImage::PaletteEntry(int index) const {
  const ShadeRgbQuad* table = Table();
  if (!table || index < 0 || index >= m_nColours) return ShadeRgbQuad{0, 0, 0, 0};
  return table[index];
}

uint8_t* ShadeImage::Pixels() {
  // The two sizes are equal when the width or height is 0, since the block then ends after the
  // table.
  return m_block && m_nBlockSize > m_nPixelOffset ? m_block.get() + m_nPixelOffset : nullptr;
}

const uint8_t* ShadeImage::Pixels() const {
  return m_block && m_nBlockSize > m_nPixelOffset ? m_block.get() + m_nPixelOffset : nullptr;
}
