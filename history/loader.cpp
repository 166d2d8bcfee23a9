#include "history/loader.h"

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

// The database is never opened where it stands: SQLite would take locks on it and could write
// its -shm beside it. A copy with its write-ahead log also holds the rows not yet checkpointed
// into the file.
int LoadHistoryDatabase(LoaderPlatform& platform, const std::string& history,
                        HistoryRowSink& sink) {
  const std::string folder = platform.MakePrivateFolder();
  if (folder.empty()) return 0;
  const std::string copy = folder + kDatabaseCopyName;
  const std::string wal = history + "-wal";
  bool copied = platform.CopyFileBytes(history, copy);
  if (copied && platform.FileExists(wal)) copied = platform.CopyFileBytes(wal, copy + "-wal");
  HistoryDbStatus status = HistoryDbStatus::Damaged;
  try {
    if (copied) status = ReadHistoryDb(copy, sink);
  } catch (...) {
    // No copy of the history stays behind a load that failed (memory ran out).
    platform.RemoveFolder(folder);
    throw;
  }
  // The copy goes before any message, which the user may leave open for long.
  platform.RemoveFolder(folder);
  // A copy that cannot be made is the system's trouble, not the file's: told no more than a
  // converter that cannot run.
  if (!copied) return 0;
  switch (status) {
    case HistoryDbStatus::Read:
      return 1;
    case HistoryDbStatus::Damaged:
      ShowMessage(kMsgLoaderDbDamaged, WG_MB_OK | WG_MB_ICONERROR);
      return 0;
    case HistoryDbStatus::NotHistory:
      ShowMessage(kMsgLoaderDbNotHistory, WG_MB_OK | WG_MB_ICONERROR);
      return 0;
  }
  return 0;
}

}  // namespace

bool FileExists(LoaderPlatform& platform, const std::string& path) {
  return platform.FileExists(path);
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

int LoadHistory(LoaderPlatform& platform, const std::string& path_text, HistoryRowSink& sink) {
  const std::string history(TrimWhiteSpace(path_text));
  if (history.empty()) {
    ShowMessage(kMsgLoaderNoPath, WG_MB_OK | WG_MB_ICONERROR);
    return 0;
  }
  if (!platform.ShellPathExists(history)) {
    ShowMessage(kMsgLoaderNotFound, WG_MB_OK | WG_MB_ICONERROR);
    return 0;
  }
  // By content, not by name: a database may have been saved under any name.
  if (IsSqliteFile(history)) return LoadHistoryDatabase(platform, history, sink);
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
  if (!platform.RunHiddenAndWait(command_line)) return 0;
  if (!FileExists(platform, temp_file)) return 0;

  bool scanned = false;
  try {
    scanned = ScanHistoryXmlFile(temp_file, sink);
  } catch (...) {
    platform.RemoveFile(temp_file);
    throw;
  }
  if (!scanned) return 0;
  platform.RemoveFile(temp_file);
  return 1;
}

bool GetDefaultHistoryPath(LoaderPlatform& platform, std::string& path) {
  std::string folder;
  if (!platform.GetFolderPath(ShellFolder::AppData, folder)) return false;
  const std::string candidate = folder + "\\" + kHistoryRelativePath;
  if (!FileExists(platform, candidate)) return false;
  path = candidate;
  return true;
}
