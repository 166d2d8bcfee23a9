// The program's narrow strings hold text in the system's ANSI code page; the calls that take
// UTF-16 get it widened here.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

// `text` read in `codePage` as UTF-16, all of it (NUL bytes included); empty when the code page
// cannot read it.
std::wstring AnsiToWide(std::string_view text, UINT codePage = CP_ACP);
