// The application object: registers the common controls and runs the main dialog, whose modal
// loop is the program's only message loop.
#pragma once

#include "framework/app.h"

class CVintrelApp : public CWinApp {
 public:
  CVintrelApp() = default;
  BOOL InitInstance() override;
};

extern CVintrelApp theApp;
