// The window layer's base: one C++ object per window, bound to its handle by subclassing, with
// a small message map of its own that the constructor fills in. Each entry is a handler of the
// signature its binder gives (framework/messages.h); the binder unpacks the parameters and
// makes the message's result of what the handler gives.
//
//   Bind<wm::DropFiles>([this](HDROP drop) { OnDropFiles(drop); });
//   Bind<wm::EraseBkgnd>([this](HDC dc) { return OnEraseBkgnd(dc); });
//   BindCommand(IDC_SHOW_HISTORY, [this] { OnShowHistory(); });            // BN_CLICKED / menu
//   BindNotify(IDC_HISTORY_LIST, NM_RCLICK, [this](NMHDR* n, LRESULT* r) { ... });
//   BindReflectedNotify<NMLVCUSTOMDRAW>(NM_CUSTOMDRAW, ...);  // a control's own notification
//
// A notification reaches its handler as its own structure (NMHDR unless the binding names
// another). A window's own notifications (WM_COMMAND, WM_NOTIFY, WM_CTLCOLOR*) are first
// offered back to the child that sent them when that child is bound to an object
// ("reflection"); a reflected handler consumes the notification unless it is an ...Ex handler
// that returns FALSE. Later bindings win over earlier ones, so a derived class overrides what
// its base bound. A handler that throws does not unwind through the system: its message gets
// the window's own processing instead, as if nothing had bound it.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <functional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "framework/messages.h"

class CWnd {
 public:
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
  // The same in UTF-8, through the wide calls: for texts such as paths, which may hold
  // characters that the ANSI code page has not.
  std::string GetWindowTextUtf8() const;
  void SetWindowTextUtf8(const std::string& text);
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
  void InvalidateRect(const RECT* rect, BOOL erase = TRUE) {
    ::InvalidateRect(m_hWnd, rect, erase);
  }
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

  // The message map. Notification handlers find *result at 0 and set it when the
  // notification has a result; an ...Ex handler gives TRUE when it has dealt with the
  // notification, FALSE to let it go on.

  // A handler of the signature Binder::Handler, for Binder's message.
  template <class Binder, class F>
  void Bind(F handler);
  // void Handler(): WM_COMMAND from control or menu `id` with notification `code` (0:
  // BN_CLICKED or a menu).
  template <class F>
  void BindCommand(UINT id, F handler, UINT code = 0);
  // void Handler(Nm*, LRESULT* result), for `id` or kAnyId.
  template <class Nm = NMHDR, class F>
  void BindNotify(UINT id, UINT code, F handler);
  // BOOL Handler(Nm*, LRESULT* result)
  template <class Nm = NMHDR, class F>
  void BindNotifyEx(UINT id, UINT code, F handler);
  // HBRUSH Handler(HDC dc, HWND control, UINT kind): every WM_CTLCOLOR* message, with its
  // CTLCOLOR_* kind.
  template <class F>
  void BindCtlColor(F handler);
  template <class Nm = NMHDR, class F>
  void BindReflectedNotify(UINT code, F handler);
  template <class Nm = NMHDR, class F>
  void BindReflectedNotifyEx(UINT code, F handler);
  template <class F>
  void BindReflectedCommand(UINT code, F handler);
  // HBRUSH Handler(HDC dc, UINT kind): the control's brush, or null to leave the colours to
  // its parent.
  template <class F>
  void BindReflectedCtlColor(F handler);

 private:
  struct Message {
    UINT msg = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
  };
  enum class Kind {
    Message,
    Command,
    Notify,
    CtlColor,
    ReflectedCommand,
    ReflectedNotify,
    ReflectedCtlColor
  };
  struct Key {
    Kind kind;
    UINT code;    // message, or notification code
    UINT_PTR id;  // control id of commands and notifications (as NMHDR gives it), or kAnyId
  };
  // Gives true when it has dealt with the message, its result in *result.
  using Handler = std::function<bool(const Message&, LRESULT* result)>;
  struct Entry {
    Key key;
    Handler handler;
  };

  template <class F>
  static Handler CommandHandler(F handler);
  template <class Nm, bool kEx, class F>
  static Handler NotifyHandler(F handler);

  static LRESULT CALLBACK StaticWndProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);
  BOOL OnWndMsg(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result);
  BOOL OnCommandMsg(WPARAM wParam, LPARAM lParam, LRESULT* result);
  BOOL OnNotifyMsg(WPARAM wParam, LPARAM lParam, LRESULT* result);
  // Offers the message to the entries under `key`, the latest first, until one deals with it.
  bool Dispatch(const Key& key, const Message& message, LRESULT* result);
  void Unbind();
  void AddEntry(Key key, Handler handler);

  std::vector<Entry> m_map;
  WNDPROC m_pfnSuper = nullptr;
  bool m_bOwnsWindow = false;
  Message m_current;
};

