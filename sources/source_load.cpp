/*
 * Reads Safari histories through private copies and fills in their inventory lines. For a folder,
 * LoadFolder walks the sources of the search alongside their lines and hands each history to
 * LoadSource, which copies it, hashes the copy, reads it and removes it. Rows leave through a
 * SourceReader: the caller's own, or one built round a sink that labels and counts them.
 * SingleFileInventory does the same bookkeeping for one file by wrapping another reader: it is
 * built before the load, called during it, and asked to Finish afterwards.
 */
#include "sources/source_load.h"

#include <utility>

#include "core/sha256.h"
#include "history/history_db.h"
#include "history/small_db.h"
#include "sources/source_inventory.h"

namespace {

// The converter's output beside the copy it converts, gone with the private folder.
constexpr const char* kConvertedName = "History.xml";
// The order is relied on: suffix i belongs to m_lines[i + 1], and Finish takes index 1 for the log
// and 2 for the journal.
constexpr const char* kCompanionSuffixes[] = {"-wal", "-journal"};

// A null flag means the load cannot be cancelled. Relaxed order is enough, since the flag is only
// polled and guards no other data.
bool Cancelled(const std::atomic<bool>* cancel) {
  return cancel && cancel->load(std::memory_order_relaxed);
}

const char* CopyFailureText(CopyOutcome outcome) {
  switch (outcome) {
    case CopyOutcome::NotRegular: return "not a regular file when it was to be copied";
    case CopyOutcome::NoRoom:
      return "could not be copied to be read: not enough disk space in the temporary folder";
    case CopyOutcome::Changed:
      return "it changed while it was being copied, again and again (is Safari running?)";
    case CopyOutcome::Cancelled: return "not read: the load was cancelled";
    default: return "could not be copied to be read";
  }
}

const char* DbFailureText(HistoryDbStatus status) {
  switch (status) {
    case HistoryDbStatus::Damaged: return "a damaged database that cannot be read";
    case HistoryDbStatus::NotHistory: return "a database, but not a Safari history database";
    case HistoryDbStatus::NoRoom:
      return "not enough disk space in the temporary folder, or not enough memory, to read it";
    case HistoryDbStatus::TooLarge:
      return "it holds a value longer than any history holds, or would take far more work to "
             "read than its size can need";
    case HistoryDbStatus::Cancelled: return "not read: the load was cancelled";
    default: return "";
  }
}

// On failure `hex` keeps its old value. The lines start with an empty hash, so one still empty
// later means that none could be taken.
bool HashFile(const std::string& path, std::string& hex) {
  Sha256Digest digest;
  uint64_t size;
  std::string error;
  if (!Sha256OfFile(path, digest, size, error)) return false;
  hex = Sha256Hex(digest);
  return true;
}

// Reads one history from its private copy; its inventory lines are `lines` (the main file's
// first, then its companions', as in source.files). Gives true when it was read to its end.
bool LoadSource(const FoundSource& source, LoaderPlatform& files, SourceReader& reader,
                const std::atomic<bool>* cancel, InventoryLine* lines) {
  InventoryLine& main = lines[0];
  const std::string folder = files.MakePrivateFolder();
  if (folder.empty()) {
    main.not_read_because = "could not be copied to be read: no private folder could be made";
    return false;
  }
  const bool database = source.format == HistoryFormat::Database;
  std::vector<DatabaseFile> parts;
  for (const SourceFile& file : source.files) {
    parts.push_back({file.path, file.copy_name});
    if (!database) break;
  }
  const CopyOutcome copied = CopyDatabase(files, parts, folder, cancel);
  if (copied != CopyOutcome::Copied) {
    files.RemoveFolder(folder);
    main.not_read_because = CopyFailureText(copied);
    return false;
  }
  // The hashes go before the reading: SQLite may roll a journal back into the copy, or fold the
  // log into it, as it closes.
  for (size_t i = 0; i < parts.size(); ++i) {
    if (!HashFile(folder + parts[i].copy_name, lines[i].sha256))
      lines[i].not_read_because = "not there when the history was copied";
  }
  const std::string copy = folder + parts[0].copy_name;
  // Must come before any row: with a sink it sets the label and restarts the count that
  // RowsOfSource gives below.
  reader.BeginSource(source);
  bool read = false;
  if (database) {
    const HistoryDbStatus status = reader.ReadDatabase(copy, cancel);
    const DatabaseProbe probe = ProbeDatabase(copy);
    // The version is noted even when the reading failed, for instance for a database that is not a
    // history, unless the probe finds damage.
    if (probe.status != SmallDbStatus::Damaged) main.schema_version = probe.user_version;
    read = status == HistoryDbStatus::Read;
    if (!read) main.not_read_because = DbFailureText(status);
  } else {
    std::string plutil;
    const std::string xml = folder + kConvertedName;
    const bool converter = FindPlutil(files, plutil);
    const std::string command = converter ? BuildConvertCommandLine(plutil, xml, copy) : "";
    if (!converter) {
      main.not_read_because = "the property-list converter (plutil) was not found";
    } else if (command.empty()) {
      main.not_read_because = "its path cannot be given to the property-list converter";
    } else {
      const bool ran = files.RunHiddenAndWait(command, cancel);
      // Asked before the result, because a converter stopped by the cancel would otherwise be
      // reported as unable to convert the file. ReadXml takes no cancel flag, so the flag is
      // looked at once more after it, and a history cancelled by then does not count as read.
      if (Cancelled(cancel)) main.not_read_because = "not read: the load was cancelled";
      else if (!ran || !FileExists(files, xml))
        main.not_read_because = "the property-list converter could not convert it";
      else if (!reader.ReadXml(xml))
        main.not_read_because = "the converter's output could not be read";
      else read = !Cancelled(cancel);
    }
  }
  // Reached whether the reading succeeded or not, so the copies and the converted file do not
  // outlive the call.
  files.RemoveFolder(folder);
  // The count of a history that broke off halfway is left out, though its rows may already have
  // gone to the reader.
  if (read) main.rows_read = reader.RowsOfSource();
  return read;
}

// Forwards every row to the caller's sink, counting the sites'.
class CountingSink : public HistoryRowSink {
 public:
  explicit CountingSink(HistoryRowSink& sink) : m_sink(sink) {}
  void AddHistoryRow(std::string_view url, std::string_view title, std::string_view visits,
                     std::string_view date) override {
    ++m_rows;
    m_sink.AddHistoryRow(url, title, visits, date);
  }
  void AddDatedRow(std::string_view url, std::string_view title, std::string_view visits,
                   std::string_view date, std::string_view utc_date, VisitTime time) override {
    ++m_rows;
    m_sink.AddDatedRow(url, title, visits, date, utc_date, time);
  }
  void AddVisitRow(const std::string_view* cells, std::string_view utc_date,
                   VisitTime time) override {
    // Passed on uncounted: one site row and three visit rows add 1 to the count, not 4.
    m_sink.AddVisitRow(cells, utc_date, time);
  }
  // A reader's batches (a large property list's parts) carry no source of their own: their rows
  // go on one by one, under the history's source.
  void AddHistoryRows(HistoryRowBatch&& rows) override {
    // While this is set SetRowSource is ignored, so the base class cannot replace the label from
    // BeginSource as it unpacks the batch.
    m_bInBatch = true;
    HistoryRowSink::AddHistoryRows(std::move(rows));
    m_bInBatch = false;
  }
  bool WantsVisits() const override { return m_sink.WantsVisits(); }
  void SetRowSource(std::string_view source) override {
    if (!m_bInBatch) m_sink.SetRowSource(source);
  }

