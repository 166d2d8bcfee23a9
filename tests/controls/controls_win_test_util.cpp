/*
 * Drives the controls inside a real dialog and reads back what they answer and draw. Pictures of a
 * window take one path: Capture draws or copies the client area into a 32-bit bitmap, and
 * ReadSurface turns that into COLORREF values that tests can count and compare. The dialog records
 * the notifications its controls send in plain counters and a list, which tests read after sending
 * or pumping messages.
 */
#include "controls_win_test_util.h"

#include <gtest/gtest.h>

#include <commctrl.h>

#include <algorithm>

namespace {

// The common controls (tooltips) must be registered before any dialog opens.
class CommonControlsEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    INITCOMMONCONTROLSEX init{sizeof init, ICC_WIN95_CLASSES};
    ::InitCommonControlsEx(&init);
  }
};
// Runs during static initialisation, so the environment is known before the tests start.
// GoogleTest takes ownership of the object and deletes it.
const auto* const g_environment =
    ::testing::AddGlobalTestEnvironment(new CommonControlsEnvironment);

}  // namespace

void PumpMessages() {
  MSG msg;
  while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    // A thread message has no window, so it skips pre-translation. A message that pre-translation
    // consumes must not be dispatched as well, or it would be handled twice.
    HWND top = msg.hwnd ? ::GetAncestor(msg.hwnd, GA_ROOT) : nullptr;
    if (top && WalkPreTranslateTree(top, &msg)) continue;
    ::TranslateMessage(&msg);
    ::DispatchMessageA(&msg);
  }
}

std::string ToolText(HWND tooltip, HWND owner, UINT_PTR id) {
  // Starts empty, so a request that writes nothing reads as an empty string.
  char buffer[512] = "";
  TTTOOLINFOA info{};
  // This size leaves out the trailing reserved member, which version 5 of the common controls does
  // not accept.
  info.cbSize = TTTOOLINFOA_V2_SIZE;
  info.hwnd = owner;
  info.uId = id;
  info.lpszText = buffer;
  ::SendMessageA(tooltip, TTM_GETTEXTA, sizeof buffer, reinterpret_cast<LPARAM>(&info));
  return buffer;
}

LOGFONTA FontOf(HFONT font) {
  LOGFONTA logFont{};
  ::GetObjectA(font, sizeof logFont, &logFont);
  // A font that cannot be read leaves the structure zeroed.
  return logFont;
}

CtlColors AskColours(HWND dialog, HWND control) {
  // The device context is first given an odd text colour and an opaque background, so a handler
  // that sets neither can be told from one that does.
  const CClientDC dc(control);
  ::SetTextColor(dc, RGB(1, 2, 3));
  ::SetBkMode(dc, OPAQUE);
  auto* const brush = reinterpret_cast<HBRUSH>(
      ::SendMessageA(dialog, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc.GetSafeHdc()),
                     reinterpret_cast<LPARAM>(control)));
  return CtlColors{brush, ::GetTextColor(dc), ::GetBkMode(dc)};
}

int Picture::Count(COLORREF colour, const RECT& area) const {
  int n = 0;
  // The area is clipped to the picture, so a rectangle reaching past its edges is allowed. Right
  // and bottom are exclusive.
  for (int y = std::max<LONG>(0, area.top); y < std::min<LONG>(height, area.bottom); ++y)
    for (int x = std::max<LONG>(0, area.left); x < std::min<LONG>(width, area.right); ++x)
      if (At(x, y) == colour) ++n;
  return n;
}

Picture ReadSurface(HDC memory, HBITMAP surface, int width, int height) {
  Picture picture;
  picture.width = width;
  picture.height = height;
  std::vector<uint32_t> bits(static_cast<size_t>(width) * height);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // top-down
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  ::GetDIBits(memory, surface, 0, static_cast<UINT>(height), bits.data(), &info, DIB_RGB_COLORS);
  picture.pixels.reserve(bits.size());
  // A DIB pixel holds red in bits 16 to 23, while COLORREF holds it in the lowest byte: 0x00FF0000
  // becomes 0x000000FF. The unused top byte is dropped.
  for (uint32_t v : bits)
    picture.pixels.push_back(RGB((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF));
  return picture;
}

HBITMAP CreateTopDownDib(HDC dc, int width, int height) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // rows top down
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  // The call hands out a pointer to the pixels, which is not kept here because ReadSurface fetches
  // them through GDI.
  void* bits = nullptr;
  return ::CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
}

namespace {

Picture Capture(HWND window, bool fromScreen) {
  RECT rc{};
  ::GetClientRect(window, &rc);
  const int w = rc.right, h = rc.bottom;
  const CClientDC screen(window);
  // Declared before the memory device context, so it is destroyed after it: a bitmap cannot be
  // deleted while still selected.
  const CBitmap surface(CreateTopDownDib(screen, w, h));
  CDC memory;
  memory.CreateCompatibleDC(screen);
  memory.SelectObject(surface);
  if (fromScreen) {
    ::BitBlt(memory, 0, 0, w, h, screen, 0, 0, SRCCOPY);
  } else {
    ::SendMessageA(window, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(memory.GetSafeHdc()),
                   PRF_CLIENT);
  }
  ::GdiFlush();
  return ReadSurface(memory, surface, w, h);
}

}  // namespace

Picture PrintClient(HWND window) { return Capture(window, false); }
Picture ScreenClient(HWND window) { return Capture(window, true); }

namespace {
// WM_LINK_CLICKED as it comes, to check what the link puts in both parameters.
struct RawLinkClicked : MessageBinder<WM_LINK_CLICKED, void(WPARAM wParam, LPARAM lParam)> {
  static std::tuple<WPARAM, LPARAM> Unpack(WPARAM w, LPARAM l) { return {w, l}; }
};
}  // namespace

ControlsTestDialog::ControlsTestDialog() : CDialog(IDD_CONTROLS_TEST) {
  // The handlers capture this, so the dialog object has to stay at one address while they are
  // bound.
  Bind<RawLinkClicked>([this](WPARAM wParam, LPARAM lParam) {
    m_linkClicks.push_back({wParam, lParam});
  });
  BindCommand(IDC_TEST_SHOW_BUTTON, [this] { ++m_nShowClicks; });
  BindCommand(IDC_TEST_LEFT_BUTTON, [this] { ++m_nLeftClicks; });
  // A double click arrives under its own notification code and is counted apart from the clicks
  // bound above.
  BindCommand(
      IDC_TEST_SHOW_BUTTON, [this] { ++m_nDoubleClicks; }, BN_DOUBLECLICKED);
}

void ControlsTestDialog::DoDataExchange(CDataExchange* pDX) {
  DDX_Control(pDX, IDC_TEST_URL_LINK, m_linkUrl);
  DDX_Control(pDX, IDC_TEST_NOTIFY_LINK, m_linkNotify);
  DDX_Control(pDX, IDC_TEST_SHOW_BUTTON, m_btnShow);
  DDX_Control(pDX, IDC_TEST_LEFT_BUTTON, m_btnLeft);
  DDX_Control(pDX, IDC_TEST_ICON_BUTTON, m_btnIcon);
  DDX_Control(pDX, IDC_TEST_PLAIN_BUTTON, m_btnPlain);
}
