// The program's entry point.
#include "app/vintrel_app.h"

CVintrelApp theApp;

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) { return AfxWinMain(instance); }
