// The window layer's base: one C++ object per window, bound to its handle by subclassing, with
// a small message map of its own that the constructor fills in.
//
//   BindMessage(WM_DROPFILES, [this](WPARAM w, LPARAM) { OnDropFiles(HDROP(w)); return 0; });
//   BindCommand(IDC_SHOW_HISTORY, [this] { OnShowHistory(); });            // BN_CLICKED / menu
//   BindNotify(IDC_HISTORY_LIST, NM_RCLICK, [this](NMHDR* n, LRESULT* r) { ... });
//   BindReflectedNotify(NM_CUSTOMDRAW, ...);   // a control handling its own notification
//
// A window's own notifications (WM_COMMAND, WM_NOTIFY, WM_CTLCOLOR*) are first offered back to
// the child that sent them when that child is bound to an object ("reflection"); a reflected
// handler consumes the notification unless it is an ...Ex handler that returns FALSE.
// Later bindings win over earlier ones, so a derived class overrides what its base bound.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <functional>
#include <string>
#include <vector>

class CWnd {
 public:
  using MsgHandler = std::function<LRESULT(WPARAM, LPARAM)>;
  using NotifyHandler = std::function<void(NMHDR*, LRESULT*)>;
  // Gives TRUE when it has dealt with the notification, FALSE to let it go on.
  using NotifyHandlerEx = std::function<BOOL(NMHDR*, LRESULT*)>;
  using CtlColorHandler = std::function<HBRUSH(HDC, HWND, UINT)>;

  // A notification binding for any control id.
  static constexpr UINT kAnyId = 0xFFFFFFFF;

  CWnd() = default;
  virtual ~CWnd();
  CWnd(const CWnd&) = delete;
  CWnd& operator=(const CWnd&) = delete;

  HWND m_hWnd = nullptr;
  HWND GetSafeHwnd() const { return m_hWnd; }
  operator HWND() const { return m_hWnd; }

  // The object bound to a window, or null for a window that has none.
  static CWnd* FromHandlePermanent(HWND hWnd);

  // Takes over an existing window: its messages reach this object first.
  BOOL SubclassWindow(HWND hWnd);
  BOOL SubclassDlgItem(UINT id, CWnd* parent);
  HWND UnsubclassWindow();
  // Creates a window that this object owns and destroys with itself.
  BOOL CreateEx(DWORD exStyle, const char* className, const char* windowName, DWORD style, int x,
                int y, int cx, int cy, HWND parent, HMENU idOrMenu);
  BOOL DestroyWindow();

  virtual BOOL PreTranslateMessage(MSG* msg);

