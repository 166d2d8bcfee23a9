// The window's timeline of the rows shown, and the sites' reports of visits.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "history/row_filter.h"
#include "reports/report_writers.h"
#include "reports/timeline_report.h"
#include "tests/reports/report_test_util.h"

namespace {

using report_test::ReadBytes;
using report_test::TempFolder;

// Three visits for the tests below. Cell texts are HTML-escaped, as the table holds them, while
// the exact moment is passed beside the cells in microseconds since 1970.
HistoryTable Visits() {
  HistoryTable visits(kVisitsShape);
  HistoryRowBatch batch(kVisitsShape);
  // The first cell is the time in the local zone and the last the same time in UTC, here an hour
  // apart, so a test can tell which one was used.
  const std::string_view a[] = {"02-01-2001  01:00:00",
                                "http://a.example/?x=1&amp;y=2",
                                "Caf\xc3\xa9 &lt;1&gt;",
                                "",
                                "Yes",
                                "",
                                "http://from.example/",
                                "",
                                "This device",
                                "7",
                                "02-01-2001  00:00:00"};
  // The mirror of the first row: the flags set there are empty here and the other way round, and
  // the redirect is on the other side, so swapped columns would show.
  const std::string_view b[] = {"01-01-2001  00:00:00",
                                "http://b.example/",
                                "",
                                "Yes",
                                "",
                                "Yes",
                                "",
                                "http://to.example/",
                                "Synced",
                                "1",
                                "01-01-2001  00:00:00"};
  // A visit without a moment: it stays in the table but gets no line in the timeline.
  const std::string_view untimed[] = {"", "http://c.example/", "C", "", "", "", "", "", "42", "1",
                                      ""};
  batch.AddRow(a, 978393600000001);
  batch.AddRow(b, 978307200000000);
  batch.AddRow(untimed, kNoVisitTime);
  visits.AppendRows(std::move(batch));
  return visits;
}

// The timeline undoes the HTML escaping (&amp;amp; becomes &) and applies JSON's own, so the
// backslashes of the source path are doubled. The times come from the stored moment, not from the
// cells: the last microsecond of 978393600000001 appears nowhere in the cell text. The message is
// the URL with the title in brackets, or the URL alone without a title; an empty redirect is null.
// Two lines for three rows, each ended by a bare line feed.
TEST(TimelineReport, OneObjectALineForTheRowsShownWithTheirMoments) {
  TempFolder folder;
  const HistoryTable visits = Visits();
  const std::string path = folder.File("t.jsonl");
  ASSERT_EQ(WriteTimelineReport(path, visits, "C:\\h\\History.db"), 1);
  EXPECT_EQ(ReadBytes(path),
            "{\"datetime\":\"2001-01-02T00:00:00.000001Z\",\"timestamp\":978393600000001,"
            "\"timestamp_desc\":\"Visit Time\",\"message\":\"http://a.example/?x=1&y=2 "
            "(Caf\xc3\xa9 <1>)\",\"url\":\"http://a.example/?x=1&y=2\",\"title\":\"Caf\xc3\xa9 "
            "<1>\",\"visit_count\":7,\"data_type\":\"safari:history:visit\",\"source_file\":"
            "\"C:\\\\h\\\\History.db\",\"load_successful\":true,\"http_non_get\":true,"
            "\"synthesized\":false,\"origin\":0,\"redirect_source_url\":\"http://from.example/\","
            "\"redirect_destination_url\":null}\n"
            "{\"datetime\":\"2001-01-01T00:00:00.000000Z\",\"timestamp\":978307200000000,"
            "\"timestamp_desc\":\"Visit Time\",\"message\":\"http://b.example/\",\"url\":"
            "\"http://b.example/\",\"title\":\"\",\"visit_count\":1,\"data_type\":"
            "\"safari:history:visit\",\"source_file\":\"C:\\\\h\\\\History.db\","
            "\"load_successful\":false,\"http_non_get\":false,\"synthesized\":true,\"origin\":1,"
            "\"redirect_source_url\":null,\"redirect_destination_url\":\"http://to.example/\"}\n");
}

TEST(TimelineReport, VisitsReportAsSitesOfOneVisitEach) {
  HistoryTable visits = Visits();
  // Set before the time column is copied for the filter, so that the filter and the sites made
  // below both work on UTC.
  visits.ShowUtc(true);
  RowFilter filter;
  // All three URLs contain this word, so it is the first day below that drops the visit of 1
  // January and the one without a time.
  filter.search = "example";
  filter.from_day = 20010102;
  filter.url_column = VCOL_URL;
  filter.title_column = VCOL_TITLE;
  filter.date_column = VCOL_TIME;
  // MarkRows gives one mark per row of the columns handed to it, so the three copies must be taken
  // from the same table with no rows added in between.
  visits.SetFilter(std::make_shared<const std::vector<bool>>(MarkRows(
                       filter, visits.SnapshotColumn(VCOL_URL), visits.SnapshotColumn(VCOL_TITLE),
                       visits.SnapshotColumn(VCOL_TIME))),
                   {});
  const HistoryTable sites = SitesOfVisits(visits);
  ASSERT_EQ(sites.GetItemCount(), 1);
  // Text goes from one table to another here, so it stays escaped, unlike in the timeline.
  EXPECT_EQ(sites.GetItemText(0, COL_URL), "http://a.example/?x=1&amp;y=2");
  EXPECT_EQ(sites.GetItemText(0, COL_VISITS), "7");
  EXPECT_EQ(sites.GetItemText(0, COL_DATE), "02-01-2001  00:00:00") << "the zone shown";
}

// A row's marks go with it: into the timeline's line, and into the sites made of visits.
TEST(TimelineReport, ARowsSourceAndRecoveredPlaceGoWithIt) {
  TempFolder folder;
  HistoryTable visits(kVisitsShape);
  HistoryRowBatch batch(kVisitsShape);
  // The marks are set on the batch before the row is added, and from there they belong to the row.
  batch.SetRowSource("iPhone backup: Safari");
  batch.SetRowRecoveredFrom("free page 9 & more");
  const std::string_view gone[] = {"t", "http://gone.example/", "", "", "", "", "", "", "", "1",
                                   "u"};
  batch.AddRow(gone, 1000000);
  visits.AppendRows(std::move(batch));
  const std::string path = folder.File("t.jsonl");
  ASSERT_EQ(WriteTimelineReport(path, visits, "x"), 1);
  // These keys are written only for rows that have the marks: the lines expected in the first test
  // go from source_file straight to load_successful.
  EXPECT_NE(ReadBytes(path).find("\"source_file\":\"x\",\"source\":\"iPhone backup: Safari\","
                                 "\"recovered\":true,\"recovered_from\":\"free page 9 & more\","),
            std::string::npos);
  const HistoryTable sites = SitesOfVisits(visits);
  EXPECT_EQ(sites.GetItemText(0, COL_SOURCE), "iPhone backup: Safari");
  // The place is given as plain text. JSON keeps its & as it is, but the table's cell holds it
  // escaped as &amp;amp;.
  EXPECT_EQ(sites.GetItemText(0, COL_RECOVERED_FROM), "free page 9 &amp; more");
}

}  // namespace
