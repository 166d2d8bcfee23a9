#include "app/vintrel_app.h"

#include <commctrl.h>

#include "app/main_dialog.h"

namespace {
// Long enough for a stopped load to end: it stops within a fraction of a second.
constexpr unsigned kLoadStopWait = 15000;
}  // namespace

BOOL CVintrelApp::InitInstance() {
  INITCOMMONCONTROLSEX controls = {};
  controls.dwSize = sizeof controls;
  controls.dwICC = ICC_WIN95_CLASSES | ICC_DATE_CLASSES | ICC_STANDARD_CLASSES;
  ::InitCommonControlsEx(&controls);
  CWinApp::InitInstance();

  {
    CVintrelDlg dlg;
    m_pMainWnd = &dlg;
    dlg.DoModal();
    m_pMainWnd = nullptr;
    // A load stopped by the closing of the window removes its private copies before the
    // process ends, which would cut it short.
    dlg.WaitForLoad(kLoadStopWait);
  }
  // The dialog was the program: end without a message loop of our own.
  return FALSE;
}
