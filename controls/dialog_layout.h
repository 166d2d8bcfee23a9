// A dialog laid out at its DPI from its 96-DPI design. The dialog manager places controls by
// dialog units, which follow the dialog font's measure; fonts do not grow in step with the DPI
// (at 150% the units grow 1.5 times across but about 1.4 times down), so at other DPIs the
// controls would drift off the banner and out of proportion. This places every control
// where the template puts it at 96 DPI, times DPI / 96. At 96 DPI nothing moves.
#pragma once

#include <windows.h>

#include <vector>

#include "controls/dpi.h"
#include "framework/gdi.h"

class CDialogLayout {
 public:
  // Reads the dialog's template (an extended one; others are left to the dialog manager) and
  // its font, lays the dialog out for the DPI it is shown at, and keeps the dialog manager from
  // scaling it itself later (the dialog calls LayOut when its DPI changes). False, with nothing
  // moved, when the template or the font cannot be read.
  bool Attach(HWND dialog, UINT templateId);

  // Lays the dialog out for `dpi`: when `window` is given the window takes that rectangle
  // (screen coordinates), else it keeps its top-left corner and takes the design's client size;
  // every control takes its design rectangle (pictures, which size themselves to their
  // bitmaps, only their place); a dialog font made for `dpi` goes to every control that had the
  // one before. A dialog made at 96 DPI and laid out for 96 without a window rectangle stays
  // as the dialog manager made it: that is the design.
  void LayOut(int dpi, const RECT* window = nullptr);

  int Dpi() const { return m_nDpi; }
  // Where the template puts `control` at `dpi`, in client coordinates; false for a window that
  // is not one of the dialog's controls.
  bool DesignRect(HWND control, int dpi, RECT* rect) const;
  SIZE DesignClientSize(int dpi) const;
  // The dialog units at 96 DPI: the dialog font's average width and height there.
  SIZE DesignBaseUnits() const { return m_baseUnits; }
  // The font the controls have now (the dialog manager's, or one made here for another DPI).
  HFONT Font() const { return m_hFont; }

 private:
  struct Item {
    HWND window;
    RECT dialogUnits;  // left, top, width, height
    bool sizesItself;  // a picture static: its bitmap decides its size
  };
  RECT Design(const RECT& dialogUnits, int dpi) const;

  HWND m_hDlg = nullptr;
  int m_nDpi = kDesignDpi;  // what the controls are laid out and their font made for
  int m_nPointSize = 0;
  LOGFONTA m_logFont{};
  SIZE m_baseUnits{0, 0};
  SIZE m_clientUnits{0, 0};
  std::vector<Item> m_items;
  HFONT m_hFont = nullptr;
  CFont m_font;  // set once the font is remade for another DPI
};