template <class Binder, class F>
void CWnd::Bind(F handler) {
  using Parts = binder_detail::Parts<typename Binder::Handler>;
  static_assert(Parts::template Fits<F>(), "the handler does not have the binder's signature");
  static_assert(std::is_same_v<decltype(Binder::Unpack(0, 0)), typename Parts::Args>,
                "the binder unpacks other parameters than its handler takes");
  AddEntry({Kind::Message, Binder::kMessage, 0},
           [h = std::move(handler)](const Message& m, LRESULT* result) mutable {
             if constexpr (std::is_void_v<typename Parts::Result>) {
               std::apply(h, Binder::Unpack(m.wParam, m.lParam));
             } else {
               *result = binder_detail::ToResult(static_cast<typename Parts::Result>(
                   std::apply(h, Binder::Unpack(m.wParam, m.lParam))));
             }
             return true;
           });
}

template <class F>
CWnd::Handler CWnd::CommandHandler(F handler) {
  static_assert(binder_detail::Parts<void()>::Fits<F>(), "void Handler()");
  return [h = std::move(handler)](const Message&, LRESULT*) mutable {
    h();
    return true;
  };
}

template <class F>
void CWnd::BindCommand(UINT id, F handler, UINT code) {
  AddEntry({Kind::Command, code, id}, CommandHandler(std::move(handler)));
}

template <class F>
void CWnd::BindReflectedCommand(UINT code, F handler) {
  AddEntry({Kind::ReflectedCommand, code, 0}, CommandHandler(std::move(handler)));
}

template <class Nm, bool kEx, class F>
CWnd::Handler CWnd::NotifyHandler(F handler) {
  static_assert(
      binder_detail::Parts<std::conditional_t<kEx, BOOL, void>(Nm*, LRESULT*)>::template Fits<F>(),
      "void Handler(Nm*, LRESULT*), or BOOL for an ...Ex handler");
  return [h = std::move(handler)](const Message& m, LRESULT* result) mutable {
    auto* notification = reinterpret_cast<Nm*>(m.lParam);
    if constexpr (kEx) {
      return h(notification, result) != FALSE;
    } else {
      h(notification, result);
      return true;
    }
  };
}

template <class Nm, class F>
void CWnd::BindNotify(UINT id, UINT code, F handler) {
  AddEntry({Kind::Notify, code, id}, NotifyHandler<Nm, false>(std::move(handler)));
}

template <class Nm, class F>
void CWnd::BindNotifyEx(UINT id, UINT code, F handler) {
  AddEntry({Kind::Notify, code, id}, NotifyHandler<Nm, true>(std::move(handler)));
}

template <class Nm, class F>
void CWnd::BindReflectedNotify(UINT code, F handler) {
  AddEntry({Kind::ReflectedNotify, code, 0}, NotifyHandler<Nm, false>(std::move(handler)));
}

template <class Nm, class F>
void CWnd::BindReflectedNotifyEx(UINT code, F handler) {
  AddEntry({Kind::ReflectedNotify, code, 0}, NotifyHandler<Nm, true>(std::move(handler)));
}

template <class F>
void CWnd::BindCtlColor(F handler) {
  static_assert(binder_detail::Parts<HBRUSH(HDC, HWND, UINT)>::Fits<F>(),
                "HBRUSH Handler(HDC dc, HWND control, UINT kind)");
  AddEntry({Kind::CtlColor, 0, 0}, [h = std::move(handler)](const Message& m,
                                                            LRESULT* result) mutable {
    *result =
        reinterpret_cast<LRESULT>(h(reinterpret_cast<HDC>(m.wParam),
                                    reinterpret_cast<HWND>(m.lParam), m.msg - WM_CTLCOLORMSGBOX));
    return true;
  });
}

template <class F>
void CWnd::BindReflectedCtlColor(F handler) {
  static_assert(binder_detail::Parts<HBRUSH(HDC, UINT)>::Fits<F>(),
                "HBRUSH Handler(HDC dc, UINT kind)");
  AddEntry({Kind::ReflectedCtlColor, 0, 0},
           [h = std::move(handler)](const Message& m, LRESULT* result) mutable {
             HBRUSH brush = h(reinterpret_cast<HDC>(m.wParam), m.msg - WM_CTLCOLORMSGBOX);
             *result = reinterpret_cast<LRESULT>(brush);
             return brush != nullptr;
           });
}

// Walks from the message's window up to `top`, offering the message to each bound object.
BOOL WalkPreTranslateTree(HWND top, MSG* msg);
