/*
 * Checks how one number, the report type, leads to a save dialog's filter entry, a file extension
 * and a writer. The type is also the dialog's filter index, counted from 1, so the table's order,
 * the filter string and the type values have to change together. The path test covers the step
 * from the name a user chose to the name written, and the last test goes on to real files in a
 * temporary folder. A number without an entry gives null, an empty path or 0, depending on the
 * function asked.
 */
#include <gtest/gtest.h>

#include <string>

#include "reports/report_types.h"
#include "tests/reports/report_test_util.h"

namespace {

using report_test::MakeTable;
using report_test::ReadBytes;
using report_test::TempFolder;

TEST(ReportTypes, FilterStringListsTheTypesInFilterIndexOrder) {
  std::string filter;
  for (int index = 1; index <= 5; ++index) {
    const ReportTypeInfo* info = FindReportType(index);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->type, index);
    EXPECT_EQ(std::string("*") + info->extension, info->pattern);
    filter += std::string(info->filter_text) + "|" + info->pattern + "|";
  }
  // Each entry adds its text and its pattern, both ended by "|"; one more "|" closes the whole
  // list.
  EXPECT_EQ(filter + "|", kReportFilter);
  EXPECT_TRUE(FindReportType(REPORT_HTML)->open_in_shell);
  EXPECT_FALSE(FindReportType(REPORT_CSV)->open_in_shell);
  EXPECT_EQ(std::string(FindReportType(REPORT_TIMELINE)->filter_text), "Timeline (JSON Lines)");
  EXPECT_FALSE(FindReportType(REPORT_TIMELINE)->open_in_shell);
  for (int index : {-1, 0, 6}) EXPECT_EQ(FindReportType(index), nullptr) << index;
}

TEST(ReportTypes, ReportPathTakesTheFilterExtensionInPlaceOfTheTypedOne) {
  struct Case {
    const char* chosen;
    int filter;
    const char* path;
  };
  // Only what follows the last dot of the last path part is replaced: archive.tar.gz keeps .tar,
  // and the dot in my.reports is left alone. In "final v1.2" the ".2" counts as an extension, and
  // .profile is nothing but extension. A name without a folder still gets the joining backslash,
  // and an unknown filter gives an empty path.
  const Case cases[] = {
      {"C:\\Users\\me\\notes.txt", REPORT_HTML, "C:\\Users\\me\\notes.html"},
      {"C:\\Users\\me\\report", REPORT_TEXT, "C:\\Users\\me\\report.txt"},
      {"C:\\Users\\me\\archive.tar.gz", REPORT_XML, "C:\\Users\\me\\archive.tar.xml"},
      {"C:\\Users\\me\\a.b.c", REPORT_CSV, "C:\\Users\\me\\a.b.csv"},
      {"C:\\my.reports\\history", REPORT_CSV, "C:\\my.reports\\history.csv"},
      // A dot that a space follows starts no extension.
      {"C:\\r\\v1. final", REPORT_HTML, "C:\\r\\v1. final.html"},
      {"C:\\r\\final v1.2", REPORT_HTML, "C:\\r\\final v1.html"},
      {"C:\\r\\.profile", REPORT_TEXT, "C:\\r\\.txt"},
      {"report.txt", REPORT_HTML, "\\report.html"},
      {"C:\\r\\notes.txt", 0, ""},
      {"C:\\r\\notes.txt", REPORT_TIMELINE, "C:\\r\\notes.jsonl"},
      {"C:\\r\\notes.txt", 6, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(BuildReportPath(c.chosen, c.filter), c.path) << c.chosen << " / " << c.filter;
}

TEST(ReportTypes, WriteReportRunsTheWriterOfTheType) {
  TempFolder folder;
  MessageRecorder log;
  const HistoryTable table = MakeTable({{"http://a.example/", "Title", "1", ""}});
  const std::pair<int, std::string> starts[] = {
      {REPORT_HTML, "<!DOCTYPE html"},
      {REPORT_TEXT, "\r\n                                     Safari History Report"},
      {REPORT_XML, "<?xml version='1.0'"},
      {REPORT_CSV, "Visit Count,Visited Date"},
  };
  for (const auto& [type, start] : starts) {
    // The name has no extension, so the type alone can have chosen the writer.
    const std::string path = folder.File("r" + std::to_string(type));
    EXPECT_EQ(WriteReport(type, path, table), 1);
    EXPECT_EQ(ReadBytes(path).compare(0, start.size(), start), 0) << type;
  }
  // Type 5 has an entry in the table, yet WriteReport writes nothing for it, just as for 0: no
  // file and no message.
  for (int type : {0, 5}) {
    const std::string path = folder.File("none" + std::to_string(type));
    EXPECT_EQ(WriteReport(type, path, table), 0);
    EXPECT_FALSE(std::filesystem::exists(path));
  }
  EXPECT_TRUE(log.shown.empty());
}

}  // namespace
