/*
 * Writes the history table as HTML, plain text, XML or CSV, one entry a row in table order. Each
 * public writer passes a body to WriteReportFile, which opens the file, runs the body and closes
 * the file, so success and failure are handled in one place. The bodies fetch cells through
 * ReadCell, which applies the width limit of the format. MarksOf decides before the first row
 * whether the source and recovery columns appear, because a header and its rows must agree on
 * them.
 */
#include "reports/report_writers.h"

#include <cstring>
#include <string_view>

#include "core/message.h"
#include "core/text.h"
#include "reports/report_file.h"
#include "wayglean_settings.h"

namespace {

// Cell widths as the readers' buffers hold them, terminating NUL included.
constexpr size_t kHtmlCellWidth = 1000;
constexpr size_t kTextCellWidth = 10000;
// Turns off the width limit in ReadCell; the cut at the first NUL still applies.
constexpr size_t kWholeCell = std::string_view::npos;

// A cell as a reader with a buffer of `width` bytes sees it: at most width - 1 bytes, and
// ending at its first NUL, as the C string it is read into does.
HistoryCell ReadCell(const HistoryTable& table, int row, int column, size_t width) {
  HistoryCell text = table.CellText(row, column);
  // One byte of the width is kept for the terminating NUL, so a width of 1000 lets at most 999
  // bytes through.
  if (width != kWholeCell && text.size() > width - 1) text.CutTo(width - 1);
  const void* nul = std::memchr(text.View().data(), '\0', text.size());
  if (nul) text.CutTo(static_cast<size_t>(static_cast<const char*>(nul) - text.View().data()));
  return text;
}

// The marks' columns a report adds: those that some row written carries. A report of one live
// history has neither and is as it always was.
struct MarksShown {
  bool source = false, recovered = false;
};
MarksShown MarksOf(const HistoryTable& table) {
  MarksShown shown;
  // When both counts are zero no row can carry a mark, and the walk over the table is spared.
  if (table.RowsWithSource() == 0 && table.RecoveredRows() == 0) return shown;
  // The walk ends as soon as both marks have been seen; a table that lacks one of them is read to
  // its last row.
  for (int i = 0; i < table.GetItemCount() && !(shown.source && shown.recovered); ++i) {
    shown.source = shown.source || !table.CellText(i, COL_SOURCE).empty();
    shown.recovered = shown.recovered || !table.CellText(i, COL_RECOVERED_FROM).empty();
  }
  return shown;
}

// A field of the CSV's marks, quoted as RFC 4180 asks: these columns are new, so nothing relies
// on the older columns' way.
void WriteCsvField(ReportFile& f, std::string_view text) {
  // The separating comma is part of this function's output, so callers write none before it. An
  // empty text still gives a pair of quotes, and a"b gives ,"a""b". Unlike WriteExact, Write turns
  // a line feed inside the value into carriage return + line feed.
  f.Write(",\"");
  for (size_t at = 0;;) {
    const size_t quote = text.find('"', at);
    f.Write(
        text.substr(at, quote == std::string_view::npos ? std::string_view::npos : quote - at + 1));
    if (quote == std::string_view::npos) break;
    f.Write("\"");
    // After a quote in the last position, at equals the text's size; find then gives npos and
    // substr gives an empty piece, which ends the loop.
    at = quote + 1;
  }
  f.Write("\"");
}

// The body runs only on an open file and need not check its writes: ReportFile remembers a failure
// and Close returns it. The message therefore appears for a file that could not be opened and for
// one that could not be completed. The result is 1 or 0.
template <typename Body>
int WriteReportFile(const std::string& path, const char* failure_message, Body body) {
  ReportFile file;
  if (file.Open(path)) {
    body(file);
    if (file.Close()) return 1;
  }
  ShowMessage(failure_message, WG_MB_OK | WG_MB_ICONERROR);
  return 0;
}

}  // namespace

