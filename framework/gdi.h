// Move-only owners of GDI objects, menus, image lists, device contexts and kernel handles: each
// frees what it holds when it goes, so a dialog's fonts, brushes and pictures live exactly as
// long as the dialog object.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <string>
#include <utility>

class CWnd;

// The shared part of fonts, brushes and bitmaps.
template <typename H>
class CGdiObject {
 public:
  CGdiObject() = default;
  explicit CGdiObject(H handle) : m_hObject(handle) {}
  ~CGdiObject() { DeleteObject(); }
  CGdiObject(CGdiObject&& other) noexcept : m_hObject(std::exchange(other.m_hObject, nullptr)) {}
  CGdiObject& operator=(CGdiObject&& other) noexcept {
    if (this != &other) Attach(std::exchange(other.m_hObject, nullptr));
    return *this;
  }
  CGdiObject(const CGdiObject&) = delete;
  CGdiObject& operator=(const CGdiObject&) = delete;

  operator H() const { return m_hObject; }
  H GetSafeHandle() const { return m_hObject; }
  // Takes ownership of `handle`, freeing what was held.
  void Attach(H handle) {
    DeleteObject();
    m_hObject = handle;
  }
  H Detach() { return std::exchange(m_hObject, nullptr); }
  BOOL DeleteObject() {
    if (!m_hObject) return FALSE;
    return ::DeleteObject(std::exchange(m_hObject, nullptr));
  }

 protected:
  H m_hObject = nullptr;
};

class CFont : public CGdiObject<HFONT> {
 public:
  BOOL CreateFont(int height, int width, int escapement, int orientation, int weight,
                  BYTE italic, BYTE underline, BYTE strikeOut, BYTE charSet, BYTE outPrecision,
                  BYTE clipPrecision, BYTE quality, BYTE pitchAndFamily, const char* faceName);
  BOOL CreateFontIndirect(const LOGFONTA* logFont);
};

class CBrush : public CGdiObject<HBRUSH> {
 public:
  BOOL CreateSolidBrush(COLORREF color);
};

class CBitmap : public CGdiObject<HBITMAP> {
 public:
  // A bitmap of the program's resources.
  BOOL LoadBitmap(UINT resourceId);
  BOOL CreateCompatibleBitmap(HDC dc, int width, int height);
};

// An icon made or loaded for this owner alone (not a shared one), destroyed when it goes.
class CIcon {
 public:
  CIcon() = default;
  ~CIcon() { Attach(nullptr); }
  CIcon(const CIcon&) = delete;
  CIcon& operator=(const CIcon&) = delete;

  operator HICON() const { return m_hIcon; }
  void Attach(HICON icon) {
    if (m_hIcon && m_hIcon != icon) ::DestroyIcon(m_hIcon);
    m_hIcon = icon;
  }

 private:
  HICON m_hIcon = nullptr;
};

// A menu. The object that loads a menu owns it; the popups it hands out do not own theirs.
class CMenu {
 public:
  CMenu() = default;
  ~CMenu();
  CMenu(CMenu&& other) noexcept;
  CMenu& operator=(CMenu&& other) noexcept;
  CMenu(const CMenu&) = delete;
  CMenu& operator=(const CMenu&) = delete;

  HMENU m_hMenu = nullptr;
  operator HMENU() const { return m_hMenu; }

  BOOL LoadMenu(UINT resourceId);
  BOOL DestroyMenu();
  // The popup at `position`, valid while this menu lives; null when there is none.
  CMenu* GetSubMenu(int position);
  BOOL AppendMenu(UINT flags, UINT_PTR idNewItem = 0, const char* text = nullptr) {
    return ::AppendMenuA(m_hMenu, flags, idNewItem, text);
  }
  BOOL SetMenuItemBitmaps(UINT position, UINT flags, HBITMAP unchecked, HBITMAP checked) {
    return ::SetMenuItemBitmaps(m_hMenu, position, flags, unchecked, checked);
  }
  BOOL TrackPopupMenu(UINT flags, int x, int y, HWND owner, const RECT* rect = nullptr) {
    return ::TrackPopupMenu(m_hMenu, flags, x, y, 0, owner, rect);
  }