  uint64_t m_rows = 0;

 private:
  HistoryRowSink& m_sink;
  bool m_bInBatch = false;
};

class SinkSourceReader : public SourceReader {
 public:
  explicit SinkSourceReader(HistoryRowSink& sink) : m_sink(sink), m_reader(m_sink) {}
  void BeginSource(const FoundSource& source) override {
    m_sink.SetRowSource(source.label);
    m_sink.m_rows = 0;
  }
  uint64_t RowsOfSource() const override { return m_sink.m_rows; }
  HistoryDbStatus ReadDatabase(const std::string& copy, const std::atomic<bool>* cancel) override {
    return m_reader.ReadDatabase(copy, cancel);
  }
  bool ReadXml(const std::string& xml) override { return m_reader.ReadXml(xml); }

 private:
  // Must stay declared before m_reader, which is built from it: members are constructed in the
  // order of declaration.
  CountingSink m_sink;
  HistorySinkReader m_reader;
};

}  // namespace

FolderLoad LoadFolder(const std::string& folder, FolderPlatform& folders, LoaderPlatform& files,
                      SourceReader& reader, const std::atomic<bool>* cancel) {
  FolderLoad load;
  load.discovery = FindSafariSources(folder, folders, files);
  load.notes = DiscoveryNotes(load.discovery);
  load.inventory = InventoryOf(load.discovery);
  // The lines of each source begin where InventoryOf put them: a line per file, or one line for
  // a source without files.
  size_t first = 0;
  for (const FoundSource& source : load.discovery.sources) {
    InventoryLine* lines = &load.inventory[first];
    first += source.files.empty() ? 1 : source.files.size();
    if (!source.IsHistory() || source.files.empty()) continue;
    // Counted before the cancel check, so the histories a cancel left out are found but not read.
    ++load.histories_found;
    if (load.cancelled || Cancelled(cancel)) {
      load.cancelled = true;
      lines[0].not_read_because = "not read: the load was cancelled";
      continue;
    }
    if (LoadSource(source, files, reader, cancel, lines)) ++load.histories_read;
    // A cancel during the last history would otherwise go unreported, as there is no next turn to
    // notice it.
    if (Cancelled(cancel)) load.cancelled = true;
  }
  // Done after a cancel too, and for lines that were not read; a line without a path is passed
  // over.
  for (InventoryLine& line : load.inventory) RecheckOriginal(folders, line);
  return load;
}

