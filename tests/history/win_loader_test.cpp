// The loader against the real Windows platform: a converter process started hidden writes the
// temp file, the loader scans it and deletes it.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "core/handle_win.h"
#include "history/loader.h"
#include "tests/support/message_recorder.h"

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
  bool RunHiddenAndWait(const std::string& c, const std::atomic<bool>* cancel) override {
    return real.RunHiddenAndWait(c, cancel);
  }
  bool RemoveFile(const std::string& p) override { return real.RemoveFile(p); }
  std::string MakePrivateFolder() override { return real.MakePrivateFolder(); }
  CopyResult CopyFileBytes(const std::string& f, const std::string& t) override {
    return real.CopyFileBytes(f, t);
  }
  bool RemoveFolder(const std::string& f) override { return real.RemoveFolder(f); }
  void RemoveStalePrivateFolders() override { real.RemoveStalePrivateFolders(); }
  FileStamp StampFile(const std::string& p, size_t head) override {
    return real.StampFile(p, head);
  }
  std::string OwnConverterPath() override { return converter; }

  LoaderPlatform& real = SystemLoaderPlatform();
  std::string converter = ProgramFolder() + "standin_converter.exe";
};

TEST(WinLoader, StandInConverterRunsHiddenAndTempFileIsRemoved) {
  StandInPlatform platform;
  const std::string temp_file = platform.GetTempFolder() + "historytest.tmp";
  const std::string started = temp_file + ".started";
  DeleteFileA(started.c_str());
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
  EXPECT_FALSE(platform.FileExists(temp_file));

  // The converter saw the window-show flag with "hidden", and the command line as built: the
  // trimmed history path, each path quoted. The loader waited for it, so its record is whole.
  std::ifstream record(started, std::ios::binary);
  const std::string seen((std::istreambuf_iterator<char>(record)),
                         std::istreambuf_iterator<char>());
  record.close();
  EXPECT_EQ(seen, "flags=" + std::to_string(STARTF_USESHOWWINDOW) +
                      " show=" + std::to_string(SW_HIDE) + "\n\"" + platform.converter +
                      "\" -convert xml1 -s -o \"" + temp_file + "\" \"" + input + "\"");
  DeleteFileA(started.c_str());
  DeleteFileA(input.c_str());
}

TEST(WinLoader, AFolderPassesTheCheckButConvertsToNothing) {
  StandInPlatform platform;
  // A converted file left by an earlier load must not be read as this one's rows.
  std::ofstream(platform.GetTempFolder() + "historytest.tmp", std::ios::binary)
      << "<dict>\n<key></key>\n<string>http://stale.example/</string>\n</dict>\n";
  HistoryTable table;
  MessageRecorder messages;
  EXPECT_EQ(LoadHistory(platform, platform.GetTempFolder(), table), 0);
  EXPECT_EQ(table.GetItemCount(), 0);
  EXPECT_TRUE(messages.shown.empty());
  DeleteFileA((platform.GetTempFolder() + "historytest.tmp.started").c_str());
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

// The databases made for the Windows tests (history_db_fixtures in CTest).
std::string DbFixture(const std::string& kind) {
  const char* folder = std::getenv("WG_DB_FIXTURES");
  std::string path = std::string("Z:") + (folder ? folder : "") + "/" + kind + "/";
  for (char& c : path)
    if (c == '/') c = '\\';
  return path;
}

// Every file of a folder: its bytes and its last write time.
std::map<std::string, std::tuple<std::string, DWORD, DWORD>> Snapshot(const std::string& folder) {
  std::map<std::string, std::tuple<std::string, DWORD, DWORD>> files;
  WIN32_FIND_DATAA found;
  const CFindHandle search(FindFirstFileA((folder + "*").c_str(), &found));
  if (!search) return files;
  do {
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    std::ifstream in(folder + found.cFileName, std::ios::binary);
    files[found.cFileName] = {std::string(std::istreambuf_iterator<char>(in), {}),
                              found.ftLastWriteTime.dwLowDateTime,
                              found.ftLastWriteTime.dwHighDateTime};
  } while (FindNextFileA(search.get(), &found));
  return files;
}

int CountFolders(const std::string& pattern) {
  int count = 0;
  WIN32_FIND_DATAA found;
  const CFindHandle search(FindFirstFileA(pattern.c_str(), &found));
  if (!search) return 0;
  do ++count;
  while (FindNextFileA(search.get(), &found));
  return count;
}

// A database that the browser still has open for writing, with rows only in its log, under a
// temp folder whose name is not ASCII: read from a private copy that goes away afterwards, and
// the evidence keeps its bytes and times.
TEST(WinLoader, ADatabaseInUseIsReadFromAPrivateCopy) {
  StandInPlatform platform;
  const std::string temp = platform.GetTempFolder();
  const std::string evidence = temp + "wg-db-evidence\\";
  const std::string own_temp = temp + "wg-t\xe9mp\\";  // an e acute in the ANSI code page
  CreateDirectoryA(evidence.c_str(), nullptr);
  CreateDirectoryA(own_temp.c_str(), nullptr);
  for (const char* name : {"History.db", "History.db-wal", "History.db-shm"})
    ASSERT_TRUE(CopyFileA((DbFixture("wal") + name).c_str(), (evidence + name).c_str(), FALSE))
        << DbFixture("wal") + name;
  const std::string db = evidence + "History.db";
  CFileHandle browser(CreateFileA(db.c_str(), GENERIC_READ | GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                                  nullptr));
  ASSERT_TRUE(browser);
  const auto before = Snapshot(evidence);
  ASSERT_EQ(before.size(), 3u);
  SetEnvironmentVariableA("TMP", own_temp.c_str());

  HistoryTable table;
  MessageRecorder messages;
  EXPECT_EQ(LoadHistory(platform, db, table), 1);
  SetEnvironmentVariableA("TMP", temp.c_str());
  browser.reset();

  EXPECT_TRUE(messages.shown.empty());
  ASSERT_EQ(table.GetItemCount(), 2);
  EXPECT_EQ(table.GetItemText(0, COL_URL), "http://only-in-the-log.example/");
  EXPECT_EQ(table.GetItemText(1, COL_TITLE), "In the file");
  EXPECT_EQ(Snapshot(evidence), before);
  EXPECT_EQ(CountFolders(own_temp + "*"), 2) << "only . and ..: the copy is gone";
  for (const auto& file : before) DeleteFileA((evidence + file.first).c_str());
  RemoveDirectoryA(evidence.c_str());
  RemoveDirectoryA(own_temp.c_str());
}

TEST(WinLoader, DatabasesThatCannotBeReadAreToldApart) {
  StandInPlatform platform;
  for (const auto& [kind, message] :
       {std::pair<const char*, const char*>{"damaged", kMsgLoaderDbDamaged},
        {"foreign", kMsgLoaderDbNotHistory}}) {
    HistoryTable table;
    MessageRecorder messages;
    EXPECT_EQ(LoadHistory(platform, DbFixture(kind) + "History.db", table), 0) << kind;
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{message});
    EXPECT_EQ(table.GetItemCount(), 0);
  }
}

}  // namespace