int WriteHtmlReport(const std::string& path, const HistoryTable& table) {
  const MarksShown marks = MarksOf(table);
  // The lambda holds marks and table by reference, which is sound because WriteReportFile runs it
  // before returning and does not keep it.
  return WriteReportFile(path, kMsgHtmlReportFailed, [&](ReportFile& f) {
    f.Write(
        "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\" "
        "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd\">");
    f.Write("<html xmlns=\"http://www.w3.org/1999/xhtml\">");
    f.Write("<head> <meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\" />");
    f.Write("<title>Safari Browser History Report by Wayglean</title>");
    f.Write("<style> table { border-collapse:collapse; table-layout:auto; }");
    f.Write(
        "th { font-family:\"Times New Roman\", Times, serif; font-size:medium;color:#111;"
        "background-color:#ccc; border:1px solid #aaa; }");
    f.Write(
        "td { font-family:Verdana;font-weight:normal; font-size:10px; height:25px; "
        "border:1px solid  #ccc; }");
    f.Write("tr.firstrow { background-color:#f2f2ff; color:black; }");
    f.Write("tr.secondrow { background-color:#ffffff; color:black; }");
    f.Write("tr { color:black;  }");
    f.Write(".footer { font-family:verdana; font-size:12px; color:black; }");
    f.Write("</style> </head>");
    f.Write("<body style=\"width:98%\">");
    f.Write(
        "<br><center><h1 style='color:black;text-shadow: 1px 1px 2px #C0C0C0;"
        "font-family: Arial;'> Safari Browser History Report </h1> </center>");
    f.Write("<br><p class=\"footer\" style=\"color:#6C6CFF\"> <b> ");
    f.Write(
        "<table width=100% cellpadding=10 cellspacing=10> <tr style=\"height:35px\"> "
        "<th style=\"width:50px\"  nowrap=\"nowrap\">Index</th>  "
        "<th style=\"width:30%\" >Website Title</th>   ");
    f.Write(
        " <th style=\"width:120px\" nowrap=\"nowrap\">Visited Count</th> "
        "<th style=\"width:140px\" nowrap=\"nowrap\">Visited Date</th> ");
    // The optional headers stand between the date and the URL; the row loop below must add its
    // cells under the same conditions and in the same place, or the columns shift.
    if (marks.source) f.Write("<th nowrap=\"nowrap\">Source</th> ");
    if (marks.recovered) f.Write("<th nowrap=\"nowrap\">Recovered From</th> ");
    f.Write("<th nowrap=\"wrap\" style='text-align:left'>Website URL</th>  </tr>");

    for (int i = 0; i < table.GetItemCount(); ++i) {
      // Row 0 takes the first style and row 1 the second, in alternation, while the index shown
      // counts from 1.
      f.Write(i % 2 == 0 ? "<tr class=\"firstrow\">" : "<tr class=\"secondrow\">");
      const std::string number = std::to_string(i + 1);
      auto cell = [&](std::string_view text) {
        f.Write("<td>");
        f.Write(text);
        f.Write("</td>");
      };
      cell(number);
      // These three follow the order of the Title, Visited Count and Visited Date headers.
      for (int column : {COL_TITLE, COL_VISITS, COL_DATE})
        cell(ReadCell(table, i, column, kHtmlCellWidth));
      if (marks.source) cell(ReadCell(table, i, COL_SOURCE, kHtmlCellWidth));
      if (marks.recovered) cell(ReadCell(table, i, COL_RECOVERED_FROM, kHtmlCellWidth));
      // The URL goes last, under the last header.
      cell(ReadCell(table, i, COL_URL, kHtmlCellWidth));
      f.Write("</tr>");
    }

    f.Write("</table> <br/>");
    f.Write(
        "<br><hr/><div class=\"footer\"> Report generated by <b>'Wayglean'</b> Application "
        "(version " PRODUCT_VERSION ") from ");
    f.Write("<a href=\"" PRODUCT_WEB_PAGE "\">" MAKER_WEB_HOST "</a> </div> ");
    f.Write(" <br/> </body> </html> ");
  });
}

int WriteTextReport(const std::string& path, const HistoryTable& table) {
  const MarksShown marks = MarksOf(table);
  return WriteReportFile(path, kMsgReportFailed, [&](ReportFile& f) {
    f.Write("\n" + std::string(37, ' ') + "Safari History Report");
    f.Write("\n\n\n\n");
    // The line feeds at both ends put the dashes on a line of their own; the next entry's leading
    // line feed then leaves a blank line.
    const std::string separator = "\n" + std::string(84, '-') + "\n";
    for (int i = 0; i < table.GetItemCount(); ++i) {
      f.Write("\n Website URL: ");
      f.Write(ReadCell(table, i, COL_URL, kTextCellWidth));
      f.Write("\n Website Title: ");
      f.Write(ReadCell(table, i, COL_TITLE, kTextCellWidth));
      f.Write("\n Visit Count: ");
      f.Write(ReadCell(table, i, COL_VISITS, kTextCellWidth));
      f.Write("\n Visited Date: ");
      f.Write(ReadCell(table, i, COL_DATE, kTextCellWidth));
      // Once any row has a source, every entry gets this line, even when its own source is empty.
      // The recovery line below is decided row by row instead, so marks.recovered is not consulted
      // here.
      if (marks.source) {
        f.Write("\n Source: ");
        f.Write(ReadCell(table, i, COL_SOURCE, kTextCellWidth));
      }
      // A recovered row says so; a live one, as ever, says nothing of it.
      const HistoryCell place = ReadCell(table, i, COL_RECOVERED_FROM, kTextCellWidth);
      if (!place.empty()) {
        f.Write("\n Recovered From: ");
        f.Write(place);
      }
      f.Write(separator);
    }
    f.Write("\n\n\n" + std::string(84, '_'));
    f.Write("\n Produced by Wayglean from " MAKER_WEB_SITE "\n\n\n");
  });
}

