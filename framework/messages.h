// Typed message binders: one per message the program handles, the handler's signature in its
// type. A binder names its message (`kMessage`), gives the handler's signature (`Handler`) and
// takes the message's parameters apart in `Unpack`, in one place for every handler bound to it.
// CWnd::Bind calls the handler with them and makes the message's result of what the handler
// gives (0 when it gives nothing):
//
//   Bind<wm::Size>([this](UINT type, int cx, int cy) { ... });
//
// Messages of a control or of the program itself get their binders beside their definitions,
// made the same way (the button messages in framework/controls.h, WM_LINK_CLICKED in
// controls/hyperlink.h).
#pragma once

#include <windows.h>
#include <shellapi.h>

#include <tuple>
#include <type_traits>

template <UINT Message, class Signature>
struct MessageBinder {
  static constexpr UINT kMessage = Message;
  using Handler = Signature;
  // For a message whose parameters carry nothing the handler needs.
  static std::tuple<> Unpack(WPARAM, LPARAM) { return {}; }
};

namespace binder_detail {

template <class Signature>
struct Parts;
template <class R, class... A>
struct Parts<R(A...)> {
  using Result = R;
  using Args = std::tuple<A...>;
  // A handler that gives nothing must not look as if its value were the message's result.
  template <class F>
  static constexpr bool Fits() {
    if constexpr (std::is_void_v<R>)
      return std::is_invocable_v<F&, A...> && std::is_void_v<std::invoke_result_t<F&, A...>>;
    else return std::is_invocable_r_v<R, F&, A...>;
  }
};

template <class T>
LRESULT ToResult(T value) {
  if constexpr (std::is_pointer_v<T>) return reinterpret_cast<LRESULT>(value);
  else return static_cast<LRESULT>(value);
}

}  // namespace binder_detail

