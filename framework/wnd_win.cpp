#include "framework/wnd.h"

#include <shellapi.h>

#include <algorithm>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/path_win.h"
#include "framework/thread.h"
#include "framework/trace.h"

namespace {

// Which object each window is bound to. It is looked up for every message a bound window gets,
// and for every notification twice (the parent, then the child it is reflected to): kept as a
// window property, each look-up would be a round trip to the Wine server, some hundreds for one
// paint of the list. Windows has no server to ask, so there the map gains little, and costs no
// more than a property would; it stays for Wine, where the tests and some users run. Any
// thread may look (posting a task checks that its window is bound).
class BoundWindows {
 public:
  CWnd* Find(HWND hWnd) {
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_objects.find(hWnd);
    return it == m_objects.end() ? nullptr : it->second;
  }
  bool Bind(HWND hWnd, CWnd* wnd) {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_objects.emplace(hWnd, wnd).second;
  }
  void Unbind(HWND hWnd) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_objects.erase(hWnd);
  }

 private:
  std::mutex m_mutex;
  std::unordered_map<HWND, CWnd*> m_objects;
};

// Never destroyed: windows of static objects let go of their objects as the program ends.
BoundWindows& Bound() {
  static BoundWindows* const bound = new BoundWindows;
  return *bound;
}

bool IsCtlColorMessage(UINT msg) { return msg >= WM_CTLCOLORMSGBOX && msg <= WM_CTLCOLORSTATIC; }

}  // namespace

CWnd::~CWnd() {
  if (!m_hWnd) return;
  if (m_bOwnsWindow) {
    // The derived object is gone already: its handlers must not see the last messages.
    m_map.clear();
    ::DestroyWindow(m_hWnd);  // its WM_NCDESTROY unbinds this object
    if (m_hWnd) Unbind();
  } else {
    UnsubclassWindow();
  }
}

CWnd* CWnd::FromHandlePermanent(HWND hWnd) { return hWnd ? Bound().Find(hWnd) : nullptr; }

BOOL CWnd::SubclassWindow(HWND hWnd) {
  if (m_hWnd || !hWnd || !::IsWindow(hWnd) || FromHandlePermanent(hWnd)) return FALSE;
  m_hWnd = hWnd;
  PreSubclassWindow();
  if (!Bound().Bind(hWnd, this)) {
    m_hWnd = nullptr;
    return FALSE;
  }
  m_pfnSuper = reinterpret_cast<WNDPROC>(
      ::SetWindowLongPtrA(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CWnd::StaticWndProc)));
  return TRUE;
}

BOOL CWnd::SubclassDlgItem(UINT id, CWnd* parent) {
  return parent && SubclassWindow(::GetDlgItem(parent->m_hWnd, static_cast<int>(id)));
}

HWND CWnd::UnsubclassWindow() {
  HWND hWnd = m_hWnd;
  if (!hWnd) return nullptr;
  if (m_pfnSuper &&
      ::GetWindowLongPtrA(hWnd, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(&CWnd::StaticWndProc))
    ::SetWindowLongPtrA(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuper));
  Unbind();
  return hWnd;
}

void CWnd::Unbind() {
  if (m_hWnd && FromHandlePermanent(m_hWnd) == this) {
    Bound().Unbind(m_hWnd);
    // Tasks posted to the window were meant for this object: they go with it.
    thread_detail::DropWindowTasks(m_hWnd);
  }
  m_hWnd = nullptr;
  m_pfnSuper = nullptr;
  m_bOwnsWindow = false;
}

BOOL CWnd::CreateEx(DWORD exStyle, const char* className, const char* windowName, DWORD style,
                    int x, int y, int cx, int cy, HWND parent, HMENU idOrMenu) {
  if (m_hWnd) return FALSE;
  HWND hWnd = ::CreateWindowExA(exStyle, className, windowName, style, x, y, cx, cy, parent,
                                idOrMenu, ::GetModuleHandleA(nullptr), nullptr);
  if (!hWnd) return FALSE;
  if (!SubclassWindow(hWnd)) {
    ::DestroyWindow(hWnd);
    return FALSE;
  }
  m_bOwnsWindow = true;
  return TRUE;
}

BOOL CWnd::DestroyWindow() { return m_hWnd ? ::DestroyWindow(m_hWnd) : FALSE; }

BOOL CWnd::PreTranslateMessage(MSG*) { return FALSE; }

std::string CWnd::GetWindowText() const {
  const int length = ::GetWindowTextLengthA(m_hWnd);
  if (length <= 0) return {};
  std::string text(static_cast<size_t>(length) + 1, '\0');
  const int copied = ::GetWindowTextA(m_hWnd, text.data(), length + 1);
  text.resize(static_cast<size_t>(std::max(copied, 0)));
  return text;
}

std::string CWnd::GetWindowTextUtf8() const {
  const int length = ::GetWindowTextLengthW(m_hWnd);
  if (length <= 0) return {};
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  const int copied = ::GetWindowTextW(m_hWnd, text.data(), length + 1);
  text.resize(static_cast<size_t>(std::max(copied, 0)));
  return WideToUtf8(text);
}

void CWnd::SetWindowTextUtf8(const std::string& text) {
  ::SetWindowTextW(m_hWnd, Utf8ToWide(text).c_str());
}

void CWnd::DragAcceptFiles(BOOL accept) { ::DragAcceptFiles(m_hWnd, accept); }

BOOL CWnd::ModifyStyle(DWORD remove, DWORD add) {
  const DWORD style = GetStyle();
  const DWORD changed = (style & ~remove) | add;
  if (changed == style) return FALSE;
  ::SetWindowLongPtrA(m_hWnd, GWL_STYLE, static_cast<LONG_PTR>(changed));
  return TRUE;
}

