/*
 * Creates fonts, brushes, bitmaps, menus and device contexts and ties each to its release. The
 * creating methods of the handle owners pass the new handle to Attach, which frees the previous
 * one, and report whether the new one is non-null. Menus and memory contexts need more care: a
 * popup must not be destroyed by its wrapper, and selected objects must leave a context before it
 * is deleted.
 */
#include "framework/gdi.h"

#include <memory>
#include <utility>

#include "framework/app.h"
#include "framework/wnd.h"

BOOL CFont::CreateFont(int height, int width, int escapement, int orientation, int weight,
                       BYTE italic, BYTE underline, BYTE strikeOut, BYTE charSet, BYTE outPrecision,
                       BYTE clipPrecision, BYTE quality, BYTE pitchAndFamily,
                       const char* faceName) {
  Attach(::CreateFontA(height, width, escapement, orientation, weight, italic, underline, strikeOut,
                       charSet, outPrecision, clipPrecision, quality, pitchAndFamily, faceName));
  return GetSafeHandle() != nullptr;
}

BOOL CFont::CreateFontIndirect(const LOGFONTA* logFont) {
  Attach(::CreateFontIndirectA(logFont));
  return GetSafeHandle() != nullptr;
}

BOOL CBrush::CreateSolidBrush(COLORREF color) {
  Attach(::CreateSolidBrush(color));
  return GetSafeHandle() != nullptr;
}

BOOL CBitmap::LoadBitmap(UINT resourceId) {
  Attach(::LoadBitmapA(AfxGetResourceHandle(), MAKEINTRESOURCEA(resourceId)));
  return GetSafeHandle() != nullptr;
}

// Pass a window or screen context: a new memory context holds a monochrome bitmap, and the result
// would be monochrome too.
BOOL CBitmap::CreateCompatibleBitmap(HDC dc, int width, int height) {
  Attach(::CreateCompatibleBitmap(dc, width, height));
  return GetSafeHandle() != nullptr;
}

// The popup flag travels with the handle, or the new object would destroy a menu it does not own.
CMenu::CMenu(CMenu&& other) noexcept
    : m_menu(std::move(other.m_menu)),
      m_bPopup(std::exchange(other.m_bPopup, false)),
      m_subMenu(std::move(other.m_subMenu)) {}

CMenu& CMenu::operator=(CMenu&& other) noexcept {
  if (this != &other) {
    DestroyMenu();
    m_menu = std::move(other.m_menu);
    m_bPopup = std::exchange(other.m_bPopup, false);
    m_subMenu = std::move(other.m_subMenu);
  }
  return *this;
}

BOOL CMenu::LoadMenu(UINT resourceId) {
  // Must run before the flag is cleared, since the flag decides whether the old handle is
  // destroyed or just let go.
  DestroyMenu();
  m_bPopup = false;
  m_menu.reset(::LoadMenuA(AfxGetResourceHandle(), MAKEINTRESOURCEA(resourceId)));
  return static_cast<bool>(m_menu);
}

BOOL CMenu::DestroyMenu() {
  m_subMenu.reset();
  if (m_bPopup) {
    m_menu.release();
    return FALSE;
  }
  return m_menu && m_menu.reset();
}

// One wrapper is reused: after GetSubMenu(0), GetSubMenu(1) returns the same pointer, and the
// earlier result now means the second popup.
CMenu* CMenu::GetSubMenu(int position) {
  HMENU popup = ::GetSubMenu(*this, position);
  if (!popup) return nullptr;
  if (!m_subMenu) {
    m_subMenu = std::make_unique<CMenu>();
    m_subMenu->m_bPopup = true;
  }
  m_subMenu->m_menu.release();  // the popup handed out before is this menu's too
  m_subMenu->m_menu.reset(popup);
  return m_subMenu.get();
}

BOOL CImageList::Create(int cx, int cy, UINT flags, int initial, int grow) {
  Attach(ImageList_Create(cx, cy, flags, initial, grow));
  return GetSafeHandle() != nullptr;
}

BOOL CDC::CreateCompatibleDC(HDC reference) {
  DeleteDC();
  m_dc.reset(::CreateCompatibleDC(reference));
  return m_dc ? TRUE : FALSE;
}

HGDIOBJ CDC::SelectObject(HGDIOBJ object) {
  HGDIOBJ old = ::SelectObject(m_dc.get(), object);
  HGDIOBJ* slot = nullptr;
  // The new object's type tells which kind was replaced. Selecting bitmap A and then B keeps just
  // the context's original bitmap, so restoring it frees both.
  switch (::GetObjectType(object)) {
    case OBJ_BITMAP: slot = &m_hOldBitmap; break;
    case OBJ_FONT: slot = &m_hOldFont; break;
    case OBJ_BRUSH: slot = &m_hOldBrush; break;
    case OBJ_PEN: slot = &m_hOldPen; break;
    default: break;
  }
  if (slot && !*slot) *slot = old;
  return old;
}

BOOL CDC::DeleteDC() {
  if (!m_dc) return FALSE;
  // GDI does not delete a bitmap that is still selected into a context. Clearing the slots also
  // readies the object for another CreateCompatibleDC.
  for (HGDIOBJ* slot : {&m_hOldBitmap, &m_hOldFont, &m_hOldBrush, &m_hOldPen})
    if (*slot) ::SelectObject(m_dc.get(), std::exchange(*slot, nullptr));
  return m_dc.reset();
}

// m_ps is declared before m_hDC, so it is zeroed before BeginPaint fills it; swapping the two
// would wipe the paint data EndPaint needs.
CPaintDC::CPaintDC(HWND window) : m_hWnd(window), m_hDC(::BeginPaint(window, &m_ps)) {}

CPaintDC::CPaintDC(CWnd* window) : CPaintDC(window->m_hWnd) {}

CPaintDC::~CPaintDC() { ::EndPaint(m_hWnd, &m_ps); }

CClientDC::CClientDC(HWND window) : m_hWnd(window), m_hDC(::GetDC(window)) {}

CClientDC::CClientDC(CWnd* window) : CClientDC(window->m_hWnd) {}

CClientDC::~CClientDC() {
  if (m_hDC) ::ReleaseDC(m_hWnd, m_hDC);
}

std::string LoadResourceString(UINT id) {
  char buffer[1024];
  // The size includes the terminator, so strings longer than 1023 bytes are cut.
  const int n = ::LoadStringA(AfxGetResourceHandle(), id, buffer, sizeof buffer);
  return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
}
