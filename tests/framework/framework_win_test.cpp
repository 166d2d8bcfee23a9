// The window layer under Wine: message maps and reflection, requests and tasks from workers,
// owners.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "framework/dialog.h"
#include "framework/file_dialog.h"
#include "framework/gdi.h"
#include "framework/thread.h"
#include "framework/wnd.h"
#include "resources/resource.h"
#include "tests/support/debug_output_win.h"
#include "tests/support/pump_win.h"

namespace {

// Registers the window class on the first call and gives its name on each one. The static
// initialiser keeps it to a single registration, since a second under the same name would fail.
// The class procedure is DefWindowProcA, so a message no handler takes gets the system's default
// processing.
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
  static std::tuple<WPARAM> Unpack(WPARAM w, LPARAM) { return {w}; }
};

// Writes what its handlers see into log, in order, so that a test can compare the whole sequence.
// The 7 in its bindings is the control ID the fixture gives the child window.
class Parent : public CWnd {
 public:
  Parent() {
    Bind<Probe>([this](WPARAM w) {
      log += "base:" + std::to_string(w) + ";";
      return LRESULT{1};
    });
    // Sets 11 where the child's handler sets 22, so the result of the notification tells which of
    // the two answered.
    BindNotify(7, NM_CLICK, [this](NMHDR*, LRESULT* r) {
      log += "parent-click;";
      *r = 11;
    });
    BindNotify(7, NM_RCLICK, [this](NMHDR*, LRESULT*) { log += "parent-rclick;"; });
    // The last argument is the notification code: a WM_COMMAND from control 7 with code 5 runs
    // this handler, one with code 6 does not.
    BindCommand(
        7, [this] { log += "parent-command;"; }, 5);
  }
  // Binds a message the constructor has already bound; from then on this handler runs in place of
  // the first, not after it.
  void Override() {
    Bind<Probe>([this](WPARAM) {
      log += "derived;";
      return LRESULT{2};
    });
  }
  std::string log;
};

class Child : public CWnd {
 public:
  Child() {
    // A plain reflected handler consumes the notification: the parent's own NM_CLICK handler is
    // not run.
    BindReflectedNotify(NM_CLICK, [this](NMHDR*, LRESULT* r) {
      log += "child-click;";
      *r = 22;
    });
    // The Ex form decides by its return value: FALSE lets the parent see the notification as well.
    BindReflectedNotifyEx(NM_RCLICK, [this](NMHDR*, LRESULT*) {
      log += "child-rclick;";
      return FALSE;
    });
  }
  std::string log;
};

// Gives each test a real parent window with a child window in it, both bound to their objects.
// Neither is made visible, and messages are sent to them directly.
class WindowLayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(parent.CreateEx(0, PlainClass(), "parent", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100,
                                nullptr, nullptr));
    // For a WS_CHILD window the system takes the menu argument as the control ID, here 7.
    ASSERT_TRUE(child.CreateEx(0, PlainClass(), "child", WS_CHILD, 0, 0, 10, 10, parent.m_hWnd,
                               reinterpret_cast<HMENU>(7)));
  }
  // Sends the parent what a common control would send it, with the child as the sender, and
  // returns the result the handlers left.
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
  // Neither NM_RCLICK handler writes to its result, so it stays 0.
  EXPECT_EQ(Notify(NM_RCLICK), 0);  // seen by both
  EXPECT_EQ(child.log, "child-click;child-rclick;");
  EXPECT_EQ(parent.log, "parent-rclick;");
  parent.SendMessage(WM_COMMAND, MAKEWPARAM(7, 5), reinterpret_cast<LPARAM>(child.m_hWnd));
  parent.SendMessage(WM_COMMAND, MAKEWPARAM(7, 6), reinterpret_cast<LPARAM>(child.m_hWnd));
  EXPECT_EQ(parent.log, "parent-rclick;parent-command;");
}

