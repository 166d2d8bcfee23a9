#include "controls/header_ctrl.h"

CHeaderCtrlEx::CHeaderCtrlEx() {
  BindMessage(HDM_LAYOUT, [this](WPARAM w, LPARAM l) { return OnLayout(w, l); });
}

// The list asks its header where it goes; the header answers with its own height and the
// rows start right below it.
LRESULT CHeaderCtrlEx::OnLayout(WPARAM, LPARAM lParam) {
  const LRESULT result = Default();
  auto* layout = reinterpret_cast<HDLAYOUT*>(lParam);
  if (layout && layout->pwpos && layout->prc) {
    layout->pwpos->cy = m_nHeight;
    layout->prc->top = m_nHeight;
  }
  return result;
}
