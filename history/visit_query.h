// The columns of history_visits that both readers of the visits ask for, in the order they
// ask for them. The columns that older versions of the browser's file may lack are read as
// NULL. Inside the history library only.
#pragma once

#include <string>

constexpr const char* kVisitColumns[] = {"id",          "history_item",    "visit_time",
                                         "title",       "load_successful", "http_non_get",
                                         "synthesized", "redirect_source", "redirect_destination",
                                         "origin"};
enum VisitQueryColumn {
  kVisitId,
  kVisitItem,
  kVisitTime,
  kVisitTitle,
  kLoadSuccessful,
  kHttpNonGet,
  kSynthesized,
  kRedirectSource,
  kRedirectDestination,
  kOrigin,
  kVisitQueryColumns
};
static_assert(sizeof kVisitColumns / sizeof *kVisitColumns == kVisitQueryColumns,
              "a name for every column");
// Every version of the file has the columns before this one.
constexpr int kRequiredVisitColumns = kLoadSuccessful;

// "SELECT " and the columns, with NULL for a column that the file's version has not (`there`,
// one a column). The names are ours, never the file's.
inline std::string VisitColumnsSelect(const bool (&there)[kVisitQueryColumns]) {
  std::string sql = "SELECT ";
  for (int c = 0; c < kVisitQueryColumns; ++c) {
    if (c) sql += ", ";
    sql += there[c] || c < kRequiredVisitColumns ? kVisitColumns[c] : "NULL";
  }
  return sql;
}
