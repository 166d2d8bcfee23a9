// Move-only owners of GDI objects, icons, menus, image lists and device contexts: each frees
// what it holds when it goes, so a dialog's fonts, brushes and pictures live exactly as long as
// the dialog object. (Kernel handles have theirs in core/handle_win.h.)
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <memory>
#include <string>

#include "core/unique_handle.h"

class CWnd;

// What the owners below share: the handle as its system type, and taking one over or giving
// it up. `Close` frees the handle when the owner goes.
template <typename H, auto Close>
class CHandleOwner {
 public:
  CHandleOwner() = default;
  explicit CHandleOwner(H handle) : m_handle(handle) {}

  operator H() const { return m_handle.get(); }
  H GetSafeHandle() const { return m_handle.get(); }
  // Takes ownership of `handle`, freeing what was held.
  void Attach(H handle) { m_handle.reset(handle); }
  H Detach() { return m_handle.release(); }

 protected:
  // FALSE when nothing was held, or freeing failed.
  BOOL Free() { return m_handle && m_handle.reset(); }

 private:
  UniqueHandle<H, Close> m_handle;
};

// The shared part of fonts, brushes and bitmaps.
template <typename H>
class CGdiObject : public CHandleOwner<H, ::DeleteObject> {
 public:
  using CHandleOwner<H, ::DeleteObject>::CHandleOwner;
  BOOL DeleteObject() { return this->Free(); }
};

class CFont : public CGdiObject<HFONT> {
 public:
  using CGdiObject::CGdiObject;
  BOOL CreateFont(int height, int width, int escapement, int orientation, int weight, BYTE italic,
                  BYTE underline, BYTE strikeOut, BYTE charSet, BYTE outPrecision,
                  BYTE clipPrecision, BYTE quality, BYTE pitchAndFamily, const char* faceName);
  BOOL CreateFontIndirect(const LOGFONTA* logFont);
};

class CBrush : public CGdiObject<HBRUSH> {
 public:
  using CGdiObject::CGdiObject;
  BOOL CreateSolidBrush(COLORREF color);
};

class CBitmap : public CGdiObject<HBITMAP> {
 public:
  using CGdiObject::CGdiObject;
  // A bitmap of the program's resources.
  BOOL LoadBitmap(UINT resourceId);
  BOOL CreateCompatibleBitmap(HDC dc, int width, int height);
};

// An icon made or loaded for this owner alone (not a shared one), destroyed when it goes.
class CIcon : public CHandleOwner<HICON, ::DestroyIcon> {
 public:
  using CHandleOwner::CHandleOwner;
};

// A menu. The object that loads a menu owns it; the popups it hands out do not own theirs.
class CMenu {
 public:
  CMenu() = default;
  ~CMenu() { DestroyMenu(); }
  CMenu(CMenu&& other) noexcept;
  CMenu& operator=(CMenu&& other) noexcept;

  operator HMENU() const { return m_menu.get(); }
  HMENU GetSafeHmenu() const { return m_menu.get(); }

  BOOL LoadMenu(UINT resourceId);
  // Destroys the menu this object loaded; a popup is its menu's, and only let go.
  BOOL DestroyMenu();
  // The popup at `position`, valid while this menu lives; null when there is none.
  CMenu* GetSubMenu(int position);
  BOOL AppendMenu(UINT flags, UINT_PTR idNewItem = 0, const char* text = nullptr) {
    return ::AppendMenuA(*this, flags, idNewItem, text);
  }
  BOOL SetMenuItemBitmaps(UINT position, UINT flags, HBITMAP unchecked, HBITMAP checked) {
    return ::SetMenuItemBitmaps(*this, position, flags, unchecked, checked);
  }
  BOOL TrackPopupMenu(UINT flags, int x, int y, HWND owner, const RECT* rect = nullptr) {
    return ::TrackPopupMenu(*this, flags, x, y, 0, owner, rect);
  }

 private:
  UniqueHandle<HMENU, ::DestroyMenu> m_menu;
  // A popup handed out by GetSubMenu: the menu it came from owns its handle, and the popup
  // lets it go rather than destroy it.
  bool m_bPopup = false;
  std::unique_ptr<CMenu> m_subMenu;  // the popup handed out last
};

class CImageList : public CHandleOwner<HIMAGELIST, ::ImageList_Destroy> {
 public:
  BOOL Create(int cx, int cy, UINT flags, int initial, int grow);
  int Add(HICON icon) { return ImageList_ReplaceIcon(*this, -1, icon); }
  int GetImageCount() const { return ImageList_GetImageCount(*this); }
  BOOL Draw(HDC dc, int image, POINT at, UINT style) const {
    return ImageList_Draw(*this, image, dc, at.x, at.y, style);
  }
  BOOL DeleteImageList() { return Free(); }
};

// A device context that this object made (a memory context) and deletes; what was selected
// into it is put back first.
class CDC {
 public:
  CDC() = default;
  ~CDC() { DeleteDC(); }
  CDC(const CDC&) = delete;
  CDC& operator=(const CDC&) = delete;

  operator HDC() const { return m_dc.get(); }
  HDC GetSafeHdc() const { return m_dc.get(); }

  BOOL CreateCompatibleDC(HDC reference);
  // Selects `object`; the first object replaced of each kind is restored before deletion.
  HGDIOBJ SelectObject(HGDIOBJ object);
  BOOL DeleteDC();

 private:
  UniqueHandle<HDC, ::DeleteDC> m_dc;
  HGDIOBJ m_hOldBitmap = nullptr;
  HGDIOBJ m_hOldFont = nullptr;
  HGDIOBJ m_hOldBrush = nullptr;
  HGDIOBJ m_hOldPen = nullptr;
};

// BeginPaint ... EndPaint around one WM_PAINT.
class CPaintDC {
 public:
  explicit CPaintDC(HWND window);
  explicit CPaintDC(CWnd* window);
  ~CPaintDC();
  CPaintDC(const CPaintDC&) = delete;
  CPaintDC& operator=(const CPaintDC&) = delete;

  operator HDC() const { return m_hDC; }
  HDC GetSafeHdc() const { return m_hDC; }

 private:
  HWND m_hWnd;
  PAINTSTRUCT m_ps = {};
  HDC m_hDC;
};

// GetDC ... ReleaseDC: a window's client area, or without a window, the screen.
class CClientDC {
 public:
  explicit CClientDC(HWND window = nullptr);
  explicit CClientDC(CWnd* window);
  ~CClientDC();
  CClientDC(const CClientDC&) = delete;
  CClientDC& operator=(const CClientDC&) = delete;

  operator HDC() const { return m_hDC; }
  HDC GetSafeHdc() const { return m_hDC; }

 private:
  HWND m_hWnd;
  HDC m_hDC;
};

// A string of the program's string table; empty when it has none.
std::string LoadResourceString(UINT id);
