#include "framework/gdi.h"

#include "framework/app.h"
#include "framework/wnd.h"

BOOL CFont::CreateFont(int height, int width, int escapement, int orientation, int weight,
                       BYTE italic, BYTE underline, BYTE strikeOut, BYTE charSet, BYTE outPrecision,
                       BYTE clipPrecision, BYTE quality, BYTE pitchAndFamily,
                       const char* faceName) {
  Attach(::CreateFontA(height, width, escapement, orientation, weight, italic, underline,
                       strikeOut, charSet, outPrecision, clipPrecision, quality, pitchAndFamily,
                       faceName));
  return m_hObject != nullptr;
}

BOOL CFont::CreateFontIndirect(const LOGFONTA* logFont) {
  Attach(::CreateFontIndirectA(logFont));
  return m_hObject != nullptr;
}

BOOL CBrush::CreateSolidBrush(COLORREF color) {
  Attach(::CreateSolidBrush(color));
  return m_hObject != nullptr;
}

BOOL CBitmap::LoadBitmap(UINT resourceId) {
  Attach(::LoadBitmapA(AfxGetResourceHandle(), MAKEINTRESOURCEA(resourceId)));
  return m_hObject != nullptr;
}

BOOL CBitmap::CreateCompatibleBitmap(HDC dc, int width, int height) {
  Attach(::CreateCompatibleBitmap(dc, width, height));
  return m_hObject != nullptr;
}

CMenu::~CMenu() { DestroyMenu(); }

CMenu::CMenu(CMenu&& other) noexcept
    : m_hMenu(std::exchange(other.m_hMenu, nullptr)),
      m_bOwned(std::exchange(other.m_bOwned, false)),
      m_pSubMenu(std::exchange(other.m_pSubMenu, nullptr)) {}

CMenu& CMenu::operator=(CMenu&& other) noexcept {
  if (this != &other) {
    DestroyMenu();
    m_hMenu = std::exchange(other.m_hMenu, nullptr);
    m_bOwned = std::exchange(other.m_bOwned, false);
    m_pSubMenu = std::exchange(other.m_pSubMenu, nullptr);
  }
  return *this;
}

BOOL CMenu::LoadMenu(UINT resourceId) {
  DestroyMenu();
  m_hMenu = ::LoadMenuA(AfxGetResourceHandle(), MAKEINTRESOURCEA(resourceId));
  m_bOwned = m_hMenu != nullptr;
  return m_bOwned;
}

BOOL CMenu::DestroyMenu() {
  delete std::exchange(m_pSubMenu, nullptr);
  BOOL done = FALSE;
  if (m_hMenu && m_bOwned) done = ::DestroyMenu(m_hMenu);
  m_hMenu = nullptr;
  m_bOwned = false;
  return done;
}

CMenu* CMenu::GetSubMenu(int position) {
  HMENU popup = ::GetSubMenu(m_hMenu, position);
  if (!popup) return nullptr;
  if (!m_pSubMenu) m_pSubMenu = new CMenu;
  m_pSubMenu->m_hMenu = popup;  // owned by this menu
  return m_pSubMenu;
}

BOOL CImageList::Create(int cx, int cy, UINT flags, int initial, int grow) {
  DeleteImageList();
  m_hImageList = ImageList_Create(cx, cy, flags, initial, grow);
  return m_hImageList != nullptr;
}

BOOL CImageList::DeleteImageList() {
  if (!m_hImageList) return FALSE;
  return ImageList_Destroy(std::exchange(m_hImageList, nullptr));
}

BOOL CDC::CreateCompatibleDC(HDC reference) {
  DeleteDC();
  m_hDC = ::CreateCompatibleDC(reference);
  return m_hDC != nullptr;
}

HGDIOBJ CDC::SelectObject(HGDIOBJ object) {
  HGDIOBJ old = ::SelectObject(m_hDC, object);
  HGDIOBJ* slot = nullptr;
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
  if (!m_hDC) return FALSE;
  for (HGDIOBJ* slot : {&m_hOldBitmap, &m_hOldFont, &m_hOldBrush, &m_hOldPen})
    if (*slot) ::SelectObject(m_hDC, std::exchange(*slot, nullptr));
  return ::DeleteDC(std::exchange(m_hDC, nullptr));
}

CPaintDC::CPaintDC(CWnd* window) : m_hWnd(window->m_hWnd) { m_hDC = ::BeginPaint(m_hWnd, &m_ps); }

CPaintDC::~CPaintDC() { ::EndPaint(m_hWnd, &m_ps); }

CClientDC::CClientDC(CWnd* window) : m_hWnd(window->m_hWnd) { m_hDC = ::GetDC(m_hWnd); }

CClientDC::~CClientDC() {
  if (m_hDC) ::ReleaseDC(m_hWnd, m_hDC);
}

std::string LoadResourceString(UINT id) {
  char buffer[1024];
  const int n = ::LoadStringA(AfxGetResourceHandle(), id, buffer, sizeof buffer);
  return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
}
