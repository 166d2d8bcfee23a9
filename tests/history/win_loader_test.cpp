// The loader against the real Windows platform: a converter process started hidden writes the
// temp file, the loader scans it and deletes it.
#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "core/message.h"
#include "history/loader.h"

namespace {

std::string ProgramFolder() {
  char path[MAX_PATH];
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string s(path);
  return s.substr(0, s.rfind('\\') + 1);
}

// The system's own platform, except that the converter is the test's stand-in.
class StandInPlatform : public LoaderPlatform {
 public:
  bool GetFolderPath(ShellFolder f, std::string& p) override {
    return f == ShellFolder::AppData && real.GetFolderPath(f, p);
  }
  bool FileExists(const std::string& p) override { return real.FileExists(p); }
  bool ShellPathExists(const std::string& p) override { return real.ShellPathExists(p); }
  std::string GetTempFolder() override { return real.GetTempFolder(); }
  bool RunHiddenAndWait(const std::string& c) override { return real.RunHiddenAndWait(c); }
  bool RemoveFile(const std::string& p) override { return real.RemoveFile(p); }
  std::string MakePrivateFolder() override { return real.MakePrivateFolder(); }
  bool CopyFileBytes(const std::string& f, const std::string& t) override {
    return real.CopyFileBytes(f, t);
  }
  bool RemoveFolder(const std::string& f) override { return real.RemoveFolder(f); }
  std::string OwnConverterPath() override { return converter; }

  LoaderPlatform& real = SystemLoaderPlatform();
  std::string converter = ProgramFolder() + "standin_converter.exe";
};

TEST(WinLoader, StandInConverterRunsHiddenAndTempFileIsRemoved) {
  StandInPlatform platform;
  const std::string input = platform.GetTempFolder() + "wg loader input.plist";
  std::ofstream(input, std::ios::binary)
      << "<dict>\r\n<key></key>\r\n<string>http://r&amp;d.example/</string>\r\n"
         "<key>lastVisitedDate</key>\r\n<string>0</string>\r\n<key>title</key>\r\n"
         "<string>R&amp;D</string>\r\n<key>visitCount</key>\r\n<integer>9</integer>\r\n"
         "</dict>\r\n";
  HistoryTable table;
  ASSERT_EQ(LoadHistory(platform, " " + input + " ", table), 1);
  ASSERT_EQ(table.GetItemCount(), 1);
  EXPECT_EQ(table.GetItemText(0, COL_URL), "http://r&amp;d.example/");
  EXPECT_EQ(table.GetItemText(0, COL_TITLE), "R&amp;D");
  EXPECT_EQ(table.GetItemText(0, COL_VISITS), "9");
  EXPECT_EQ(table.GetItemText(0, COL_DATE), "01-01-2001  00:00:00");
  EXPECT_FALSE(platform.FileExists(platform.GetTempFolder() + "historytest.tmp"));
  DeleteFileA(input.c_str());
}

TEST(WinLoader, AFolderPassesTheCheckButConvertsToNothing) {
  StandInPlatform platform;
  HistoryTable table;
  std::string shown;
  auto previous = SetMessageHandler([&](const std::string& t, const std::string&, unsigned) {
    shown = t;
    return WG_IDOK;
  });
  EXPECT_EQ(LoadHistory(platform, platform.GetTempFolder(), table), 0);
  EXPECT_EQ(table.GetItemCount(), 0);
  EXPECT_EQ(shown, "");
  SetMessageHandler(previous);
}

TEST(WinLoader, FolderLookupsAndExistence) {
  LoaderPlatform& real = SystemLoaderPlatform();
  std::string appdata;
  ASSERT_TRUE(real.GetFolderPath(ShellFolder::AppData, appdata));
  EXPECT_TRUE(real.FileExists(appdata));  // a folder counts
  EXPECT_FALSE(real.FileExists(appdata + "\\no such file"));
  const std::string temp = real.GetTempFolder();
  ASSERT_FALSE(temp.empty());
  EXPECT_EQ(temp.back(), '\\');
}

}  // namespace