int WriteXmlReport(const std::string& path, const HistoryTable& table) {
  // No MarksOf is needed: there is no header to agree with, and each website element simply leaves
  // out a mark it does not have.
  return WriteReportFile(path, kMsgReportFailed, [&](ReportFile& f) {
    // An XML declaration must be the very first thing in the file, so line feeds lead the pieces
    // that follow and none comes before this one.
    f.Write("<?xml version='1.0' encoding='UTF-8'?>");
    f.Write("\n<!-- Safari History Report generated by Wayglean -->");
    f.Write("\n<!-- For latest version visit " PRODUCT_WEB_PAGE " -->");
    f.Write("\n\n\n<history_list>");
    for (int i = 0; i < table.GetItemCount(); ++i) {
      f.Write("\n\n<website>\n   <website_url>");
      f.Write(ReadCell(table, i, COL_URL, kTextCellWidth));
      f.Write("</website_url>\n   <website_title>");
      f.Write(ReadCell(table, i, COL_TITLE, kTextCellWidth));
      f.Write("</website_title>\n   <visits>");
      f.Write(ReadCell(table, i, COL_VISITS, kTextCellWidth));
      f.Write("</visits>\n   <visited_date>");
      f.Write(ReadCell(table, i, COL_DATE, kTextCellWidth));
      f.Write("</visited_date>");
      // An empty source writes no element at all, so a reader of the file must treat source and
      // recovered_from as optional.
      const HistoryCell source = ReadCell(table, i, COL_SOURCE, kTextCellWidth);
      if (!source.empty()) {
        f.Write("\n   <source>");
        f.Write(source);
        f.Write("</source>");
      }
      const HistoryCell place = ReadCell(table, i, COL_RECOVERED_FROM, kTextCellWidth);
      if (!place.empty()) {
        f.Write("\n   <recovered_from>");
        f.Write(place);
        f.Write("</recovered_from>");
      }
      f.Write("\n</website>");
    }
    f.Write("\n\n</history_list>");
  });
}

int WriteCsvReport(const std::string& path, const HistoryTable& table) {
  const MarksShown marks = MarksOf(table);
  return WriteReportFile(path, kMsgCsvReportFailed, [&](ReportFile& f) {
    // The names after the second comma begin with a space, which is part of the header text; a
    // reader that looks columns up by name has to allow for it.
    f.Write("Visit Count,Visited Date, Website Title, Website URL");
    // The marks come after the URL here, not before it as in the HTML report, so the first four
    // columns keep their places whether or not marks are shown.
    if (marks.source) f.Write(", Source");
    if (marks.recovered) f.Write(", Recovered From");
    f.Write("\n");
    for (int i = 0; i < table.GetItemCount(); ++i) {
      f.Write(TrimWhiteSpace(ReadCell(table, i, COL_VISITS, kWholeCell)));
      f.Write(",");
      f.Write(TrimWhiteSpace(ReadCell(table, i, COL_DATE, kWholeCell)));
      f.Write(",");
      // Quoted only when longer than one byte; shorter titles leave the field empty. Nothing
      // inside is escaped.
      const HistoryCell title_cell = ReadCell(table, i, COL_TITLE, kWholeCell);
      // The cell has a name of its own so that a view into it stays valid through the writes
      // below; a temporary would be gone after this statement.
      const std::string_view title = TrimWhiteSpace(title_cell);
      if (title.size() > 1) {
        f.Write("\"");
        f.Write(title);
        f.Write("\",");
      } else {
        // The comma is written even without a title, which keeps the URL in the fourth column.
        f.Write(",");
      }
      f.Write(TrimWhiteSpace(ReadCell(table, i, COL_URL, kWholeCell)));
      // No comma is written between the URL and the marks, since WriteCsvField begins with its
      // own. A row without a mark still gets an empty quoted field, so the column count matches
      // the header.
      if (marks.source) WriteCsvField(f, ReadCell(table, i, COL_SOURCE, kWholeCell));
      if (marks.recovered) WriteCsvField(f, ReadCell(table, i, COL_RECOVERED_FROM, kWholeCell));
      f.Write("\n");
    }
  });
}