FolderLoad LoadFolder(const std::string& folder, FolderPlatform& folders, LoaderPlatform& files,
                      HistoryRowSink& sink, const std::atomic<bool>* cancel) {
  SinkSourceReader reader(sink);
  return LoadFolder(folder, folders, files, reader, cancel);
}

// --- A single file ---------------------------------------------------------------------------

SingleFileInventory::SingleFileInventory(const std::string& path, FolderPlatform& folders,
                                         HistoryFileReader& inner)
    : m_path(path), m_folders(folders), m_inner(inner) {
  auto add = [&](const std::string& file) {
    InventoryLine line;
    line.path = file;
    // Either separator ends the folder part: "a/b\History.db" gives "History.db", and a bare name
    // stays whole.
    const size_t slash = file.find_last_of("/\\");
    line.relative_path = slash == std::string::npos ? file : file.substr(slash + 1);
    PathFacts facts;
    // Taken in the constructor, so the object must exist before the load starts: a change during
    // the load then shows in Finish.
    if (folders.Facts(file, facts)) {
      line.have_facts = true;
      line.size = facts.size;
      line.modified = facts.modified;
    }
    m_lines.push_back(std::move(line));
  };
  add(path);
  // A companion gets its line even when it does not exist, which keeps the indexes fixed; Finish
  // drops those without a hash.
  for (const char* suffix : kCompanionSuffixes) add(path + suffix);
}

HistoryDbStatus SingleFileInventory::ReadDatabase(const std::string& copy,
                                                  const std::atomic<bool>* cancel) {
  m_kind = Kind::Database;
  // Hashed before the reading, which may alter the copy: Finish compares this hash with the
  // original's.
  HashFile(copy, m_lines[0].sha256);
  for (size_t i = 0; i < 2; ++i) HashFile(copy + kCompanionSuffixes[i], m_lines[i + 1].sha256);
  const HistoryDbStatus status = m_inner.ReadDatabase(copy, cancel);
  const DatabaseProbe probe = ProbeDatabase(copy);
  if (probe.status != SmallDbStatus::Damaged) m_lines[0].schema_version = probe.user_version;
  if (status != HistoryDbStatus::Read) m_lines[0].not_read_because = DbFailureText(status);
  return status;
}

bool SingleFileInventory::ReadXml(const std::string& xml) {
  m_kind = Kind::PropertyList;
  HashFile(m_path, m_lines[0].sha256);
  return m_inner.ReadXml(xml);
}

std::vector<InventoryLine> SingleFileInventory::Finish(bool read, uint64_t rows,
                                                       const std::string& source) {
  std::vector<InventoryLine> lines;
  InventoryLine& main = m_lines[0];
  // The kind stays None when the load failed before it reached either reading method.
  main.what = m_kind == Kind::Database       ? "Safari history database"
              : m_kind == Kind::PropertyList ? "Safari history property list"
                                             : "file given as the history";
  main.source = source;
  // A reason set by ReadDatabase is kept; the general text serves only a load that failed without
  // one.
  if (read) main.rows_read = rows;
  else if (main.not_read_because.empty()) main.not_read_because = "could not be read";
  for (size_t i = 0; i < m_lines.size(); ++i) {
    InventoryLine& line = m_lines[i];
    // A companion is listed when it was copied with the database.
    if (i > 0 && line.sha256.empty()) continue;
    if (i > 0) {
      line.what =
          std::string(i == 1 ? "write-ahead log" : "rollback journal") + " of the " + main.what;
      line.source = source;
    }
    RecheckOriginal(m_folders, line);
    lines.push_back(std::move(line));
  }
  return lines;
}
