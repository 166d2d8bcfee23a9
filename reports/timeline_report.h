// The shown rows of a view as a timeline: one JSON object a line, for tools that read
// timelines (and for jq). The rows are the table's as the window shows them, in their order:
// their texts are the cells, with the references decoded (a cell keeps at most 999 bytes of a
// value), their moments exact.
#pragma once

#include <string>

#include "history/history_table.h"

inline constexpr const char* kMsgTimelineReportFailed =
    "Failed to create the timeline file for exporting the history list.\n"
    "Make sure you have specified valid file path.";

// The rows shown of a sites' table (kWebsitesShape) or a visits' table (kVisitsShape), each
// with its source file; rows without a moment are left out. 1 when written, else the message
// above and 0.
int WriteTimelineReport(const std::string& path, const HistoryTable& table,
                        const std::string& source_file);

// The rows shown of a visits' table as a sites' table of one row per visit (URL, title, the
// site's visit count, the visit's date as shown), for the four reports of sites.
HistoryTable SitesOfVisits(const HistoryTable& visits);