  // Thin wrappers over the window calls the program makes.
  LRESULT SendMessage(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0) const {
    return ::SendMessageA(m_hWnd, msg, wParam, lParam);
  }
  BOOL PostMessage(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0) const {
    return ::PostMessageA(m_hWnd, msg, wParam, lParam);
  }
  std::string GetWindowText() const;
  void SetWindowText(const std::string& text) { ::SetWindowTextA(m_hWnd, text.c_str()); }
  BOOL EnableWindow(BOOL enable = TRUE) { return ::EnableWindow(m_hWnd, enable); }
  BOOL IsWindowEnabled() const { return ::IsWindowEnabled(m_hWnd); }
  BOOL ShowWindow(int cmd) { return ::ShowWindow(m_hWnd, cmd); }
  BOOL IsWindowVisible() const { return ::IsWindowVisible(m_hWnd); }
  BOOL IsIconic() const { return ::IsIconic(m_hWnd); }
  int GetDlgCtrlID() const { return ::GetDlgCtrlID(m_hWnd); }
  HWND GetDlgItem(int id) const { return ::GetDlgItem(m_hWnd, id); }
  HWND GetParent() const { return ::GetParent(m_hWnd); }
  void GetClientRect(RECT* rect) const { ::GetClientRect(m_hWnd, rect); }
  void GetWindowRect(RECT* rect) const { ::GetWindowRect(m_hWnd, rect); }
  BOOL SetWindowPos(HWND after, int x, int y, int cx, int cy, UINT flags) {
    return ::SetWindowPos(m_hWnd, after, x, y, cx, cy, flags);
  }
  BOOL MoveWindow(int x, int y, int cx, int cy, BOOL repaint = TRUE) {
    return ::MoveWindow(m_hWnd, x, y, cx, cy, repaint);
  }
  void Invalidate(BOOL erase = TRUE) { ::InvalidateRect(m_hWnd, nullptr, erase); }
  void InvalidateRect(const RECT* rect, BOOL erase = TRUE) { ::InvalidateRect(m_hWnd, rect, erase); }
  BOOL UpdateWindow() { return ::UpdateWindow(m_hWnd); }
  BOOL RedrawWindow(const RECT* rect, HRGN rgn, UINT flags) {
    return ::RedrawWindow(m_hWnd, rect, rgn, flags);
  }
  HWND SetFocus() { return ::SetFocus(m_hWnd); }
  HWND SetCapture() { return ::SetCapture(m_hWnd); }
  void SetFont(HFONT font, BOOL redraw = TRUE) {
    SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(font), redraw);
  }
  HFONT GetFont() const { return reinterpret_cast<HFONT>(SendMessage(WM_GETFONT)); }
  HMENU GetSystemMenu(BOOL revert) const { return ::GetSystemMenu(m_hWnd, revert); }
  HICON SetIcon(HICON icon, BOOL big) {
    return reinterpret_cast<HICON>(
        SendMessage(WM_SETICON, big ? ICON_BIG : ICON_SMALL, reinterpret_cast<LPARAM>(icon)));
  }
  void DragAcceptFiles(BOOL accept = TRUE);
  DWORD GetStyle() const { return static_cast<DWORD>(::GetWindowLongPtrA(m_hWnd, GWL_STYLE)); }
  BOOL ModifyStyle(DWORD remove, DWORD add);

 protected:
  // Called before the window is taken over, while its own procedure still runs.
  virtual void PreSubclassWindow() {}
  virtual LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam);
  // Called after the window's last message; the object no longer has a window.
  virtual void PostNcDestroy() {}
  // A reflected notification from this window to its parent; TRUE when handled here.
  virtual BOOL OnChildNotify(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result);

  // The window's own processing of the message being handled now.
  LRESULT Default();
  LRESULT DefWindowProc(UINT msg, WPARAM wParam, LPARAM lParam);

  // The default colour handling: the child's reflected colours, else the window's own.
  HBRUSH OnCtlColor(HDC dc, HWND control, UINT ctlColor);

  // The message map.
  void BindMessage(UINT msg, MsgHandler handler);
  // WM_COMMAND from control or menu `id` with notification `code` (0: BN_CLICKED or a menu).
  void BindCommand(UINT id, std::function<void()> handler, UINT code = 0);
  void BindNotify(UINT id, UINT code, NotifyHandler handler);
  void BindNotifyEx(UINT id, UINT code, NotifyHandlerEx handler);
  // Every WM_CTLCOLOR* message, with its CTLCOLOR_* kind.
  void BindCtlColor(CtlColorHandler handler);
  void BindReflectedNotify(UINT code, NotifyHandler handler);
  void BindReflectedNotifyEx(UINT code, NotifyHandlerEx handler);
  void BindReflectedCommand(UINT code, std::function<void()> handler);
  // Gives the control's brush, or null to leave the colours to its parent.
  void BindReflectedCtlColor(std::function<HBRUSH(HDC, UINT)> handler);

 private:
  enum class Kind { Message, Command, Notify, NotifyEx, CtlColor, ReflectNotify, ReflectNotifyEx,
                    ReflectCommand, ReflectCtlColor };
  struct Entry {
    Kind kind = Kind::Message;
    UINT msg = 0;  // message, or notification code
    UINT id = 0;   // control id for commands and notifications
    MsgHandler onMessage;
    std::function<void()> onCommand;
    NotifyHandler onNotify;
    NotifyHandlerEx onNotifyEx;
    CtlColorHandler onCtlColor;
    std::function<HBRUSH(HDC, UINT)> onReflectedCtlColor;
  };
  struct CurrentMsg {
    UINT msg = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
  };

  static LRESULT CALLBACK StaticWndProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);
  BOOL OnWndMsg(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result);
  BOOL OnCommandMsg(WPARAM wParam, LPARAM lParam, LRESULT* result);
  BOOL OnNotifyMsg(WPARAM wParam, LPARAM lParam, LRESULT* result);
  void Unbind();
  Entry& AddEntry(Kind kind, UINT msg, UINT id);

  std::vector<Entry> m_map;
  WNDPROC m_pfnSuper = nullptr;
  bool m_bOwnsWindow = false;
  CurrentMsg m_current;

  friend bool HandleWindowRequest(CWnd& wnd, LPARAM lParam);
};

// Walks from the message's window up to `top`, offering the message to each bound object.
BOOL WalkPreTranslateTree(HWND top, MSG* msg);
