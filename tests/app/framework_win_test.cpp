// The window layer under Wine: message maps and reflection, requests from workers, owners.
#include <windows.h>
#include <commctrl.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>

#include "framework/dialog.h"
#include "framework/file_dialog.h"
#include "framework/gdi.h"
#include "framework/thread.h"
#include "framework/wnd.h"
#include "tests/app/app_test_support.h"

namespace {

// Drives the window layer with real windows on the test's own thread, while handlers append to
// string logs so that the order and choice of handlers can be compared as text. Most window tests
// build a parent and child pair from one shared window class, send messages synchronously and then
// read the logs and results. The worker tests pump messages until an atomic variable changes,
// because a request to a window is carried out on this thread. The last tests cover GDI and menu
// owners and the file dialog's string handling, with a handler answering in place of the system
// dialog.
const char* PlainClass() {
  static const char* name = [] {
    WNDCLASSA wc = {};
    wc.lpfnWndProc = ::DefWindowProcA;
    wc.hInstance = ::GetModuleHandleA(nullptr);
    wc.lpszClassName = "WgFrameworkTest";
    ::RegisterClassA(&wc);
    return "WgFrameworkTest";
  }();
  return name;
}

// A private message: the handler gets wParam and gives the result.
struct Probe : MessageBinder<WM_USER + 1, LRESULT(WPARAM value)> {
  // Only wParam becomes an argument; the tuple's single element matches the one parameter in the
  // binder's signature.
  static std::tuple<WPARAM> Unpack(WPARAM w, LPARAM) { return {w}; }
};

class Parent : public CWnd {
 public:
  Parent() {
    Bind<Probe>([this](WPARAM w) { log += "base:" + std::to_string(w) + ";"; return LRESULT{1}; });
    // The result 11 differs from the child's 22, so the value returned for a click tells which
    // handler set it.
    BindNotify(7, NM_CLICK, [this](NMHDR*, LRESULT* r) { log += "parent-click;"; *r = 11; });
    BindNotify(7, NM_RCLICK, [this](NMHDR*, LRESULT*) { log += "parent-rclick;"; });
    BindCommand(7, [this] { log += "parent-command;"; }, 5);
  }
  // Binds the same message a second time. The newer handler replaces the first rather than running
  // beside it, so the log gains "derived;" and no second "base:".
  void Override() {
    Bind<Probe>([this](WPARAM) { log += "derived;"; return LRESULT{2}; });
  }
  std::string log;
};

class Child : public CWnd {
 public:
  Child() {
    BindReflectedNotify(NM_CLICK, [this](NMHDR*, LRESULT* r) { log += "child-click;"; *r = 22; });
    // Returning FALSE says the notification is not consumed, so the parent's handler gets its
    // turn. The plain form above has no return value and always consumes.
    BindReflectedNotifyEx(NM_RCLICK, [this](NMHDR*, LRESULT*) { log += "child-rclick;"; return FALSE; });
  }
  std::string log;
};

class WindowLayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(parent.CreateEx(0, PlainClass(), "parent", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100,
                                nullptr, nullptr));
    // For a child window the menu argument carries the control ID; 7 is the ID the parent's notify
    // and command bindings expect.
    ASSERT_TRUE(child.CreateEx(0, PlainClass(), "child", WS_CHILD, 0, 0, 10, 10, parent.m_hWnd,
                               reinterpret_cast<HMENU>(7)));
  }
  // The header can live on the stack because SendMessage returns only after the handlers have
  // finished with it.
  LRESULT Notify(UINT code) {
    NMHDR header = {child.m_hWnd, 7, code};
    return parent.SendMessage(WM_NOTIFY, 7, reinterpret_cast<LPARAM>(&header));
  }
  Parent parent;
  Child child;
};

TEST_F(WindowLayerTest, MessagesReachTheirHandlersAndLaterBindingsWin) {
  EXPECT_EQ(parent.SendMessage(WM_USER + 1, 3), 1);
  parent.Override();
  EXPECT_EQ(parent.SendMessage(WM_USER + 1, 3), 2);
  EXPECT_EQ(parent.log, "base:3;derived;");
  EXPECT_EQ(CWnd::FromHandlePermanent(parent.m_hWnd), &parent);
  // Unbound messages get the window's own processing.
  parent.SendMessage(WM_SETTEXT, 0, reinterpret_cast<LPARAM>("renamed"));
  EXPECT_EQ(parent.GetWindowText(), "renamed");
}

