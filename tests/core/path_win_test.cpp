// UTF-8 paths at the system's UTF-16 calls: names in any script, and paths past MAX_PATH, which
// need the \\?\ prefix to reach the file system at all.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/file_read.h"
#include "core/path_win.h"
#include "core/sha256.h"

namespace {

TEST(WidePath, ConvertsAndPrefixesOnlyLongAbsolutePaths) {
  EXPECT_EQ(WidePath("C:\\Users\\caf\xC3\xA9\\\xE6\x97\xA5\xF0\x9F\x98\x80"),
            L"C:\\Users\\caf\u00E9\\\u65E5\U0001F600");
  EXPECT_EQ(WidePath(""), L"");
  EXPECT_EQ(WidePath("C:\\bad\xC3"), L"");       // cut in the middle of a character
  EXPECT_EQ(WidePath("C:\\over\xC0\xAF"), L"");  // an overlong slash

  const std::string tail(300, 'a');
  EXPECT_EQ(WidePath("C:\\x/" + tail), L"\\\\?\\C:\\x\\" + std::wstring(300, L'a'));
  EXPECT_EQ(WidePath("\\\\server\\share\\" + tail),
            L"\\\\?\\UNC\\server\\share\\" + std::wstring(300, L'a'));
  // Already in the system's form, or relative: nothing can be added.
  EXPECT_EQ(WidePath("\\\\?\\C:\\" + tail), L"\\\\?\\C:\\" + std::wstring(300, L'a'));
  EXPECT_EQ(WidePath("rel\\" + tail), L"rel\\" + std::wstring(300, L'a'));
  // 259 characters still fit without the prefix.
  const std::string fits = "C:\\" + std::string(256, 'b');
  EXPECT_EQ(WidePath(fits).size(), 259u);
  EXPECT_EQ(WidePath(fits)[0], L'C');
}

TEST(WidePath, NarrowsNamesAndRefusesLoneSurrogates) {
  std::string utf8;
  ASSERT_TRUE(NarrowUtf8(L"caf\u00E9\U0001F600", utf8));
  EXPECT_EQ(utf8, "caf\xC3\xA9\xF0\x9F\x98\x80");
  EXPECT_FALSE(NarrowUtf8(std::wstring(1, wchar_t(0xD800)) + L"x", utf8));
}

// A file deep in folders with names outside the code page, read through its UTF-8 path.
TEST(WidePath, ReadsAFileBeyondMaxPathWithANameInAnyScript) {
  wchar_t temp[MAX_PATH];
  ASSERT_GT(GetTempPathW(MAX_PATH, temp), 0u);
  std::string base;
  ASSERT_TRUE(NarrowUtf8(temp, base));
  base += "wg-wide-" + std::to_string(GetCurrentProcessId());
  std::string path = base;
  std::vector<std::string> folders;
  ASSERT_TRUE(CreateDirectoryW(WidePath(path).c_str(), nullptr));
  folders.push_back(path);
  for (int i = 0; i < 6; ++i) {
    path += "\\" + std::string(50, static_cast<char>('a' + i)) + "-\xE6\x97\xA5";
    ASSERT_TRUE(CreateDirectoryW(WidePath(path).c_str(), nullptr)) << GetLastError();
    folders.push_back(path);
  }
  const std::string file = path + "\\caf\xC3\xA9.db";
  ASSERT_GT(file.size(), 300u);
  {
    HANDLE h =
        CreateFileW(WidePath(file).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD put = 0;
    WriteFile(h, "abc", 3, &put, nullptr);
    CloseHandle(h);
  }
  Sha256Digest digest;
  uint64_t size = 0;
  std::string error;
  EXPECT_TRUE(Sha256OfFile(file, digest, size, error)) << error;
  EXPECT_EQ(Sha256Hex(digest), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_FALSE(Sha256OfFile(path + "\\missing", digest, size, error));
  EXPECT_FALSE(error.empty());

  DeleteFileW(WidePath(file).c_str());
  for (auto it = folders.rbegin(); it != folders.rend(); ++it)
    RemoveDirectoryW(WidePath(*it).c_str());
}

}  // namespace
