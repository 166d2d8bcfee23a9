#include "history/loader.h"

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "core/message.h"
#include "core/text.h"
#include "history/history_db.h"
#include "history/scanner.h"

namespace {

bool GetFolderWithFallback(LoaderPlatform& platform, ShellFolder first, ShellFolder second,
                           std::string& folder) {
  folder.clear();
  return platform.GetFolderPath(first, folder) || platform.GetFolderPath(second, folder);
}

// How many of a file's first bytes tell one state of it from another: the database's header
// (its change counter and size), the log's header (its checkpoint count and salts, which change
// whenever the log starts anew) and the journal's.
constexpr size_t kDatabaseHead = 100;
constexpr size_t kLogHead = 32;
constexpr size_t kJournalHead = 28;
constexpr int kCopyAttempts = 5;

bool EndsWith(const std::string& text, const char* tail) {
  const size_t n = std::strlen(tail);
  return text.size() >= n && text.compare(text.size() - n, n, tail) == 0;
}

size_t HeadOf(const DatabaseFile& file, bool main) {
  if (main) return kDatabaseHead;
  if (EndsWith(file.copy_name, "-wal")) return kLogHead;
  if (EndsWith(file.copy_name, "-journal")) return kJournalHead;
  return kDatabaseHead;
}

bool Cancelled(const std::atomic<bool>* cancel) {
  return cancel && cancel->load(std::memory_order_relaxed);
}

std::vector<FileStamp> StampParts(LoaderPlatform& platform,
                                  const std::vector<DatabaseFile>& files) {
  std::vector<FileStamp> stamps;
  stamps.reserve(files.size());
  for (size_t i = 0; i < files.size(); ++i)
    stamps.push_back(platform.StampFile(files[i].path, HeadOf(files[i], i == 0)));
  return stamps;
}

}  // namespace

// A browser that writes meanwhile can move its log into the file and start the log anew between
// the copies of the two, and the copies together would then be a history that never was. So the
// files' states are noted before the copies and again after them, and only copies made while
// nothing changed are kept; otherwise they are made again, a few times.
CopyOutcome CopyDatabase(LoaderPlatform& platform, const std::vector<DatabaseFile>& files,
                         const std::string& folder, const std::atomic<bool>* cancel) {
  if (files.empty()) return CopyOutcome::Failed;
  for (int attempt = 0; attempt < kCopyAttempts; ++attempt) {
    if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(20 * attempt));
    if (Cancelled(cancel)) return CopyOutcome::Cancelled;
    const std::vector<FileStamp> before = StampParts(platform, files);
    std::vector<std::string> made;
    CopyOutcome outcome = CopyOutcome::Copied;
    for (size_t i = 0; i < files.size() && outcome == CopyOutcome::Copied; ++i) {
      const FileStamp& part = before[i];
      if (part.kind == FileStamp::Kind::Missing && i > 0) continue;
      if (part.kind == FileStamp::Kind::Other || part.kind == FileStamp::Kind::Folder) {
        outcome = CopyOutcome::NotRegular;
      } else if (part.kind != FileStamp::Kind::Regular) {
        outcome = CopyOutcome::Failed;
      } else {
        const std::string to = folder + files[i].copy_name;
        switch (platform.CopyFileBytes(files[i].path, to)) {
          case CopyResult::Copied: made.push_back(to); break;
          case CopyResult::NotRegular: outcome = CopyOutcome::NotRegular; break;
          case CopyResult::NoRoom: outcome = CopyOutcome::NoRoom; break;
          case CopyResult::Failed: outcome = CopyOutcome::Failed; break;
        }
      }
    }
    const bool unchanged = StampParts(platform, files) == before;
    bool same = outcome == CopyOutcome::Copied && unchanged;
    // The copies hold what the notes say the files held.
    for (size_t i = 0, m = 0; same && i < files.size(); ++i) {
      if (before[i].kind != FileStamp::Kind::Regular) continue;
      const FileStamp copied = platform.StampFile(made[m++], HeadOf(files[i], i == 0));
      same = copied.size == before[i].size && copied.head == before[i].head;
    }
    if (same) return CopyOutcome::Copied;
    for (const std::string& file : made) platform.RemoveFile(file);
    // A copy that failed while its file changed (a log that went as it was read) is the
    // browser's doing, and is tried again like copies of files that changed.
    const bool again =
        outcome == CopyOutcome::Copied || (outcome == CopyOutcome::Failed && !unchanged);
    if (!again) return outcome;
  }
  return CopyOutcome::Changed;
}

