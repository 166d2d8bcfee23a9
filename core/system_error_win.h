// The system's own words for an error code, as the file tools report it.
#pragma once

#include <windows.h>

#include <string>

// FormatMessage's text for `code` without its trailing full stop and line end, or
// "system error N" when the system has none.
std::string SystemErrorText(DWORD code);