// Throws in two ways: an exception with a message to trace, and a plain int, which has none. The
// count shows that the handler was entered each time and not unbound after its first failure.
class Thrower : public CWnd {
 public:
  Thrower() {
    Bind<wm::SetText>([](const char*) -> BOOL { throw std::runtime_error("handler"); });
    Bind<Probe>([this](WPARAM) -> LRESULT {
      ++calls;
      throw 7;
    });
  }
  int calls = 0;
};

TEST(WindowProcedure, AHandlerThatThrowsLeavesItsMessageToTheWindowsOwnProcessing) {
  DebugOutputRecorder debug;
  Thrower window;
  ASSERT_TRUE(window.CreateEx(0, PlainClass(), "thrower", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100,
                              nullptr, nullptr));
  // The handler throws before it can return anything, so both the true result and the new caption
  // come from the default processing.
  EXPECT_TRUE(window.SendMessage(WM_SETTEXT, 0, reinterpret_cast<LPARAM>("renamed")));
  EXPECT_EQ(window.GetWindowText(), "renamed");
  EXPECT_EQ(window.SendMessage(WM_USER + 1, 3), 0);  // what DefWindowProc gives it
  // The window and its object carry on.
  EXPECT_EQ(window.SendMessage(WM_USER + 1, 3), 0);
  EXPECT_EQ(window.calls, 2);
  EXPECT_EQ(CWnd::FromHandlePermanent(window.m_hWnd), &window);
  // Nothing is swallowed unseen.
  EXPECT_TRUE(debug.Holds("Wayglean: a window procedure: handler\n"));
  EXPECT_TRUE(debug.Holds("Wayglean: a window procedure: an exception of unknown type\n"));
}

// Lets the base class finish its set-up first and then throws out of the dialog's initialisation.
class DialogThatThrows : public CDialog {
 public:
  DialogThatThrows() : CDialog(IDD_ABOUTBOX) {}
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    throw std::runtime_error("set-up");
  }
};

TEST(DialogProcedure, ADialogWhoseSetUpThrowsStillOpens) {
  DebugOutputRecorder debug;
  DialogThatThrows dialog;
  ASSERT_TRUE(dialog.Create(nullptr));
  EXPECT_TRUE(debug.Holds("Wayglean: a dialog procedure: set-up\n"));
  EXPECT_TRUE(::IsWindow(dialog.m_hWnd));
  EXPECT_EQ(CWnd::FromHandlePermanent(dialog.m_hWnd), &dialog);
  // Destroying the window also clears the handle in the object, which outlives it on the stack.
  dialog.DestroyWindow();
  EXPECT_EQ(dialog.m_hWnd, nullptr);
}

TEST_F(WindowLayerTest, RequestsFromAWorkerRunOnTheWindowsThread) {
  std::atomic<int> state{0};
  DWORD ranOn = 0;
  Parent* boundTo = nullptr;
  bool answered = false;
  std::thread worker([&] {
    answered = SendRequest<Parent>(parent.m_hWnd, [&](Parent& wnd) {
      ranOn = ::GetCurrentThreadId();
      boundTo = &wnd;
    });
    state = 1;
  });
  // The request is served while this thread handles messages, so the pumping must come before the
  // join; joining first would leave the two threads waiting for each other. The plain variables
  // the worker writes are read after the join.
  EXPECT_TRUE(PumpUntil([&] { return state == 1; }));
  worker.join();
  EXPECT_TRUE(answered);
  EXPECT_EQ(ranOn, ::GetCurrentThreadId());
  EXPECT_EQ(boundTo, &parent);
}

