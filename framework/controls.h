// Thin wrappers over the standard controls: each is a CWnd with the calls the program makes.
// A dialog attaches them to its template's controls with DDX_Control.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <string>

#include "framework/wnd.h"

class CEdit : public CWnd {
 public:
  // The grey text an empty box shows until the user types (version 6 of the common controls).
  void SetCueBanner(const wchar_t* text) {
    SendMessage(EM_SETCUEBANNER, FALSE, reinterpret_cast<LPARAM>(text));
  }
  void SetSel(int start, int end) { SendMessage(EM_SETSEL, static_cast<WPARAM>(start), end); }
};

// A drop-down list of fixed choices.
class CComboBox : public CWnd {
 public:
  int AddString(const char* text) {
    return static_cast<int>(SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text)));
  }
  int GetCurSel() const { return static_cast<int>(SendMessage(CB_GETCURSEL)); }
  void SetCurSel(int index) { SendMessage(CB_SETCURSEL, static_cast<WPARAM>(index)); }
  int GetCount() const { return static_cast<int>(SendMessage(CB_GETCOUNT)); }
};

// A date picker with its check box: the day chosen, or none while the box is clear.
class CDateTimeCtrl : public CWnd {
 public:
  // True, with the day, when the box is ticked.
  bool GetDay(SYSTEMTIME& day) const {
    return SendMessage(DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&day)) == GDT_VALID;
  }
  // Ticks the box with `day`, or clears it (null).
  void SetDay(const SYSTEMTIME* day) {
    SendMessage(DTM_SETSYSTEMTIME, day ? GDT_VALID : GDT_NONE, reinterpret_cast<LPARAM>(day));
  }
};

class CStatic : public CWnd {
 public:
  HBITMAP SetBitmap(HBITMAP bitmap) {
    return reinterpret_cast<HBITMAP>(
        SendMessage(STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap)));
  }
};

// The push button's own messages.
namespace bm {
struct Click : MessageBinder<BM_CLICK, void()> {};
// BST_CHECKED, BST_UNCHECKED or BST_INDETERMINATE.
struct GetCheck : MessageBinder<BM_GETCHECK, int()> {};
struct SetCheck : MessageBinder<BM_SETCHECK, void(int check)> {
  static std::tuple<int> Unpack(WPARAM w, LPARAM) { return {static_cast<int>(w)}; }
};
// Drawn pushed in, or out again.
struct SetState : MessageBinder<BM_SETSTATE, void(BOOL pushed)> {
  static std::tuple<BOOL> Unpack(WPARAM w, LPARAM) { return {static_cast<BOOL>(w)}; }
};
// The dialog manager moves the default from button to button with this.
struct SetStyle : MessageBinder<BM_SETSTYLE, void(UINT style, BOOL redraw)> {
  static std::tuple<UINT, BOOL> Unpack(WPARAM w, LPARAM l) {
    return {static_cast<UINT>(w), LOWORD(l)};
  }
};
}  // namespace bm

class CButton : public CWnd {
 public:
  UINT GetState() const { return static_cast<UINT>(SendMessage(BM_GETSTATE)); }
  int GetCheck() const { return static_cast<int>(SendMessage(BM_GETCHECK)); }
  void SetCheck(int check) { SendMessage(BM_SETCHECK, static_cast<WPARAM>(check)); }
  UINT GetButtonStyle() const { return GetStyle() & 0xFFFF; }
  void SetButtonStyle(UINT style, BOOL redraw = TRUE) { SendMessage(BM_SETSTYLE, style, redraw); }
};

namespace hdm {
// The list asks its header where it goes: the header's place in layout->pwpos, the rest of
// layout->prc for the rows. TRUE when answered.
struct Layout : MessageBinder<HDM_LAYOUT, BOOL(HDLAYOUT* layout)> {
  static std::tuple<HDLAYOUT*> Unpack(WPARAM, LPARAM l) { return {reinterpret_cast<HDLAYOUT*>(l)}; }
};
}  // namespace hdm

class CHeaderCtrl : public CWnd {
 public:
  int GetItemCount() const { return static_cast<int>(SendMessage(HDM_GETITEMCOUNT)); }
  BOOL GetItem(int index, HDITEMA* item) const {
    return static_cast<BOOL>(
        SendMessage(HDM_GETITEMA, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(item)));
  }
  BOOL SetItem(int index, HDITEMA* item) {
    return static_cast<BOOL>(
        SendMessage(HDM_SETITEMA, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(item)));
  }
  BOOL GetItemRect(int index, RECT* rect) const {
    return static_cast<BOOL>(
        SendMessage(HDM_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(rect)));
  }
};

namespace lvm {
// `width` in pixels, or LVSCW_AUTOSIZE / LVSCW_AUTOSIZE_USEHEADER. TRUE when set.
struct SetColumnWidth : MessageBinder<LVM_SETCOLUMNWIDTH, BOOL(int column, int width)> {
  static std::tuple<int, int> Unpack(WPARAM w, LPARAM l) {
    return {static_cast<int>(w), static_cast<short>(LOWORD(l))};
  }
};
}  // namespace lvm

