// The inventory of a folder's load, begun from what the search found: a line per file, which the
// load then fills (rows read, the hash of the private copy it read, the schema version), and
// the re-check of each original after the load.
#pragma once

#include <vector>

#include "history/inventory.h"
#include "sources/discovery.h"
#include "sources/folder_platform.h"

// One line per file of every source found, in the sources' order (a history's companions after
// it; a source with no file to read, such as an encrypted backup, as one line with its reason),
// then the files read during the search.
std::vector<InventoryLine> InventoryOf(const Discovery& discovery);

// Looks at the original again: its size and modification time, and its SHA-256 against the
// hash of the copy that was read (when there is one). Marks the line Unchanged or Changed.
void RecheckOriginal(FolderPlatform& folders, InventoryLine& line);