TEST_F(WindowLayerTest, RequestsGoOnlyToAWindowThatIsThereWithAnObjectOfTheirKind) {
  bool ran = false;
  // The window exists, but its object is a Parent and not a Child, so the request is refused and
  // its function not called.
  EXPECT_FALSE(SendRequest<Child>(parent.m_hWnd, [&](Child&) { ran = true; }));
  HWND gone = child.m_hWnd;
  child.DestroyWindow();
  EXPECT_EQ(child.m_hWnd, nullptr);
  // Any window object would do for CWnd, so it is the destroyed window alone that causes this
  // refusal.
  EXPECT_FALSE(SendRequest<CWnd>(gone, [&](CWnd&) { ran = true; }));
  EXPECT_FALSE(ran);
  // Nor does a window run what merely looks like a request.
  const UINT request = ::RegisterWindowMessageA("Wayglean.WindowRequest");
  // Registering the same name gives the same message number, so this reaches the layer's own
  // request handling; 0x1234 is no request of its making, and the answer is 0.
  EXPECT_EQ(parent.SendMessage(request, 0, 0x1234), 0);
}

TEST_F(WindowLayerTest, TasksFromAWorkerRunLaterOnTheWindowsThreadInTheirOrder) {
  std::vector<std::string> ran;
  std::vector<DWORD> threads;
  bool taken[3] = {};
  std::atomic<bool> posted{false};
  std::thread worker([&] {
    // The tasks share ran and threads without a lock: the worker merely posts them, and they run
    // on this thread while it pumps.
    taken[0] = PostTask<Parent>(parent.m_hWnd, [&](Parent& wnd) {
      ran.emplace_back(&wnd == &parent ? "parent" : "other");
      threads.push_back(::GetCurrentThreadId());
    });
    taken[1] = PostTask(parent.m_hWnd, [&] { ran.emplace_back("second"); });
    taken[2] = PostTask<Child>(child.m_hWnd, [&](Child&) { ran.emplace_back("child"); });
    posted = true;
  });
  // The worker does not wait for this thread, which looks at no message meanwhile.
  const DWORD start = ::GetTickCount();
  while (!posted && ::GetTickCount() - start < 10000) ::Sleep(10);
  // Joined before the assertion, which may leave the test: destroying a thread that is still
  // joinable would end the process.
  worker.join();
  ASSERT_TRUE(posted);
  EXPECT_TRUE(taken[0] && taken[1] && taken[2]);
  EXPECT_TRUE(ran.empty());
  PumpPending();
  EXPECT_EQ(ran, (std::vector<std::string>{"parent", "second", "child"}));
  // Only the first task records its thread, hence the single entry.
  EXPECT_EQ(threads, std::vector<DWORD>{::GetCurrentThreadId()});
  PumpPending();
  EXPECT_EQ(ran.size(), 3u) << "each task runs once";
}

// Posts a task that counts its runs and holds a token; the watch on the token expires when
// the task is destroyed.
template <class T>
std::weak_ptr<int> PostHolding(HWND window, int& ran, bool taken) {
  auto held = std::make_shared<int>(0);
  // The task holds a copy of the token. Once this function returns, its own copy is gone, so the
  // token lives exactly as long as the task does.
  EXPECT_EQ(PostTask<T>(window, [&ran, held](T&) { ++ran; }), taken);
  return held;
}

