// Turns the XML text of a history property list into rows, line by line. Not an XML parser:
// it follows fixed markers in the layout the converter writes (one element per line).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "history/cell_value.h"
#include "history/history_table.h"

// Reads the stream to its end and hands each entry that closes to the sink. The stream may be
// opened in binary mode: a carriage return before a line feed is dropped here, so the scan is
// the same on every platform.
void ScanHistoryXml(std::FILE* stream, HistoryRowSink& sink);

// The same scan of the file at `path`; false when it cannot be opened. A large file is scanned
// in parts at once, one a processor up to four, each beginning where an entry opens. The rows
// reach the sink in the file's order all the same: those of the later parts are gathered in
// batches while the first part is scanned, and handed on whole (HistoryRowSink::AddHistoryRows).
bool ScanHistoryXmlFile(const std::string& path, HistoryRowSink& sink);
// The same in parts that begin at the first entry at or after each of the offsets `near`,
// whatever the file's size.
bool ScanHistoryXmlFileInParts(const std::string& path, const std::vector<uint64_t>& near,
                               HistoryRowSink& sink);

// The same scan over text already in memory.
void ScanHistoryXmlText(std::string_view text, HistoryRowSink& sink);
