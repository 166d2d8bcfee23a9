// The four cells of the rows a scan or a read hands over, collected for comparison.
#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "history/history_table.h"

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
