/*
 * Writes the rows of a history table as JSON Lines and can also turn a table of visits into a
 * table of sites. WriteTimelineReport picks the columns by the table's shape, builds each object
 * in one string through the small field helpers, and hands the finished line to the report file.
 * The helpers append to that string in call order, so the order of the calls is the order of the
 * fields. SitesOfVisits does not touch the file: it gives the site reports a table they can read.
 */
#include "reports/timeline_report.h"

#include "core/iso_time.h"
#include "core/json.h"
#include "core/message.h"
#include "core/text.h"
#include "core/xml_refs.h"
#include "reports/report_file.h"

namespace {

constexpr std::string_view kYes = "Yes";

void Field(std::string& line, const char* name) {
  // The line starts as "{", one character long, so the first field gets no comma: "{" becomes
  // {"datetime": and the next field adds ,"timestamp": after the value. A line not started with
  // "{" would break this test.
  line += line.size() > 1 ? ",\"" : "\"";
  line += name;
  line += "\":";
}

void TextField(std::string& line, const char* name, std::string_view cell) {
  Field(line, name);
  AppendJsonString(cell, line, true);
}

void TextOrNull(std::string& line, const char* name, std::string_view cell) {
  // Here an empty cell means no redirect, and null says so; TextField would write an empty string.
  if (cell.empty()) {
    Field(line, name);
    AppendJsonNull(line);
  } else {
    TextField(line, name, cell);
  }
}

// The count a cell holds, or null for an empty one.
void CountField(std::string& line, const char* name, std::string_view cell) {
  Field(line, name);
  if (cell.empty()) AppendJsonNull(line);
  else AppendJsonInt(ParseLeadingInt64(cell), line);
}

// What the Visits view writes of a visit's origin, back to the browser's number.
void OriginField(std::string& line, std::string_view cell) {
  Field(line, "origin");
  if (cell.empty()) AppendJsonNull(line);
  else if (cell == "This device") AppendJsonInt(0, line);
  else if (cell == "Synced") AppendJsonInt(1, line);
  else AppendJsonInt(ParseLeadingInt64(cell), line);
}

}  // namespace

int WriteTimelineReport(const std::string& path, const HistoryTable& table,
                        const std::string& source_file) {
  // The shape decides both the columns read and the fields written, so a row of sites gets none of
  // the visit fields further down.
  const bool visits = table.Shape() == kVisitsShape;
  // The columns of either shape, as plain numbers: the two shapes' enums are not to be mixed.
  const int url = visits ? int{VCOL_URL} : int{COL_URL};
  const int title = visits ? int{VCOL_TITLE} : int{COL_TITLE};
  const int count = visits ? int{VCOL_SITE_VISITS} : int{COL_VISITS};
  ReportFile file;
  if (file.Open(path)) {
    std::string line;
    for (int row = 0; row < table.GetItemCount(); ++row) {
      const VisitTime time = table.RowTime(row);
      // Skipped before the line is begun, so a row without a moment leaves no blank or partial
      // line.
      if (time == kNoVisitTime) continue;
      line = "{";
      Field(line, "datetime");
      line += '"';
      AppendIsoUtcMicros(time, line);
      line += '"';
      Field(line, "timestamp");
      AppendJsonInt(time, line);
      TextField(line, "timestamp_desc", visits ? "Visit Time" : "Last Visited Time");
      const HistoryCell url_cell = table.CellText(row, url);
      const HistoryCell title_cell = table.CellText(row, title);
      std::string message(url_cell);
      if (!title_cell.empty()) message += " (" + std::string(title_cell) + ")";
      TextField(line, "message", message);
      TextField(line, "url", url_cell);
      TextField(line, "title", title_cell);
      CountField(line, "visit_count", table.CellText(row, count));
      TextField(line, "data_type", visits ? "safari:history:visit" : "safari:history:item");
      TextField(line, "source_file", source_file);
      const HistoryCell source = table.CellText(row, table.Shape().SourceColumn());
      // An empty source or recovery place leaves its field out altogether, unlike the redirect
      // fields, which stay as null.
      if (!source.empty()) TextField(line, "source", source);
      const HistoryCell place = table.CellText(row, table.Shape().RecoveredColumn());
      if (!place.empty()) {
        Field(line, "recovered");
        AppendJsonBool(true, line);
        TextField(line, "recovered_from", place);
      }
      if (visits) {
        Field(line, "load_successful");
        // The column tells of failure and the field of success, so the test is turned round: "Yes"
        // gives false.
        AppendJsonBool(table.CellText(row, VCOL_FAILED) != kYes, line);
        Field(line, "http_non_get");
        AppendJsonBool(table.CellText(row, VCOL_POST) == kYes, line);
        Field(line, "synthesized");
        AppendJsonBool(table.CellText(row, VCOL_SYNTHESIZED) == kYes, line);
        OriginField(line, table.CellText(row, VCOL_ORIGIN));
        TextOrNull(line, "redirect_source_url", table.CellText(row, VCOL_REDIRECT_FROM));
        TextOrNull(line, "redirect_destination_url", table.CellText(row, VCOL_REDIRECT_TO));
      }
      line += "}\n";
      // One JSON object a line: the line feed is the format's, not the text mode's.
      file.WriteExact(line);
    }
    // Results of the single writes are not looked at in the loop; Close reports a failure among
    // them. A failed Open skips to the same message.
    if (file.Close()) return 1;
  }
  ShowMessage(kMsgTimelineReportFailed, WG_MB_OK | WG_MB_ICONERROR);
  return 0;
}

// Makes one row per visit without merging: three visits to one URL give three rows, each with the
// site's own count. Both marks are set again before each row is added, even when empty, so one
// row's marks do not stand for the next.
HistoryTable SitesOfVisits(const HistoryTable& visits) {
  HistoryTable sites;
  for (int row = 0; row < visits.GetItemCount(); ++row) {
    // The marks are kept as cells keep text; the sink takes them as words.
    sites.SetRowSource(DecodeXmlReferences(visits.CellText(row, VCOL_SOURCE)));
    sites.SetRowRecoveredFrom(DecodeXmlReferences(visits.CellText(row, VCOL_RECOVERED_FROM)));
    sites.AddDatedRow(visits.CellText(row, VCOL_URL), visits.CellText(row, VCOL_TITLE),
                      visits.CellText(row, VCOL_SITE_VISITS), visits.CellText(row, VCOL_TIME), {},
                      visits.RowTime(row));
  }
  return sites;
}