// Whatever keeps a task from running, the task is destroyed, and with it what it holds.
TEST_F(WindowLayerTest, ATaskThatCannotRunIsDestroyedUnrun) {
  int ran = 0;
  // Refused at once: a window that is not one of ours, and one that is gone.
  HWND plain = ::CreateWindowA(PlainClass(), "plain", 0, 0, 0, 10, 10, nullptr, nullptr,
                               ::GetModuleHandleA(nullptr), nullptr);
  EXPECT_TRUE(PostHolding<CWnd>(plain, ran, false).expired());
  ::DestroyWindow(plain);
  EXPECT_TRUE(PostHolding<CWnd>(plain, ran, false).expired());

  // Dropped later: the window's object lets go of it, the window is destroyed, the object is
  // of another kind.
  const std::weak_ptr<int> letGo = PostHolding<CWnd>(child.m_hWnd, ran, true);
  // The raw handle is kept because the object gives it up here, and the window, still alive, is
  // attached again below.
  HWND childWindow = child.UnsubclassWindow();
  EXPECT_TRUE(letGo.expired());
  ASSERT_TRUE(child.SubclassWindow(childWindow));
  const std::weak_ptr<int> destroyed = PostHolding<CWnd>(child.m_hWnd, ran, true);
  child.DestroyWindow();
  EXPECT_TRUE(destroyed.expired());
  // The kind of the object is checked when the task's turn comes, not on posting: a Child task for
  // a Parent window is accepted, and is still held until the messages are pumped.
  const std::weak_ptr<int> otherKind = PostHolding<Child>(parent.m_hWnd, ran, true);
  EXPECT_FALSE(otherKind.expired());
  PumpPending();
  EXPECT_TRUE(otherKind.expired());
  EXPECT_EQ(ran, 0);
}

TEST_F(WindowLayerTest, ATaskRunsOnlyOnTheWindowItWasPostedTo) {
  int ran = 0;
  ASSERT_TRUE(PostTask(parent.m_hWnd, [&] { ++ran; }));
  // The task's own message, copied to another window, runs nothing there.
  const UINT task = ::RegisterWindowMessageA("Wayglean.WindowTask");
  MSG queued = {};
  // PM_NOREMOVE leaves the message in the queue, so the pumping below can still deliver it to the
  // parent.
  ASSERT_TRUE(::PeekMessageA(&queued, parent.m_hWnd, task, task, PM_NOREMOVE));
  child.SendMessage(task, queued.wParam, queued.lParam);
  EXPECT_EQ(ran, 0);
  PumpPending();
  EXPECT_EQ(ran, 1);
}

TEST(WorkerThreads, BeginThreadRunsTheBodyOnAnotherThread) {
  std::atomic<DWORD> thread{0};
  ASSERT_TRUE(BeginThread([&] {
    thread = ::GetCurrentThreadId();
    return 0u;
  }));
  // Zero means the body has not run yet. The wait also keeps the local variable alive until the
  // worker has written to it.
  EXPECT_TRUE(PumpUntil([&] { return thread != 0; }, 10000));
  EXPECT_NE(thread, ::GetCurrentThreadId());
}

// A worker that throws ends its own thread, traced, and never the process: the same under the
// system's threads and under a starter of the C++ library's, which would end the process.
TEST(WorkerThreads, AnExceptionEndsOnlyItsThreadAndIsTraced) {
  DebugOutputRecorder debug;
  std::atomic<int> ended{0};
  ASSERT_TRUE(BeginThread([]() -> UINT { throw std::runtime_error("the worker gave up"); }));
  // The first worker has already been started by the system's starter; this one serves the second.
  // The call returns the starter it replaces, to be put back afterwards.
  const ThreadStarter system = SetThreadStarter([&ended](std::function<UINT()> body) {
    std::thread([&ended, body = std::move(body)] {
      // The body handed to a starter reports an exception by returning kThreadFailed. If the
      // exception escaped instead, std::thread would call std::terminate.
      if (body() == kThreadFailed) ++ended;
    }).detach();
    return true;
  });
  ASSERT_TRUE(BeginThread([]() -> UINT { throw std::bad_alloc(); }));
  SetThreadStarter(system);
  // Waits for both workers: the trace comes from the first, and the count from the second, which
  // is detached and writes to a local of this test.
  EXPECT_TRUE(PumpUntil(
      [&] { return debug.Holds("Wayglean: a worker thread: the worker gave up\n") && ended == 1; },
      10000));
  // A bad_alloc is traced in words of the layer's own, not with the text of what().
  EXPECT_TRUE(debug.Holds("Wayglean: a worker thread: out of memory\n"));
}