LRESULT CALLBACK CWnd::StaticWndProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  CWnd* wnd = FromHandlePermanent(hWnd);
  if (!wnd) return ::DefWindowProcA(hWnd, msg, wParam, lParam);
  const Message saved = wnd->m_current;
  wnd->m_current = {msg, wParam, lParam};
  LRESULT result = 0;
  // An exception must not unwind through the system's frames between here and whoever sent
  // the message: that ends the process, or leaves the system half way through its own work.
  // The message gets the window's own processing instead, as an unbound message would.
  try {
    result = wnd->WindowProc(msg, wParam, lParam);
  } catch (...) {
    TraceCaughtException("a window procedure");
    try {
      result = wnd->DefWindowProc(msg, wParam, lParam);
    } catch (...) {
      TraceCaughtException("a window's default procedure");
      result = 0;
    }
  }
  wnd->m_current = saved;
  if (msg == WM_NCDESTROY && wnd->m_hWnd == hWnd) {
    wnd->UnsubclassWindow();
    wnd->PostNcDestroy();
  }
  return result;
}

LRESULT CWnd::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  if (OnWndMsg(msg, wParam, lParam, &result)) return result;
  return DefWindowProc(msg, wParam, lParam);
}

LRESULT CWnd::DefWindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (m_pfnSuper) return ::CallWindowProcA(m_pfnSuper, m_hWnd, msg, wParam, lParam);
  return ::DefWindowProcA(m_hWnd, msg, wParam, lParam);
}

LRESULT CWnd::Default() { return DefWindowProc(m_current.msg, m_current.wParam, m_current.lParam); }

bool CWnd::Dispatch(const Key& key, const Message& message, LRESULT* result) {
  for (auto it = m_map.rbegin(); it != m_map.rend(); ++it) {
    const Key& bound = it->key;
    if (bound.kind != key.kind || bound.code != key.code ||
        (bound.id != kAnyId && bound.id != key.id))
      continue;
    *result = 0;
    if (it->handler(message, result)) return true;
  }
  return false;
}

BOOL CWnd::OnWndMsg(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  if (thread_detail::HandleWindowMessage(*this, msg, lParam, result)) return TRUE;
  if (msg == WM_COMMAND) return OnCommandMsg(wParam, lParam, result);
  if (msg == WM_NOTIFY) return OnNotifyMsg(wParam, lParam, result);
  const Message message{msg, wParam, lParam};
  if (IsCtlColorMessage(msg)) {
    if (!Dispatch({Kind::CtlColor, 0, 0}, message, result))
      *result = reinterpret_cast<LRESULT>(OnCtlColor(
          reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam), msg - WM_CTLCOLORMSGBOX));
    return TRUE;
  }
  return Dispatch({Kind::Message, msg, 0}, message, result);
}

BOOL CWnd::OnCommandMsg(WPARAM wParam, LPARAM lParam, LRESULT* result) {
  if (CWnd* child = FromHandlePermanent(reinterpret_cast<HWND>(lParam)))
    if (child != this && child->OnChildNotify(WM_COMMAND, wParam, lParam, result)) return TRUE;
  return Dispatch({Kind::Command, HIWORD(wParam), LOWORD(wParam)}, {WM_COMMAND, wParam, lParam},
                  result);
}

BOOL CWnd::OnNotifyMsg(WPARAM wParam, LPARAM lParam, LRESULT* result) {
  auto* header = reinterpret_cast<NMHDR*>(lParam);
  if (!header) return FALSE;
  if (CWnd* child = FromHandlePermanent(header->hwndFrom))
    if (child != this && child->OnChildNotify(WM_NOTIFY, wParam, lParam, result)) return TRUE;
  return Dispatch({Kind::Notify, header->code, header->idFrom}, {WM_NOTIFY, wParam, lParam},
                  result);
}

BOOL CWnd::OnChildNotify(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  const Message message{msg, wParam, lParam};
  if (msg == WM_NOTIFY)
    return Dispatch({Kind::ReflectedNotify, reinterpret_cast<NMHDR*>(lParam)->code, 0}, message,
                    result);
  if (msg == WM_COMMAND)
    return Dispatch({Kind::ReflectedCommand, HIWORD(wParam), 0}, message, result);
  if (IsCtlColorMessage(msg)) return Dispatch({Kind::ReflectedCtlColor, 0, 0}, message, result);
  return FALSE;
}

HBRUSH CWnd::OnCtlColor(HDC dc, HWND control, UINT ctlColor) {
  LRESULT result = 0;
  CWnd* child = FromHandlePermanent(control);
  if (child && child != this &&
      child->OnChildNotify(WM_CTLCOLORMSGBOX + ctlColor, reinterpret_cast<WPARAM>(dc),
                           reinterpret_cast<LPARAM>(control), &result))
    return reinterpret_cast<HBRUSH>(result);
  return reinterpret_cast<HBRUSH>(DefWindowProc(WM_CTLCOLORMSGBOX + ctlColor,
                                                reinterpret_cast<WPARAM>(dc),
                                                reinterpret_cast<LPARAM>(control)));
}

void CWnd::AddEntry(Key key, Handler handler) { m_map.push_back(Entry{key, std::move(handler)}); }

BOOL WalkPreTranslateTree(HWND top, MSG* msg) {
  for (HWND hWnd = msg->hwnd; hWnd; hWnd = ::GetParent(hWnd)) {
    if (CWnd* wnd = CWnd::FromHandlePermanent(hWnd))
      if (wnd->PreTranslateMessage(msg)) return TRUE;
    if (hWnd == top) break;
  }
  return FALSE;
}
