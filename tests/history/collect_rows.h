// The four cells of the rows a scan or a read hands over, collected for comparison.
#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "history/history_table.h"

// Copies the string views that a reader passes to a HistoryRowSink into owned strings, which tests
// can compare with == and GoogleTest can print through the PrintTo overloads. CollectRows takes
// plain rows; CollectVisits also asks for visits and sends the plain part of each dated row
// through AddHistoryRow, so its site rows compare directly with those of CollectRows.
struct CollectedRow {
  std::string url, title, visits, date;
  bool operator==(const CollectedRow& o) const {
    return url == o.url && title == o.title && visits == o.visits && date == o.date;
  }
};

inline void PrintTo(const CollectedRow& r, std::ostream* os) {
  *os << "{" << r.url << " | " << r.title << " | " << r.visits << " | " << r.date << "}";
}

class CollectRows : public HistoryRowSink {
 public:
  void AddHistoryRow(std::string_view url, std::string_view title, std::string_view visits,
                     std::string_view date) override {
    rows.push_back({std::string(url), std::string(title), std::string(visits), std::string(date)});
  }
  std::vector<CollectedRow> rows;
};

// The visits a read hands over, with each row's UTC date and moment; the sites' rows too.
struct CollectedVisit {
  std::vector<std::string> cells;
  std::string utc;
  VisitTime time;
  bool operator==(const CollectedVisit& o) const {
    return cells == o.cells && utc == o.utc && time == o.time;
  }
};

inline void PrintTo(const CollectedVisit& v, std::ostream* os) {
  *os << "{";
  for (const std::string& cell : v.cells) *os << cell << " | ";
  *os << v.utc << " | " << v.time << "}";
}

class CollectVisits : public CollectRows {
 public:
  bool WantsVisits() const override { return true; }
  void AddDatedRow(std::string_view url, std::string_view title, std::string_view visits,
                   std::string_view date, std::string_view utc_date, VisitTime time) override {
    // Both lists grow by one for each call, so entry i of site_times belongs to entry i of rows as
    // long as the rows arrive through this method.
    AddHistoryRow(url, title, visits, date);
    site_times.emplace_back(std::string(utc_date), time);
  }
  void AddVisitRow(const std::string_view* cells, std::string_view utc_date,
                   VisitTime time) override {
    // The pointer carries no length: the caller must supply kVisitTextColumns views.
    visits.push_back(
        {std::vector<std::string>(cells, cells + kVisitTextColumns), std::string(utc_date), time});
  }
  std::vector<std::pair<std::string, VisitTime>> site_times;
  std::vector<CollectedVisit> visits;
};
