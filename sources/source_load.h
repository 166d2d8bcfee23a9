// Loading every Safari history found in a folder: each one read from a private copy (a
// database with its write-ahead log and rollback journal under the names SQLite expects, a
// property list through the converter), its rows labelled with its source, and the inventory
// filled as it goes: the rows read, the hash of the copy that was read, the schema version. A
// history that cannot be read gets its reason in the inventory and the others are read all the
// same. After the load every original is looked at again, so a file changed meanwhile is marked.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "history/history_table.h"
#include "history/inventory.h"
#include "history/loader.h"
#include "sources/discovery.h"
#include "sources/folder_platform.h"

struct FolderLoad {
  Discovery discovery;
  // InventoryOf(discovery), filled by the load and re-checked after it.
  std::vector<InventoryLine> inventory;
  size_t histories_found = 0;  // sources to read
  size_t histories_read = 0;   // read to their end
  // DiscoveryNotes(discovery): what the search left out.
  std::vector<std::string> notes;
  bool cancelled = false;
};

// What a folder's load does with each history: the reading of HistoryFileReader, told first
// which source the rows come from.
class SourceReader : public HistoryFileReader {
 public:
  // Before each history's rows.
  virtual void BeginSource(const FoundSource& source) = 0;
  // The rows the history gave since BeginSource, for the inventory.
  virtual uint64_t RowsOfSource() const = 0;
};

// Searches `folder` (UTF-8) and reads every history found into `reader`, in the order of the
// discovery. Once `cancel` is set the load ends as soon as it can: the histories not read say
// so; rows already handed on are the caller's to drop.
FolderLoad LoadFolder(const std::string& folder, FolderPlatform& folders, LoaderPlatform& files,
                      SourceReader& reader, const std::atomic<bool>* cancel = nullptr);

// The same into a sink, as a single file's load fills it: sink.SetRowSource(label) before each
// history's rows; the rows counted are the sites'.
FolderLoad LoadFolder(const std::string& folder, FolderPlatform& folders, LoaderPlatform& files,
                      HistoryRowSink& sink, const std::atomic<bool>* cancel = nullptr);

// A HistoryFileReader for a single file's LoadHistory that notes what it read for the inventory:
// the hashes of the private copy (the database, its log and its journal where they were copied),
// the schema version, and the original's facts as found before the load. A property list goes
// to the converter where it stands, so its hash is taken from the original once the converter
// has read it.
class SingleFileInventory : public HistoryFileReader {
 public:
  SingleFileInventory(const std::string& path, FolderPlatform& folders, HistoryFileReader& inner);
  HistoryDbStatus ReadDatabase(const std::string& copy, const std::atomic<bool>* cancel) override;
  bool ReadXml(const std::string& xml) override;
  // The lines (the file first, then its companions that were read), with `rows` and `source`
  // on the first and every original re-checked; `read` says whether the load read it whole.
  std::vector<InventoryLine> Finish(bool read, uint64_t rows, const std::string& source);

 private:
  std::string m_path;
  FolderPlatform& m_folders;
  HistoryFileReader& m_inner;
  std::vector<InventoryLine> m_lines;  // the file, then its -wal and -journal
  enum class Kind { None, Database, PropertyList } m_kind = Kind::None;
};