namespace {

void TellFailure(const char* message) { ShowMessage(message, WG_MB_OK | WG_MB_ICONERROR); }

// The database is never opened where it stands: SQLite would take locks on it and could write
// its -shm beside it. A copy with its write-ahead log also holds the rows not yet checkpointed
// into the file.
int LoadHistoryDatabase(LoaderPlatform& platform, const std::string& history,
                        HistoryFileReader& reader, const std::atomic<bool>* cancel) {
  const std::string folder = platform.MakePrivateFolder();
  if (folder.empty()) {
    TellFailure(kMsgLoaderDbNotCopied);
    return 0;
  }
  const std::string copy = folder + kDatabaseCopyName;
  std::vector<DatabaseFile> files;
  for (const char* suffix : {"", "-wal", "-journal"})
    files.push_back({history + suffix, kDatabaseCopyName + std::string(suffix)});
  const CopyOutcome copied = CopyDatabase(platform, files, folder, cancel);
  HistoryDbStatus status = HistoryDbStatus::Cancelled;
  try {
    if (copied == CopyOutcome::Copied) status = reader.ReadDatabase(copy, cancel);
  } catch (...) {
    // No copy of the history stays behind a load that failed (memory ran out).
    platform.RemoveFolder(folder);
    throw;
  }
  // The copy goes before any message, which the user may leave open for long.
  platform.RemoveFolder(folder);
  switch (copied) {
    case CopyOutcome::Copied: break;
    case CopyOutcome::NotRegular: TellFailure(kMsgLoaderNotRegular); return 0;
    case CopyOutcome::NoRoom: TellFailure(kMsgLoaderNoRoom); return 0;
    case CopyOutcome::Failed: TellFailure(kMsgLoaderDbNotCopied); return 0;
    case CopyOutcome::Changed: TellFailure(kMsgLoaderDbChanged); return 0;
    case CopyOutcome::Cancelled: return 0;
  }
  switch (status) {
    case HistoryDbStatus::Read: return 1;
    case HistoryDbStatus::Damaged: TellFailure(kMsgLoaderDbDamaged); return 0;
    case HistoryDbStatus::NotHistory: TellFailure(kMsgLoaderDbNotHistory); return 0;
    case HistoryDbStatus::NoRoom: TellFailure(kMsgLoaderNoRoom); return 0;
    case HistoryDbStatus::TooLarge: TellFailure(kMsgLoaderDbTooLarge); return 0;
    case HistoryDbStatus::Cancelled: return 0;
  }
  return 0;
}

}  // namespace

HistoryDbStatus HistorySinkReader::ReadDatabase(const std::string& copy,
                                                const std::atomic<bool>* cancel) {
  HistoryDbReading reading;
  reading.cancel = cancel;
  return ReadHistoryDb(copy, m_sink, &reading);
}

bool HistorySinkReader::ReadXml(const std::string& xml) { return ScanHistoryXmlFile(xml, m_sink); }

bool FileExists(LoaderPlatform& platform, const std::string& path) {
  return platform.FileExists(path);
}

bool IsSqliteFile(LoaderPlatform& platform, const std::string& path) {
  const FileStamp file = platform.StampFile(path, kSqliteHeader.size());
  return file.kind == FileStamp::Kind::Regular && file.head == kSqliteHeader;
}

