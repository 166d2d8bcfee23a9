/*
 * Reads bitmaps and icons into ARGB pixel arrays, has them resampled, and turns the result back
 * into GDI objects. The DPI comes from user32 functions looked up at run time, with the screen's
 * LOGPIXELSY as the fallback. Loading an icon or picture first picks the stored image nearest to
 * the need, and resamples only when its size is not the one asked for. Handles are held in CBitmap
 * and CIcon while work can still fail, and are detached only when they go to the caller.
 */
#include "controls/dpi_win.h"

#include <vector>

#include "framework/app.h"

namespace {

// Null when the system lacks the function, so callers test the result before each use. F must
// match the function's real signature and calling convention, since the casts check nothing.
// GetModuleHandle adds no reference to the module, so there is nothing to release.
template <typename F>
F UserFunction(const char* name) {
  HMODULE user32 = ::GetModuleHandleA("user32.dll");
  return user32 ? reinterpret_cast<F>(reinterpret_cast<void*>(::GetProcAddress(user32, name)))
                : nullptr;
}

// Always above 0: without a screen DC or a usable answer it is kDesignDpi, so callers can scale by
// it unchecked.
int ScreenDpi() {
  const CClientDC screen;
  const int dpi = screen ? ::GetDeviceCaps(screen, LOGPIXELSY) : 0;
  return dpi > 0 ? dpi : kDesignDpi;
}

#pragma pack(push, 2)
// Laid over the raw resource bytes, so the packing matters: an entry takes 14 bytes there, while
// default alignment would pad it to 16 and misplace every entry after the first.
struct GroupIconEntry {
  BYTE width;  // 0 for 256
  BYTE height;
  BYTE colours;
  BYTE reserved;
  WORD planes;
  WORD bitCount;
  DWORD bytes;
  WORD id;
};
struct GroupIconHeader {
  WORD reserved;
  WORD type;
  WORD count;
};
#pragma pack(pop)

// Keeps the resource's order, because IconDesignSize takes the first entry as the design size.
// Empty when the icon is not found or its data is too short for a header.
std::vector<int> IconImageSizes(HINSTANCE instance, UINT id) {
  std::vector<int> sizes;
  HRSRC found = ::FindResourceA(instance, MAKEINTRESOURCEA(id), RT_GROUP_ICON);
  HGLOBAL loaded = found ? ::LoadResource(instance, found) : nullptr;
  const auto* data = static_cast<const BYTE*>(loaded ? ::LockResource(loaded) : nullptr);
  if (!data) return sizes;
  const DWORD bytes = ::SizeofResource(instance, found);
  if (bytes < sizeof(GroupIconHeader)) return sizes;
  const auto* header = reinterpret_cast<const GroupIconHeader*>(data);
  const auto* entries = reinterpret_cast<const GroupIconEntry*>(data + sizeof(GroupIconHeader));
  for (WORD i = 0; i < header->count; ++i) {
    // The header's count is not trusted beyond the resource's end: with a count of 3 in 40 bytes,
    // the entries end at 20, 34 and 48, so two are read.
    if (sizeof(GroupIconHeader) + (i + 1) * sizeof(GroupIconEntry) > bytes) break;
    sizes.push_back(entries[i].width ? entries[i].width : 256);
  }
  return sizes;
}

// Gives a whole picture or an untouched default one, never a part. `hasAlpha` must not be null; it
// turns true as soon as one pixel has a non-zero top byte.
ArgbPicture ReadPixels(HBITMAP bitmap, bool* hasAlpha) {
  ArgbPicture picture;
  *hasAlpha = false;
  const SIZE size = BitmapSize(bitmap);
  if (size.cx <= 0 || size.cy <= 0) return picture;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = size.cx;
  info.bmiHeader.biHeight = -size.cy;  // top down
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  std::vector<uint32_t> pixels(static_cast<size_t>(size.cx) * size.cy);
  const int rows = ::GetDIBits(CClientDC(), bitmap, 0, static_cast<UINT>(size.cy), pixels.data(),
                               &info, DIB_RGB_COLORS);
  if (rows != size.cy) return picture;
  for (uint32_t p : pixels) *hasAlpha = *hasAlpha || (p >> 24) != 0;
  picture.width = size.cx;
  picture.height = size.cy;
  picture.pixels = std::move(pixels);
  return picture;
}

// An icon's pixels with their transparency: its alpha, or where it has none, its mask.
ArgbPicture ReadIconPixels(HICON icon) {
  ArgbPicture picture;
  ICONINFO info{};
  if (!::GetIconInfo(icon, &info)) return picture;
  const CBitmap colourBitmap(info.hbmColor), maskBitmap(info.hbmMask);  // made for the caller
  bool hasAlpha = false;
  // A monochrome icon has no colour bitmap and comes out as an empty picture.
  if (colourBitmap) {
    picture = ReadPixels(colourBitmap, &hasAlpha);
    if (!hasAlpha && maskBitmap) {
      bool unused = false;
      const ArgbPicture mask = ReadPixels(maskBitmap, &unused);
      if (mask.width == picture.width && mask.height >= picture.height) {
        for (size_t i = 0; i < picture.pixels.size(); ++i) {
          // A set mask bit reads back as white and means transparent. Where it is clear, the pixel
          // becomes opaque: 0x00336699 turns into 0xFF336699.
          const bool clear = (mask.pixels[i] & 0xFFFFFF) != 0;
          picture.pixels[i] = clear ? 0 : (picture.pixels[i] | 0xFF000000u);
        }
      }
    }
  }
  return picture;
}

HICON CreateIconFromPicture(const ArgbPicture& picture) {
  if (picture.width <= 0 || picture.height <= 0) return nullptr;
  const CBitmap colour(CreatePictureBitmap(picture));
  // The mask says where the icon is clear, for whoever draws it without its alpha.
  const int stride = ((picture.width + 15) / 16) * 2;
  // CreateBitmap expects rows padded to 16-bit words: a width of 20 gives (35 / 16) * 2 = 4 bytes,
  // a width of 16 gives 2.
  std::vector<BYTE> bits(static_cast<size_t>(stride) * picture.height, 0);
  // The leftmost pixel is the highest bit, so x = 10 sets 0x20 in byte 1. Only pixels with alpha 0
  // are marked; half-transparent ones count as part of the icon.
  for (int y = 0; y < picture.height; ++y)
    for (int x = 0; x < picture.width; ++x)
      if ((picture.pixels[static_cast<size_t>(y) * picture.width + x] >> 24) == 0)
        bits[static_cast<size_t>(y) * stride + x / 8] |= static_cast<BYTE>(0x80 >> (x % 8));
  const CBitmap mask(::CreateBitmap(picture.width, picture.height, 1, 1, bits.data()));
  if (!colour || !mask) return nullptr;
  // The icon takes copies of both bitmaps.
  ICONINFO info{TRUE, 0, 0, mask, colour};
  return ::CreateIconIndirect(&info);
}

}  // namespace

