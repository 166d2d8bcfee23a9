#include "controls/header_ctrl.h"

CHeaderCtrlEx::CHeaderCtrlEx() {
  Bind<hdm::Layout>([this](HDLAYOUT* layout) { return OnLayout(layout); });
}

// The list asks its header where it goes; the header answers with its own height and the
// rows start right below it.
BOOL CHeaderCtrlEx::OnLayout(HDLAYOUT* layout) {
  const BOOL result = static_cast<BOOL>(Default());
  if (layout && layout->pwpos && layout->prc) {
    layout->pwpos->cy = m_nHeight;
    layout->prc->top = m_nHeight;
  }
  return result;
}