bool FindPlutil(LoaderPlatform& platform, std::string& plutil_path) {
  std::string folder;
  if (GetFolderWithFallback(platform, ShellFolder::ProgramFilesX86, ShellFolder::ProgramFiles,
                            folder) &&
      !folder.empty()) {
    plutil_path = folder + "\\Safari\\Apple Application Support\\plutil.exe";
    if (FileExists(platform, plutil_path)) return true;
  }
  if (GetFolderWithFallback(platform, ShellFolder::ProgramFilesCommonX86,
                            ShellFolder::ProgramFilesCommon, folder)) {
    plutil_path = folder + "\\Apple\\Apple Application Support\\plutil.exe";
    if (FileExists(platform, plutil_path)) return true;
  }
  plutil_path = platform.OwnConverterPath();
  return !plutil_path.empty() && FileExists(platform, plutil_path);
}

std::string BuildConvertCommandLine(const std::string& plutil, const std::string& temp_file,
                                    const std::string& history) {
  for (const std::string* path : {&plutil, &temp_file, &history})
    if (path->find('"') != std::string::npos) return {};
  return "\"" + plutil + "\" -convert xml1 -s -o \"" + temp_file + "\" \"" + history + "\"";
}

int LoadHistory(LoaderPlatform& platform, const std::string& path_text, HistoryRowSink& sink,
                const std::atomic<bool>* cancel) {
  HistorySinkReader reader(sink);
  return LoadHistory(platform, path_text, reader, cancel);
}

int LoadHistory(LoaderPlatform& platform, const std::string& path_text, HistoryFileReader& reader,
                const std::atomic<bool>* cancel) {
  const std::string history(TrimWhiteSpace(path_text));
  if (history.empty()) {
    ShowMessage(kMsgLoaderNoPath, WG_MB_OK | WG_MB_ICONERROR);
    return 0;
  }
  if (!platform.ShellPathExists(history)) {
    ShowMessage(kMsgLoaderNotFound, WG_MB_OK | WG_MB_ICONERROR);
    return 0;
  }
  // A folder goes to the converter, which finds nothing to convert in it; a link, a pipe or a
  // device is never read, since reading a pipe or a device may never end.
  const FileStamp file = platform.StampFile(history, kSqliteHeader.size());
  if (file.kind == FileStamp::Kind::Other) {
    TellFailure(kMsgLoaderNotRegular);
    return 0;
  }
  // By content, not by name: a database may have been saved under any name.
  if (file.kind == FileStamp::Kind::Regular && file.head == kSqliteHeader)
    return LoadHistoryDatabase(platform, history, reader, cancel);
  std::string plutil;
  if (!FindPlutil(platform, plutil)) return 0;

  // Without a temp folder the converter would write into the current folder.
  const std::string temp_folder = platform.GetTempFolder();
  if (temp_folder.empty()) return 0;
  const std::string temp_file = temp_folder + kTempFileName;
  const std::string command_line = BuildConvertCommandLine(plutil, temp_file, history);
  if (command_line.empty()) return 0;
  // A converter that fails leaves an existing output file alone: a file from an earlier run
  // (a killed load, another instance) would be read as this history's rows.
  if (FileExists(platform, temp_file) && !platform.RemoveFile(temp_file)) return 0;
  const bool ran = platform.RunHiddenAndWait(command_line, cancel);
  // A converter ended half-way may have left part of its output.
  if (Cancelled(cancel)) {
    if (FileExists(platform, temp_file)) platform.RemoveFile(temp_file);
    return 0;
  }
  if (!ran || !FileExists(platform, temp_file)) return 0;

  bool read = false;
  try {
    read = reader.ReadXml(temp_file);
  } catch (...) {
    platform.RemoveFile(temp_file);
    throw;
  }
  if (!read) return 0;
  platform.RemoveFile(temp_file);
  return Cancelled(cancel) ? 0 : 1;
}

bool GetDefaultHistoryPath(LoaderPlatform& platform, std::string& path) {
  std::string folder;
  if (!platform.GetFolderPath(ShellFolder::AppData, folder)) return false;
  const std::string candidate = folder + "\\" + kHistoryRelativePath;
  if (!FileExists(platform, candidate)) return false;
  path = candidate;
  return true;
}