namespace wm {

// Client coordinates are signed: a captured pointer may be left of or above the window.
inline POINT PointOf(LPARAM lParam) {
  return POINT{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
}

template <UINT Message>
struct MouseBinder : MessageBinder<Message, void(UINT keys, POINT at)> {
  static std::tuple<UINT, POINT> Unpack(WPARAM w, LPARAM l) {
    return {static_cast<UINT>(w), PointOf(l)};
  }
};

template <UINT Message>
struct KeyBinder : MessageBinder<Message, void(UINT key, UINT repeat, UINT flags)> {
  static std::tuple<UINT, UINT, UINT> Unpack(WPARAM w, LPARAM l) {
    return {static_cast<UINT>(w), LOWORD(l), HIWORD(l)};
  }
};

// Painting
struct Paint : MessageBinder<WM_PAINT, void()> {};
// TRUE when the handler erased the background (or wants it left as it is).
struct EraseBkgnd : MessageBinder<WM_ERASEBKGND, BOOL(HDC dc)> {
  static std::tuple<HDC> Unpack(WPARAM w, LPARAM) { return {reinterpret_cast<HDC>(w)}; }
};
// Draw the client area into `dc`; `options` are the PRF_* flags.
struct PrintClient : MessageBinder<WM_PRINTCLIENT, void(HDC dc, UINT options)> {
  static std::tuple<HDC, UINT> Unpack(WPARAM w, LPARAM l) {
    return {reinterpret_cast<HDC>(w), static_cast<UINT>(l)};
  }
};
// The picture dragged while the window is minimised.
struct QueryDragIcon : MessageBinder<WM_QUERYDRAGICON, HCURSOR()> {};

// The window
struct Size : MessageBinder<WM_SIZE, void(UINT type, int cx, int cy)> {
  static std::tuple<UINT, int, int> Unpack(WPARAM w, LPARAM l) {
    return {static_cast<UINT>(w), LOWORD(l), HIWORD(l)};
  }
};
// The least and most the window may be sized to.
struct GetMinMaxInfo : MessageBinder<WM_GETMINMAXINFO, void(MINMAXINFO* info)> {
  static std::tuple<MINMAXINFO*> Unpack(WPARAM, LPARAM l) {
    return {reinterpret_cast<MINMAXINFO*>(l)};
  }
};
// `state` is WA_ACTIVE, WA_CLICKACTIVE or WA_INACTIVE; `other` the window losing or gaining
// the activation.
struct Activate : MessageBinder<WM_ACTIVATE, void(UINT state, BOOL minimized, HWND other)> {
  static std::tuple<UINT, BOOL, HWND> Unpack(WPARAM w, LPARAM l) {
    return {LOWORD(w), HIWORD(w) != 0, reinterpret_cast<HWND>(l)};
  }
};
// `command` keeps its low four bits, which the system uses itself; `lParam` is the pointer's
// screen position when the command was chosen with the mouse.
struct SysCommand : MessageBinder<WM_SYSCOMMAND, void(UINT command, LPARAM lParam)> {
  static std::tuple<UINT, LPARAM> Unpack(WPARAM w, LPARAM l) { return {static_cast<UINT>(w), l}; }
};
// The handler owns `drop` and ends with DragFinish.
struct DropFiles : MessageBinder<WM_DROPFILES, void(HDROP drop)> {
  static std::tuple<HDROP> Unpack(WPARAM w, LPARAM) { return {reinterpret_cast<HDROP>(w)}; }
};
// The window's new DPI and the rectangle (screen coordinates) the system suggests for it there.
struct DpiChanged : MessageBinder<WM_DPICHANGED, void(int dpi, const RECT* suggested)> {
  static std::tuple<int, const RECT*> Unpack(WPARAM w, LPARAM l) {
    return {HIWORD(w), reinterpret_cast<const RECT*>(l)};
  }
};
struct Enable : MessageBinder<WM_ENABLE, void(BOOL enabled)> {
  static std::tuple<BOOL> Unpack(WPARAM w, LPARAM) { return {static_cast<BOOL>(w)}; }
};
// TRUE when the text was set.
struct SetText : MessageBinder<WM_SETTEXT, BOOL(const char* text)> {
  static std::tuple<const char*> Unpack(WPARAM, LPARAM l) {
    return {reinterpret_cast<const char*>(l)};
  }
};
struct SetFont : MessageBinder<WM_SETFONT, void(HFONT font, BOOL redraw)> {
  static std::tuple<HFONT, BOOL> Unpack(WPARAM w, LPARAM l) {
    return {reinterpret_cast<HFONT>(w), LOWORD(l)};
  }
};
// `action` is UIS_SET, UIS_CLEAR or UIS_INITIALIZE; `state` the UISF_* flags it acts on.
struct UpdateUIState : MessageBinder<WM_UPDATEUISTATE, void(UINT action, UINT state)> {
  static std::tuple<UINT, UINT> Unpack(WPARAM w, LPARAM) { return {LOWORD(w), HIWORD(w)}; }
};
struct Timer : MessageBinder<WM_TIMER, void(UINT_PTR id)> {
  static std::tuple<UINT_PTR> Unpack(WPARAM w, LPARAM) { return {w}; }
};

// The mouse
struct MouseMove : MouseBinder<WM_MOUSEMOVE> {};
struct LButtonDown : MouseBinder<WM_LBUTTONDOWN> {};
struct LButtonUp : MouseBinder<WM_LBUTTONUP> {};
struct LButtonDblClk : MouseBinder<WM_LBUTTONDBLCLK> {};
// After a TrackMouseEvent with TME_LEAVE: the pointer has left the client area.
struct MouseLeave : MessageBinder<WM_MOUSELEAVE, void()> {};
// TRUE when the handler set the cursor.
struct SetCursor : MessageBinder<WM_SETCURSOR, BOOL(HWND window, UINT hitTest, UINT mouseMessage)> {
  static std::tuple<HWND, UINT, UINT> Unpack(WPARAM w, LPARAM l) {
    return {reinterpret_cast<HWND>(w), LOWORD(l), HIWORD(l)};
  }
};
struct CaptureChanged : MessageBinder<WM_CAPTURECHANGED, void(HWND newCapture)> {
  static std::tuple<HWND> Unpack(WPARAM, LPARAM l) { return {reinterpret_cast<HWND>(l)}; }
};

// Focus and the keyboard
struct SetFocus : MessageBinder<WM_SETFOCUS, void(HWND previous)> {
  static std::tuple<HWND> Unpack(WPARAM w, LPARAM) { return {reinterpret_cast<HWND>(w)}; }
};
struct KillFocus : MessageBinder<WM_KILLFOCUS, void(HWND next)> {
  static std::tuple<HWND> Unpack(WPARAM w, LPARAM) { return {reinterpret_cast<HWND>(w)}; }
};
struct KeyDown : KeyBinder<WM_KEYDOWN> {};
struct KeyUp : KeyBinder<WM_KEYUP> {};
// The DLGC_* codes of the keys the control wants from the dialog manager; `msg` is the key
// message being asked about, or null.
struct GetDlgCode : MessageBinder<WM_GETDLGCODE, UINT(UINT key, MSG* msg)> {
  static std::tuple<UINT, MSG*> Unpack(WPARAM w, LPARAM l) {
    return {static_cast<UINT>(w), reinterpret_cast<MSG*>(l)};
  }
};

}  // namespace wm
