// The four cells of the rows a scan or a read hands over, collected for comparison.
#pragma once

#include <ostream>
#include <string>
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
  void AddHistoryRow(const std::string& url, const std::string& title, const std::string& visits,
                     const std::string& date) override {
    rows.push_back({url, title, visits, date});
  }
  std::vector<CollectedRow> rows;
};
