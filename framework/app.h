// The application object: one global instance of a class derived from CWinApp, whose
// InitInstance runs the program. WinMain hands over to AfxWinMain.
#pragma once

#include <windows.h>

class CWnd;

class CWinApp {
 public:
  explicit CWinApp(const char* appName = nullptr);
  virtual ~CWinApp();
  CWinApp(const CWinApp&) = delete;
  CWinApp& operator=(const CWinApp&) = delete;

  // FALSE ends the program at once; TRUE runs a message loop until WM_QUIT.
  virtual BOOL InitInstance() { return TRUE; }
  virtual int ExitInstance() { return 0; }

  CWnd* m_pMainWnd = nullptr;
  HINSTANCE m_hInstance = nullptr;
  const char* m_pszAppName;
};

CWinApp* AfxGetApp();
CWnd* AfxGetMainWnd();
HINSTANCE AfxGetInstanceHandle();
// Where dialog templates, icons, bitmaps, menus and strings are loaded from: the program.
HINSTANCE AfxGetResourceHandle();

// The body of WinMain: InitInstance, then the message loop when it asked for one.
int AfxWinMain(HINSTANCE instance);
