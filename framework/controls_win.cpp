/*
 * Wraps list-view and tooltip calls in the common controls' ANSI window messages. Each call fills
 * a record on the stack, points it at a local text buffer where text is needed, and sends it. A
 * tooltip tool is found by its owner window and id together, so a later change must rebuild the
 * same pair that was used to add it.
 */
#include "framework/controls.h"

#include <vector>

int CListCtrl::InsertColumn(int column, const std::string& heading, int format, int width) {
  // The record takes a non-const pointer, so the heading is copied into a writable, terminated
  // buffer.
  std::vector<char> text(heading.begin(), heading.end());
  text.push_back('\0');
  LVCOLUMNA lvc = {};
  lvc.mask = LVCF_TEXT | LVCF_FMT | LVCF_SUBITEM;
  lvc.fmt = format;
  lvc.pszText = text.data();
  lvc.iSubItem = column;
  // A negative width leaves LVCF_WIDTH out of the mask and the control chooses; 0 is still sent as
  // a real width.
  if (width >= 0) {
    lvc.mask |= LVCF_WIDTH;
    lvc.cx = width;
  }
  return static_cast<int>(
      SendMessage(LVM_INSERTCOLUMNA, static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(&lvc)));
}

// Bits outside `mask` keep their value: state 0 with mask LVIS_SELECTED deselects the row and
// leaves its focus alone. Row -1 applies the change to all rows.
BOOL CListCtrl::SetItemState(int row, UINT state, UINT mask) {
  LVITEMA item = {};
  item.stateMask = mask;
  item.state = state;
  return static_cast<BOOL>(
      SendMessage(LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item)));
}

BOOL CListCtrl::GetItemRect(int row, RECT* rect, int code) const {
  if (!rect) return FALSE;
  // The message reads the wanted part of the item from `left` before it overwrites the rectangle,
  // so this must come before the send.
  rect->left = code;
  return static_cast<BOOL>(
      SendMessage(LVM_GETITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(rect)));
}

BOOL CToolTipCtrl::Create(CWnd* parent, DWORD style) {
  if (!CreateEx(0, TOOLTIPS_CLASSA, nullptr, WS_POPUP | style, CW_USEDEFAULT, CW_USEDEFAULT,
                CW_USEDEFAULT, CW_USEDEFAULT, parent ? parent->m_hWnd : nullptr, nullptr))
    return FALSE;
  ::SetWindowPos(m_hWnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  return TRUE;
}

namespace {
// A tool's record as the tooltip messages take it; the text lives in `buffer`. Its size is the
// one every version of the common controls knows: nothing later is used.
TTTOOLINFOA ToolInfo(HWND owner, UINT_PTR toolId, const std::string& text,
                     std::vector<char>& buffer) {
  // The record points into this buffer, so the caller must keep it alive and unchanged until the
  // message has been sent.
  buffer.assign(text.begin(), text.end());
  buffer.push_back('\0');
  TTTOOLINFOA info = {};
  info.cbSize = TTTOOLINFOA_V2_SIZE;
  info.hwnd = owner;
  info.uId = toolId;
  info.lpszText = buffer.data();
  return info;
}

// A window tool belongs to the window's parent and is known by the window's handle.
TTTOOLINFOA WindowToolInfo(CWnd* window, const std::string& text, std::vector<char>& buffer) {
  TTTOOLINFOA info =
      ToolInfo(window->GetParent(), reinterpret_cast<UINT_PTR>(window->m_hWnd), text, buffer);
  info.uFlags = TTF_IDISHWND;
  return info;
}
}  // namespace

// Without `rect` the tool covers the client area as it is now; a later resize needs SetToolRect.
// No TTF_SUBCLASS is set here, so mouse messages must be relayed to the tooltip.
BOOL CToolTipCtrl::AddTool(CWnd* window, const std::string& text, const RECT* rect, UINT toolId) {
  std::vector<char> buffer;
  TTTOOLINFOA info = ToolInfo(window->m_hWnd, toolId, text, buffer);
  if (rect) info.rect = *rect;
  else window->GetClientRect(&info.rect);
  return static_cast<BOOL>(SendMessage(TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&info)));
}

// Unlike in AddTool, `rect` must not be null. The empty text merely completes the record.
void CToolTipCtrl::SetToolRect(CWnd* window, UINT toolId, const RECT* rect) {
  std::vector<char> unused;
  TTTOOLINFOA info = ToolInfo(window->m_hWnd, toolId, {}, unused);
  info.rect = *rect;
  SendMessage(TTM_NEWTOOLRECTA, 0, reinterpret_cast<LPARAM>(&info));
}

void CToolTipCtrl::UpdateTipText(const std::string& text, CWnd* window, UINT toolId) {
  std::vector<char> buffer;
  TTTOOLINFOA info = ToolInfo(window->m_hWnd, toolId, text, buffer);
  SendMessage(TTM_UPDATETIPTEXTA, 0, reinterpret_cast<LPARAM>(&info));
}

BOOL CToolTipCtrl::AddWindowTool(CWnd* window, const std::string& text) {
  std::vector<char> buffer;
  TTTOOLINFOA info = WindowToolInfo(window, text, buffer);
  // Lets the tooltip watch the window's mouse messages itself, so nobody has to relay them.
  info.uFlags |= TTF_SUBCLASS;
  return static_cast<BOOL>(SendMessage(TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&info)));
}

void CToolTipCtrl::UpdateWindowToolText(CWnd* window, const std::string& text) {
  std::vector<char> buffer;
  TTTOOLINFOA info = WindowToolInfo(window, text, buffer);
  SendMessage(TTM_UPDATETIPTEXTA, 0, reinterpret_cast<LPARAM>(&info));
}
