#include "app/vintrel_app.h"

#include <commctrl.h>

#include "app/main_dialog.h"

BOOL CVintrelApp::InitInstance() {
  INITCOMMONCONTROLSEX controls = {};
  controls.dwSize = sizeof controls;
  controls.dwICC = ICC_WIN95_CLASSES;
  ::InitCommonControlsEx(&controls);
  CWinApp::InitInstance();

  {
    CVintrelDlg dlg;
    m_pMainWnd = &dlg;
    dlg.DoModal();
    m_pMainWnd = nullptr;
  }
  // The dialog was the program: end without a message loop of our own.
  return FALSE;
}