class CListCtrl : public CWnd {
 public:
  HWND GetHeaderCtrl() const { return reinterpret_cast<HWND>(SendMessage(LVM_GETHEADER)); }
  HWND GetToolTips() const { return reinterpret_cast<HWND>(SendMessage(LVM_GETTOOLTIPS)); }
  DWORD SetExtendedStyle(DWORD style) {
    return static_cast<DWORD>(SendMessage(LVM_SETEXTENDEDLISTVIEWSTYLE, 0, style));
  }
  DWORD GetExtendedStyle() const {
    return static_cast<DWORD>(SendMessage(LVM_GETEXTENDEDLISTVIEWSTYLE));
  }
  int InsertColumn(int column, const std::string& heading, int format = LVCFMT_LEFT,
                   int width = -1);
  BOOL SetColumnWidth(int column, int width) {
    return static_cast<BOOL>(
        SendMessage(LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(column), MAKELPARAM(width, 0)));
  }
  BOOL DeleteColumn(int column) {
    return static_cast<BOOL>(SendMessage(LVM_DELETECOLUMN, static_cast<WPARAM>(column)));
  }
  int GetColumnWidth(int column) const {
    return static_cast<int>(SendMessage(LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(column)));
  }
  HIMAGELIST SetImageList(HIMAGELIST list, int kind) {
    return reinterpret_cast<HIMAGELIST>(
        SendMessage(LVM_SETIMAGELIST, static_cast<WPARAM>(kind), reinterpret_cast<LPARAM>(list)));
  }
  HIMAGELIST GetImageList(int kind) const {
    return reinterpret_cast<HIMAGELIST>(SendMessage(LVM_GETIMAGELIST, static_cast<WPARAM>(kind)));
  }
  // The row count of a list whose rows live elsewhere (an owner-data list).
  BOOL SetItemCountEx(int count, DWORD flags = LVSICF_NOINVALIDATEALL) {
    return static_cast<BOOL>(SendMessage(LVM_SETITEMCOUNT, static_cast<WPARAM>(count), flags));
  }
  int GetNextItem(int start, int flags) const {
    return static_cast<int>(
        SendMessage(LVM_GETNEXTITEM, static_cast<WPARAM>(start), MAKELPARAM(flags, 0)));
  }
  UINT GetSelectedCount() const { return static_cast<UINT>(SendMessage(LVM_GETSELECTEDCOUNT)); }
  UINT GetItemState(int row, UINT mask) const {
    return static_cast<UINT>(SendMessage(LVM_GETITEMSTATE, static_cast<WPARAM>(row), mask));
  }
  BOOL SetItemState(int row, UINT state, UINT mask);
  BOOL GetItemRect(int row, RECT* rect, int code) const;
  BOOL RedrawItems(int first, int last) {
    return static_cast<BOOL>(SendMessage(LVM_REDRAWITEMS, static_cast<WPARAM>(first), last));
  }
  BOOL EnsureVisible(int row, BOOL partialOk) {
    return static_cast<BOOL>(SendMessage(LVM_ENSUREVISIBLE, static_cast<WPARAM>(row), partialOk));
  }
  int GetTopIndex() const { return static_cast<int>(SendMessage(LVM_GETTOPINDEX)); }
  int GetCountPerPage() const { return static_cast<int>(SendMessage(LVM_GETCOUNTPERPAGE)); }
};

// A tooltip window owned by the object that creates it.
class CToolTipCtrl : public CWnd {
 public:
  BOOL Create(CWnd* parent, DWORD style = 0);
  // A tool over `rect` of `window` (its whole client area when null).
  BOOL AddTool(CWnd* window, const std::string& text, const RECT* rect, UINT toolId);
  void UpdateTipText(const std::string& text, CWnd* window, UINT toolId);
  // The whole of `window` as a tool, known by its handle. The tooltip watches the window's
  // mouse messages itself, so the tip works whatever message loop runs (no RelayEvent).
  BOOL AddWindowTool(CWnd* window, const std::string& text);
  void UpdateWindowToolText(CWnd* window, const std::string& text);
  void SetToolRect(CWnd* window, UINT toolId, const RECT* rect);
  void RelayEvent(MSG* msg) { SendMessage(TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(msg)); }
  void Activate(BOOL activate) { SendMessage(TTM_ACTIVATE, activate); }
  void SetMaxTipWidth(int width) { SendMessage(TTM_SETMAXTIPWIDTH, 0, width); }
  void SetTipBkColor(COLORREF color) { SendMessage(TTM_SETTIPBKCOLOR, color); }
  void SetTipTextColor(COLORREF color) { SendMessage(TTM_SETTIPTEXTCOLOR, color); }
};
