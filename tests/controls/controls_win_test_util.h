// Shared pieces of the controls' Windows tests: a dialog holding one control of each kind,
// message pumping, and reading back what a window shows.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "controls/hyperlink.h"
#include "controls/shade_button.h"
#include "controls_test_ids.h"
#include "framework/dialog.h"

// Runs every message waiting on this thread, with the pre-translation a modal loop gives.
void PumpMessages();

// The text of a tooltip's tool.
std::string ToolText(HWND tooltip, HWND owner, UINT_PTR id);

LOGFONTA FontOf(HFONT font);

// What a dialog answers to WM_CTLCOLORSTATIC for one of its controls.
struct CtlColors {
  HBRUSH brush;
  COLORREF text;
  int bkMode;
};
CtlColors AskColours(HWND dialog, HWND control);

// A 32-bit bitmap whose rows run top down, compatible with `dc`.
HBITMAP CreateTopDownDib(HDC dc, int width, int height);

// A picture of a window's client area, as COLORREF values.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<COLORREF> pixels;
  COLORREF At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
  int Count(COLORREF colour, const RECT& area) const;
  bool operator==(const Picture& other) const {
    return width == other.width && height == other.height && pixels == other.pixels;
  }
};
// Drawn into a 32-bit memory surface through WM_PRINTCLIENT.
Picture PrintClient(HWND window);
// What the window shows on the screen now.
Picture ScreenClient(HWND window);
// The pixels of a memory device context's selected 32-bit surface.
Picture ReadSurface(HDC memory, HBITMAP surface, int width, int height);

class ControlsTestDialog : public CDialog {
 public:
  ControlsTestDialog();

  CStaticHyperLink m_linkUrl;
  CStaticHyperLink m_linkNotify;
  CxShadeButton m_btnShow;
  CxShadeButton m_btnLeft;
  CxShadeButton m_btnIcon;
  CxShadeButton m_btnPlain;

  struct LinkClick {
    WPARAM wParam;
    LPARAM lParam;
  };
  std::vector<LinkClick> m_linkClicks;
  int m_nShowClicks = 0;
  int m_nLeftClicks = 0;
  int m_nDoubleClicks = 0;

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
};
