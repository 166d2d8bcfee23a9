// The inventory of a load as CSV (RFC 4180): a header row, then one row per file found. A field
// is quoted when it holds a comma, a double quote or a line break, its quotes doubled; its bytes
// are otherwise written as they are. Rows end with carriage return + line feed, as every report
// does.
#pragma once

#include <string>
#include <vector>

#include "history/inventory.h"

inline constexpr const char* kMsgInventoryFailed =
    "Failed to create the inventory file.\n"
    "Make sure you have specified valid file path.";

inline constexpr const char* kInventoryCsvHeader =
    "Path,What,Source,Size,SHA-256,Modified (UTC),Schema version,Rows read,Not read because,"
    "Changed during load";

// Writes `lines` to `path` (creating or replacing it) and gives 1; when the file cannot be
// written it shows kMsgInventoryFailed and gives 0, leaving no file behind.
int WriteInventoryCsv(const std::string& path, const std::vector<InventoryLine>& lines);

// ISO 8601 in UTC to the second: "2024-05-01T12:34:56Z".
std::string InventoryTimeText(const FileTime& time);

// The re-check in words: "" before it, "no", or "yes: size, content".
std::string InventoryChangeText(const InventoryLine& line);