TEST_F(WindowLayerTest, NotificationsGoToTheChildFirstAndOnlyExHandlersPassThemOn) {
  EXPECT_EQ(Notify(NM_CLICK), 22);  // consumed by the child
  // Neither right-click handler writes its result, so it stays 0.
  EXPECT_EQ(Notify(NM_RCLICK), 0);  // seen by both
  EXPECT_EQ(child.log, "child-click;child-rclick;");
  EXPECT_EQ(parent.log, "parent-rclick;");
  parent.SendMessage(WM_COMMAND, MAKEWPARAM(7, 5), reinterpret_cast<LPARAM>(child.m_hWnd));
  // Notification code 6 does not match the binding's 5, so only the first of these two commands is
  // logged.
  parent.SendMessage(WM_COMMAND, MAKEWPARAM(7, 6), reinterpret_cast<LPARAM>(child.m_hWnd));
  EXPECT_EQ(parent.log, "parent-rclick;parent-command;");
}

class Thrower : public CWnd {
 public:
  Thrower() {
    Bind<wm::SetText>([](const char*) -> BOOL { throw std::runtime_error("handler"); });
    Bind<Probe>([this](WPARAM) -> LRESULT {
      ++calls;
      // An int is not a std::exception, so the window procedure has to catch every type, not just
      // the standard ones.
      throw 7;
    });
  }
  int calls = 0;
};

TEST(WindowProcedure, AHandlerThatThrowsLeavesItsMessageToTheWindowsOwnProcessing) {
  Thrower window;
  ASSERT_TRUE(window.CreateEx(0, PlainClass(), "thrower", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100,
                              nullptr, nullptr));
  EXPECT_TRUE(window.SendMessage(WM_SETTEXT, 0, reinterpret_cast<LPARAM>("renamed")));
  EXPECT_EQ(window.GetWindowText(), "renamed");
  EXPECT_EQ(window.SendMessage(WM_USER + 1, 3), 0);  // what DefWindowProc gives it
  // The window and its object carry on.
  EXPECT_EQ(window.SendMessage(WM_USER + 1, 3), 0);
  // The count rises before each throw, so 2 shows that the handler was still bound and entered
  // again after its first failure.
  EXPECT_EQ(window.calls, 2);
  EXPECT_EQ(CWnd::FromHandlePermanent(window.m_hWnd), &window);
}

class DialogThatThrows : public CDialog {
 public:
  DialogThatThrows() : CDialog(IDD_ABOUTBOX) {}
  BOOL OnInitDialog() override {
    // The base set-up completes first, so the exception comes from a dialog that is already
    // initialised.
    CDialog::OnInitDialog();
    throw std::runtime_error("set-up");
  }
};

TEST(DialogProcedure, ADialogWhoseSetUpThrowsStillOpens) {
  DialogThatThrows dialog;
  ASSERT_TRUE(dialog.Create(nullptr));
  EXPECT_TRUE(::IsWindow(dialog.m_hWnd));
  EXPECT_EQ(CWnd::FromHandlePermanent(dialog.m_hWnd), &dialog);
  dialog.DestroyWindow();
  EXPECT_EQ(dialog.m_hWnd, nullptr);
}

TEST_F(WindowLayerTest, RequestsFromAWorkerRunOnTheWindowsThread) {
  std::atomic<int> state{0};
  DWORD ranOn = 0;
  CWnd* boundTo = nullptr;
  bool answered = false;
  std::thread worker([&] {
    answered = SendRequest(parent.m_hWnd, [&](CWnd& wnd) {
      ranOn = ::GetCurrentThreadId();
      boundTo = &wnd;
    });
    state = 1;
  });
  // Pump before joining: the request needs this thread to handle messages, and a join here first
  // would leave both threads waiting. The plain variables are read only after the join, so they
  // need no atomics.
  EXPECT_TRUE(PumpUntil([&] { return state == 1; }));
  worker.join();
  EXPECT_TRUE(answered);
  EXPECT_EQ(ranOn, ::GetCurrentThreadId());
  EXPECT_EQ(boundTo, &parent);
}