 private:
  bool m_bOwned = false;
  CMenu* m_pSubMenu = nullptr;  // the popup handed out last
};

class CImageList {
 public:
  CImageList() = default;
  ~CImageList() { DeleteImageList(); }
  CImageList(CImageList&& other) noexcept
      : m_hImageList(std::exchange(other.m_hImageList, nullptr)) {}
  CImageList& operator=(CImageList&& other) noexcept {
    if (this != &other) {
      DeleteImageList();
      m_hImageList = std::exchange(other.m_hImageList, nullptr);
    }
    return *this;
  }
  CImageList(const CImageList&) = delete;
  CImageList& operator=(const CImageList&) = delete;

  HIMAGELIST m_hImageList = nullptr;
  operator HIMAGELIST() const { return m_hImageList; }

  BOOL Create(int cx, int cy, UINT flags, int initial, int grow);
  int Add(HICON icon) { return ImageList_ReplaceIcon(m_hImageList, -1, icon); }
  int GetImageCount() const { return ImageList_GetImageCount(m_hImageList); }
  BOOL Draw(HDC dc, int image, POINT at, UINT style) const {
    return ImageList_Draw(m_hImageList, image, dc, at.x, at.y, style);
  }
  BOOL DeleteImageList();
};

// A device context that this object made (a memory context) and deletes; what was selected
// into it is put back first.
class CDC {
 public:
  CDC() = default;
  ~CDC() { DeleteDC(); }
  CDC(const CDC&) = delete;
  CDC& operator=(const CDC&) = delete;

  HDC m_hDC = nullptr;
  operator HDC() const { return m_hDC; }

  BOOL CreateCompatibleDC(HDC reference);
  // Selects `object`; the first object replaced of each kind is restored before deletion.
  HGDIOBJ SelectObject(HGDIOBJ object);
  BOOL DeleteDC();

 private:
  HGDIOBJ m_hOldBitmap = nullptr;
  HGDIOBJ m_hOldFont = nullptr;
  HGDIOBJ m_hOldBrush = nullptr;
  HGDIOBJ m_hOldPen = nullptr;
};

// BeginPaint ... EndPaint around one WM_PAINT.
class CPaintDC {
 public:
  explicit CPaintDC(CWnd* window);
  ~CPaintDC();
  CPaintDC(const CPaintDC&) = delete;
  CPaintDC& operator=(const CPaintDC&) = delete;
  operator HDC() const { return m_hDC; }

  HDC m_hDC = nullptr;
  PAINTSTRUCT m_ps = {};

 private:
  HWND m_hWnd;
};

// GetDC ... ReleaseDC.
class CClientDC {
 public:
  explicit CClientDC(CWnd* window);
  ~CClientDC();
  CClientDC(const CClientDC&) = delete;
  CClientDC& operator=(const CClientDC&) = delete;
  operator HDC() const { return m_hDC; }

  HDC m_hDC = nullptr;

 private:
  HWND m_hWnd;
};

// A kernel handle (process, thread, file, event) closed when the owner goes.
class CHandle {
 public:
  CHandle() = default;
  explicit CHandle(HANDLE handle) : m_h(handle) {}
  ~CHandle() { Close(); }
  CHandle(CHandle&& other) noexcept : m_h(std::exchange(other.m_h, nullptr)) {}
  CHandle& operator=(CHandle&& other) noexcept {
    if (this != &other) {
      Close();
      m_h = std::exchange(other.m_h, nullptr);
    }
    return *this;
  }
  CHandle(const CHandle&) = delete;
  CHandle& operator=(const CHandle&) = delete;

  operator HANDLE() const { return m_h; }
  HANDLE Detach() { return std::exchange(m_h, nullptr); }
  void Close() {
    if (m_h && m_h != INVALID_HANDLE_VALUE) ::CloseHandle(m_h);
    m_h = nullptr;
  }

 private:
  HANDLE m_h = nullptr;
};

// A string of the program's string table; empty when it has none.
std::string LoadResourceString(UINT id);
