// The report pieces on Windows itself: the same bytes as elsewhere, and the extension rule of
// the platform's own path function.
#include <windows.h>
#include <shlwapi.h>

#include <gtest/gtest.h>

#include <string>

#include "reports/report_types.h"
#include "reports/report_writers.h"
#include "tests/reports/report_test_util.h"

namespace {

using report_test::MakeTable;
using report_test::ReadBytes;
using report_test::TempFolder;

// The platform's function supplies the expected value, so no result is written down here. The
// names try its special cases: spaces after a dot, a trailing dot, several dots and a name that is
// all extension.
TEST(ReportsOnWindows, ExtensionIsRemovedAsThePlatformRemovesIt) {
  for (const char* name : {"notes.txt", "archive.tar.gz", "a.b.c", "report", ".profile",
                           "v1. final", "final v1.2", "trailing.", "x.y z.w", "dots..."}) {
    // PathRemoveExtensionA shortens the string in place, so it needs a writable copy.
    char buffer[MAX_PATH];
    lstrcpynA(buffer, name, MAX_PATH);
    PathRemoveExtensionA(buffer);
    EXPECT_EQ(std::string(RemoveFileExtension(name)), buffer) << name;
  }
}

// The line feed inside the title becomes CRLF, and the row ends must not become CR CR LF, as they
// would if a text-mode stream converted them again. The spaces around the visit count are trimmed.
TEST(ReportsOnWindows, LineFeedsBecomeCarriageReturnLineFeedOnce) {
  TempFolder folder;
  const std::string path = folder.File("r.csv");
  ASSERT_EQ(WriteCsvReport(path, MakeTable({{"http://a.example/", "one\ntwo", " 5 ", ""}})), 1);
  EXPECT_EQ(ReadBytes(path),
            "Visit Count,Visited Date, Website Title, Website URL\r\n"
            "5,,\"one\r\ntwo\",http://a.example/\r\n");
}

TEST(ReportsOnWindows, MissingFolderGivesTheMessageAndNoFile) {
  TempFolder folder;
  MessageRecorder log;
  const std::string path = folder.File("missing\\r.html");
  EXPECT_EQ(WriteHtmlReport(path, MakeTable({{"http://a.example/", "", "", ""}})), 0);
  ASSERT_EQ(log.shown.size(), 1u);
  EXPECT_EQ(log.shown[0].text, kMsgHtmlReportFailed);
  // The folder is asked for, not the file: the writer must not have created it either.
  EXPECT_EQ(GetFileAttributesA(folder.File("missing").c_str()), INVALID_FILE_ATTRIBUTES);
}

}  // namespace