int WindowDpi(HWND window) {
  using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
  static const auto getDpiForWindow = UserFunction<GetDpiForWindowFn>("GetDpiForWindow");
  if (getDpiForWindow && window) {
    // GetDpiForWindow answers 0 for an invalid window, which falls through to the screen's DPI.
    if (const UINT dpi = getDpiForWindow(window)) return static_cast<int>(dpi);
  }
  return ScreenDpi();
}

int SystemDpi() {
  using GetDpiForSystemFn = UINT(WINAPI*)();
  static const auto getDpiForSystem = UserFunction<GetDpiForSystemFn>("GetDpiForSystem");
  if (getDpiForSystem) {
    if (const UINT dpi = getDpiForSystem()) return static_cast<int>(dpi);
  }
  return ScreenDpi();
}

void TakeOverDialogDpiChanges(HWND dialog) {
  // DDC_DISABLE_ALL: the dialog manager neither resizes the dialog nor moves its controls.
  using SetBehaviourFn = BOOL(WINAPI*)(HWND, int, int);
  static const auto setBehaviour = UserFunction<SetBehaviourFn>("SetDialogDpiChangeBehavior");
  // The first 1 is the mask of flags to change, the second their new values, so the dialog's other
  // DPI behaviours stay as they are.
  if (setBehaviour && dialog) setBehaviour(dialog, 1, 1);
}

SIZE BitmapSize(HBITMAP bitmap) {
  BITMAP bm{};
  if (!bitmap || !::GetObjectA(bitmap, sizeof bm, &bm)) return SIZE{0, 0};
  // The height is made positive because callers use it as a row count.
  return SIZE{bm.bmWidth, bm.bmHeight < 0 ? -bm.bmHeight : bm.bmHeight};
}

SIZE IconSize(HICON icon) {
  SIZE size{0, 0};
  ICONINFO info{};
  if (!icon || !::GetIconInfo(icon, &info)) return size;
  const CBitmap colour(info.hbmColor), mask(info.hbmMask);  // made for the caller
  if (colour) {
    size = BitmapSize(colour);
  } else if (mask) {
    size = BitmapSize(mask);
    // For a 32 x 32 icon the mask is 32 x 64, and 64 / 2 gives 32 again.
    size.cy /= 2;  // a monochrome icon: mask above image
  }
  return size;
}

