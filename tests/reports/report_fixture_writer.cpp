// Test tool: writes a report of rows given in a file, so scripts can open reports of chosen
// rows in a browser or an XML parser, and compare the exporter's reports with the writers'.
//   report_fixture_writer html|txt|xml|csv OUT ROWS
// ROWS holds one row per line: url, title, visits and date separated by tabs, with \n, \r, \t
// and \\ standing for a line feed, a carriage return, a tab and a backslash.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "core/message.h"
#include "history/history_table.h"
#include "reports/report_types.h"

namespace {

std::string Unescape(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 == text.size()) {
      out += text[i];
      continue;
    }
    const char c = text[++i];
    out += c == 'n' ? '\n' : c == 'r' ? '\r' : c == 't' ? '\t' : c;
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: report_fixture_writer html|txt|xml|csv OUT ROWS\n");
    return 2;
  }
  const std::string format = argv[1];
  const int type = format == "html"  ? REPORT_HTML
                   : format == "txt" ? REPORT_TEXT
                   : format == "xml" ? REPORT_XML
                   : format == "csv" ? REPORT_CSV
                                     : REPORT_NONE;
  std::ifstream rows(argv[3], std::ios::binary);
  if (type == REPORT_NONE || !rows) {
    std::fprintf(stderr, "report_fixture_writer: bad format or rows file\n");
    return 2;
  }
  HistoryTable table;
  table.EnableRowColors(true);
  std::string line;
  while (std::getline(rows, line)) {
    std::vector<std::string> cells(1);
    for (char c : line) {
      if (c == '\t') cells.emplace_back();
      else cells.back() += c;
    }
    cells.resize(4);
    table.AddHistoryRow(Unescape(cells[0]), Unescape(cells[1]), Unescape(cells[2]),
                        Unescape(cells[3]));
  }
  SetMessageHandler([](const std::string& text, const std::string&, unsigned) {
    std::fprintf(stderr, "%s\n", text.c_str());
    return WG_IDOK;
  });
  return WriteReport(type, argv[2], table) ? 0 : 1;
}