TEST_F(WindowLayerTest, RequestsToAWindowThatIsGoneAreDropped) {
  // DestroyWindow clears m_hWnd, so the handle is copied while it is still valid.
  HWND gone = child.m_hWnd;
  child.DestroyWindow();
  EXPECT_EQ(child.m_hWnd, nullptr);
  bool ran = false;
  EXPECT_FALSE(SendRequest(gone, [&](CWnd&) { ran = true; }));
  EXPECT_FALSE(ran);
  // Nor does a window run what merely looks like a request.
  const UINT request = ::RegisterWindowMessageA("Wayglean.WindowRequest");
  // Registering the same string gives the same message number throughout the session, so this
  // really is the request message. The made-up lParam must be turned down without being used as a
  // pointer.
  EXPECT_EQ(parent.SendMessage(request, 0, 0x1234), 0);
}

// Zero serves as "not started yet", since no running thread has that ID.
TEST(WorkerThreads, BeginThreadRunsTheBodyOnAnotherThread) {
  std::atomic<DWORD> thread{0};
  ASSERT_TRUE(BeginThread([&] {
    thread = ::GetCurrentThreadId();
    return 0u;
  }));
  EXPECT_TRUE(PumpUntil([&] { return thread != 0; }, 10000));
  EXPECT_NE(thread, ::GetCurrentThreadId());
}

TEST(Owners, MovingHandsOverAndDestroyingFrees) {
  HFONT handle = nullptr;
  {
    CFont font;
    ASSERT_TRUE(font.CreateFont(12, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "Arial"));
    // A plain copy of the handle owns nothing; it lets the test ask about the font after its owner
    // is gone.
    handle = font;
    CFont moved = std::move(font);
    EXPECT_EQ(font.GetSafeHandle(), nullptr);
    EXPECT_EQ(moved.GetSafeHandle(), handle);
    EXPECT_EQ(::GetObjectType(handle), static_cast<DWORD>(OBJ_FONT));
  }
  // GetObjectType gives 0 for a handle that no longer names an object.
  EXPECT_EQ(::GetObjectType(handle), 0u) << "deleted with its owner";

  CMenu menu;
  ASSERT_TRUE(menu.LoadMenu(IDR_LIST_MENU));
  CMenu* popup = menu.GetSubMenu(0);
  ASSERT_NE(popup, nullptr);
  EXPECT_EQ(::GetMenuItemID(*popup, 0), static_cast<UINT>(ID_LAUNCH_WEBSITE));
  // Submenus are counted from 0, and this menu has just one.
  EXPECT_EQ(menu.GetSubMenu(1), nullptr);
}

TEST(FileDialogs, FilterFormAndNameParts) {
  // The length must be given, or the string would end at the first NUL. Terminators included, the
  // parts take 8 + 4 + 2 + 4 characters, and the closing NUL makes 19.
  EXPECT_EQ(FilterToSystemForm("A (*.a)|*.a|B|*.b||"), std::string("A (*.a)\0*.a\0B\0*.b\0\0", 19));
  FileDialogHandler previous = SetFileDialogHandler([](FileDialogRequest& request) {
    request.fileName = "C:\\out\\a.b.c";
    request.filterIndex = 3;
    return INT_PTR{IDOK};
  });
  CFileDialog dialog(FALSE, nullptr, "SafariHistoryList", OFN_PATHMUSTEXIST, "A|*.a|B|*.b|C|*.c||");
  ASSERT_EQ(dialog.DoModal(), IDOK);
  EXPECT_EQ(dialog.GetPathName(), "C:\\out\\a.b.c");
  EXPECT_EQ(dialog.GetFileName(), "a.b.c");
  // Only the last dot separates the extension: "a.b.c" splits into "a.b" and "c".
  EXPECT_EQ(dialog.GetFileTitle(), "a.b");
  EXPECT_EQ(dialog.GetFileExt(), "c");
  EXPECT_EQ(dialog.GetOFN().nFilterIndex, 3u);
  SetFileDialogHandler(previous);
}

}  // namespace