TEST(Owners, MovingHandsOverAndDestroyingFrees) {
  HFONT handle = nullptr;
  {
    CFont font;
    ASSERT_TRUE(
        font.CreateFont(12, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "Arial"));
    // A bare copy of the handle, with no ownership, to ask the system about the font after its
    // owner is gone.
    handle = font;
    CFont moved = std::move(font);
    EXPECT_EQ(font.GetSafeHandle(), nullptr);  // NOLINT(bugprone-use-after-move): the test
    EXPECT_EQ(moved.GetSafeHandle(), handle);
    EXPECT_EQ(::GetObjectType(handle), static_cast<DWORD>(OBJ_FONT));
  }
  EXPECT_EQ(::GetObjectType(handle), 0u) << "deleted with its owner";

  CMenu menu;
  ASSERT_TRUE(menu.LoadMenu(IDR_LIST_MENU));
  CMenu* popup = menu.GetSubMenu(0);
  ASSERT_NE(popup, nullptr);
  EXPECT_EQ(::GetMenuItemID(*popup, 0), static_cast<UINT>(ID_LAUNCH_WEBSITE));
  // The menu has a single popup, and an index past it gives null.
  EXPECT_EQ(menu.GetSubMenu(1), nullptr);
  // A popup is its menu's: it lets its handle go and destroys nothing; the menu destroys both.
  const HMENU loaded = menu, inner = *popup;
  EXPECT_FALSE(popup->DestroyMenu());
  EXPECT_TRUE(::IsMenu(inner));
  {
    CMenu moved = std::move(menu);
    // The moved-from menu's state is what this line tests.
    EXPECT_EQ(menu.GetSafeHmenu(), nullptr);  // NOLINT(bugprone-use-after-move)
    EXPECT_EQ(moved.GetSafeHmenu(), loaded);
    // popup let its handle go above, yet asking the menu again finds the same inner menu, now
    // through the new owner.
    EXPECT_EQ(moved.GetSubMenu(0)->GetSafeHmenu(), inner);
  }
  // The block's end destroyed the loaded menu, and the system destroys a menu's popups along with
  // it.
  EXPECT_FALSE(::IsMenu(loaded));
  EXPECT_FALSE(::IsMenu(inner));
}

TEST(FileDialogs, FilterFormAndNameParts) {
  // Each '|' becomes a NUL, and the closing pair gives the double NUL that ends the list. The
  // length, 19, is passed because a string built from the literal alone would stop at the first
  // NUL: 7+1, 3+1, 1+1, 3+1, and the last 1.
  EXPECT_EQ(FilterToSystemForm("A (*.a)|*.a|B|*.b||"), std::string("A (*.a)\0*.a\0B\0*.b\0\0", 19));
  // The handler answers in place of the system's dialog: it fills in the request as a user's
  // choice would, and DoModal returns its IDOK. The previous handler is put back at the end, so
  // that other tests do not get this one.
  FileDialogHandler previous = SetFileDialogHandler([](FileDialogRequest& request) {
    request.fileName = "C:\\out\\a.b.c";
    request.filterIndex = 3;
    return INT_PTR{IDOK};
  });
  CFileDialog dialog(FALSE, nullptr, "SafariHistoryList", OFN_PATHMUSTEXIST, "A|*.a|B|*.b|C|*.c||");
  ASSERT_EQ(dialog.DoModal(), IDOK);
  EXPECT_EQ(dialog.GetPathName(), "C:\\out\\a.b.c");
  EXPECT_EQ(dialog.GetFileName(), "a.b.c");
  // Title and extension part at the last dot: "a.b.c" gives "a.b" and "c".
  EXPECT_EQ(dialog.GetFileTitle(), "a.b");
  EXPECT_EQ(dialog.GetFileExt(), "c");
  // The filter index set by the handler comes back through the dialog's own structure.
  EXPECT_EQ(dialog.GetOFN().nFilterIndex, 3u);
  SetFileDialogHandler(previous);
}

}  // namespace
