// The list's header with a height of its own choosing, whatever its font.
#pragma once

#include "framework/controls.h"

class CHeaderCtrlEx : public CHeaderCtrl {
 public:
  CHeaderCtrlEx();

  int m_nHeight = 20;     // pixels the header always takes
  int m_bSubclassed = 0;  // the object has taken over the list's header window

 private:
  BOOL OnLayout(HDLAYOUT* layout);
};
