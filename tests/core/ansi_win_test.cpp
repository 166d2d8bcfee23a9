// ANSI text widened for the calls that take UTF-16: the file dialogs, WinHTTP's host name and
// the list's cells that are not UTF-8.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "core/ansi_win.h"

namespace {

TEST(AnsiToWide, ReadsAllOfTheTextInTheCodePageGiven) {
  EXPECT_EQ(AnsiToWide(""), L"");
  EXPECT_EQ(AnsiToWide("C:\\Reports\\list.html"), L"C:\\Reports\\list.html");
  // A cell's bytes are shown whole, a NUL among them included.
  EXPECT_EQ(AnsiToWide(std::string("a\0b", 3)), std::wstring(L"a\0b", 3));
  EXPECT_EQ(AnsiToWide("caf\xE9", 1252), L"caf\u00E9");
  EXPECT_EQ(AnsiToWide("caf\xC3\xA9 \xF0\x9F\x98\x80", CP_UTF8), L"caf\u00E9 \U0001F600");
}

}  // namespace
