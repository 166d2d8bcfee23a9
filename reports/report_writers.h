// The four report writers. Each writes every row of the table, in the table's order, to the
// path it is given (creating or replacing the file) and gives 1; when the file cannot be
// written it shows its own failure message and gives 0, leaving no file behind.
#pragma once

#include <string>

#include "history/history_table.h"

inline constexpr const char* kMsgHtmlReportFailed =
    "Failed to create file for saving Safari history list.\n"
    "Make sure you have specified valid file path.";
// The text and XML reports share this one.
inline constexpr const char* kMsgReportFailed =
    "Failed to create file for saving the Safari history list.\n"
    "Make sure you have specified valid file path.";
inline constexpr const char* kMsgCsvReportFailed =
    "Failed to create CSV file for exporting the history list.\n"
    "Make sure you have specified valid file path.";

int WriteHtmlReport(const std::string& path, const HistoryTable& table);
int WriteTextReport(const std::string& path, const HistoryTable& table);
int WriteXmlReport(const std::string& path, const HistoryTable& table);
int WriteCsvReport(const std::string& path, const HistoryTable& table);