ArgbPicture ReadBitmapPixels(HBITMAP bitmap) {
  bool hasAlpha = false;
  ArgbPicture picture = ReadPixels(bitmap, &hasAlpha);
  if (!hasAlpha)
    for (uint32_t& p : picture.pixels) p |= 0xFF000000u;
  return picture;
}

HBITMAP CreatePictureBitmap(const ArgbPicture& picture) {
  if (picture.width <= 0 || picture.height <= 0) return nullptr;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = picture.width;
  // Negative for top-down rows, the order ArgbPicture keeps. With 32-bit pixels the rows have no
  // padding either, so one straight copy fills the section.
  info.bmiHeader.biHeight = -picture.height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = ::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (bitmap && bits)
    std::copy(picture.pixels.begin(), picture.pixels.end(), static_cast<uint32_t*>(bits));
  return bitmap;
}

HICON LoadIconAtSize(UINT id, int size) {
  HINSTANCE instance = AfxGetResourceHandle();
  const int own = PickPictureSize(IconImageSizes(instance, id), size);
  // Asking for a size the icon really has keeps LoadImage from stretching it. Without a listed
  // size, the system is left to deliver the requested one.
  const int load = own > 0 ? own : size;
  CIcon icon(static_cast<HICON>(
      ::LoadImageA(instance, MAKEINTRESOURCEA(id), IMAGE_ICON, load, load, LR_DEFAULTCOLOR)));
  if (!icon || load == size) return icon.Detach();
  // The system would stretch it pixel by pixel; resampled, it stays smooth.
  HICON resized = CreateIconFromPicture(ResamplePicture(ReadIconPixels(icon), size, size));
  // If resampling fails, the icon at its stored size is better than none; otherwise the CIcon
  // destroys the loaded one.
  return resized ? resized : icon.Detach();
}

int IconDesignSize(UINT id) {
  const std::vector<int> sizes = IconImageSizes(AfxGetResourceHandle(), id);
  return sizes.empty() ? 0 : sizes.front();
}

HICON LoadIconForDpi(UINT id, int dpi) {
  const int size = IconDesignSize(id);
  return size > 0 ? LoadIconAtSize(id, ScaleForDpi(size, dpi)) : nullptr;
}

// The source bitmap is only read, so the caller still owns it as well as the result.
HBITMAP ResizeBitmap(HBITMAP bitmap, int width, int height) {
  return CreatePictureBitmap(ResamplePicture(ReadBitmapPixels(bitmap), width, height));
}

HBITMAP WidenBitmap(HBITMAP bitmap, int width, int height, int wider) {
  return CreatePictureBitmap(
      ExtendPictureRight(ResamplePicture(ReadBitmapPixels(bitmap), width, height), wider));
}

HBITMAP LoadScaledPicture(const ScaledPicture& picture, int dpi, int width, int height) {
  const int variant = PickPictureSize({kDesignDpi, 144, 192}, dpi);
  const UINT id = variant == 192 ? picture.at192 : variant == 144 ? picture.at144 : picture.at96;
  // LR_CREATEDIBSECTION keeps the resource's own pixel format instead of converting it to the
  // display's.
  CBitmap bitmap(static_cast<HBITMAP>(::LoadImageA(AfxGetResourceHandle(), MAKEINTRESOURCEA(id),
                                                   IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION)));
  if (!bitmap || width <= 0 || height <= 0) return bitmap.Detach();
  const SIZE own = BitmapSize(bitmap);
  if (own.cx == width && own.cy == height) return bitmap.Detach();
  HBITMAP resized = ResizeBitmap(bitmap, width, height);
  return resized ? resized : bitmap.Detach();
}

void ShowPicture(HWND control, CBitmap& shown, CBitmap&& bitmap) {
  if (!control || !bitmap.GetSafeHandle()) return;
  // The new bitmap goes to the control first, so nothing is freed while it is still being shown.
  auto* previous = reinterpret_cast<HBITMAP>(::SendMessageA(
      control, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap.GetSafeHandle())));
  // The control hands back what it showed: the template's bitmap is ours to free now.
  const CBitmap replaced(
      previous != shown.GetSafeHandle() && previous != bitmap.GetSafeHandle() ? previous : nullptr);
  // A previous bitmap that `shown` held is left out of `replaced` above, since this assignment
  // disposes of it; freeing it in both places would delete it twice.
  shown = std::move(bitmap);
}
