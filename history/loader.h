// Loading a history file: find the converter, have it write the XML form into a temp file,
// scan that file into rows, delete it; or, for the browser's modern History.db, read a private
// copy of the database. Everything outside the process goes through LoaderPlatform, so the
// sequence is the same on Windows, natively and under test.
#pragma once

#include <string>

#include "history/history_table.h"

// Shell folder ids, with the values Windows gives them.
enum class ShellFolder : int {
  AppData = 0x1a,
  ProgramFiles = 0x26,
  ProgramFilesX86 = 0x2a,
  ProgramFilesCommon = 0x2b,
  ProgramFilesCommonX86 = 0x2c,
};

class LoaderPlatform {
 public:
  virtual ~LoaderPlatform() = default;
  // A folder the shell reports, without a trailing separator; false when it has none.
  virtual bool GetFolderPath(ShellFolder folder, std::string& path) = 0;
  // True when the file system reports attributes for the path (files and folders alike).
  virtual bool FileExists(const std::string& path) = 0;
  // The shell's own existence test, used for the history path.
  virtual bool ShellPathExists(const std::string& path) = 0;
  // The user's temporary folder, ending with its separator.
  virtual std::string GetTempFolder() = 0;
  // Starts the command line with no window, waits for it to end; false when it cannot start.
  virtual bool RunHiddenAndWait(const std::string& command_line) = 0;
  virtual bool RemoveFile(const std::string& path) = 0;
  // A new, empty folder that only the current user can reach, ending with its separator; empty
  // when none can be made.
  virtual std::string MakePrivateFolder() = 0;
  // Copies the bytes of `from` into a new file `to`. The source is only read, and not locked
  // against a program that writes it meanwhile.
  virtual bool CopyFileBytes(const std::string& from, const std::string& to) = 0;
  // Removes a folder made by MakePrivateFolder and the files in it.
  virtual bool RemoveFolder(const std::string& folder) = 0;
  // Where our own converter would stand beside the running program.
  virtual std::string OwnConverterPath() = 0;
};

// The platform of the running program (Win32 calls on Windows, POSIX calls elsewhere).
LoaderPlatform& SystemLoaderPlatform();

inline constexpr const char* kTempFileName = "historytest.tmp";
inline constexpr const char* kHistoryRelativePath = "Apple Computer\\Safari\\History.plist";
inline constexpr const char* kMsgLoaderNoPath = "Kindly specify the valid Safari History File";
inline constexpr const char* kMsgLoaderNotFound = "Specified Safari History File is not found.";
inline constexpr const char* kMsgLoaderDbDamaged =
    "Specified Safari History File is a damaged database and cannot be read.";
inline constexpr const char* kMsgLoaderDbNotHistory =
    "Specified Safari History File is a database, but not a Safari history database.";
// The name the database's private copy is read under.
inline constexpr const char* kDatabaseCopyName = "History.db";

bool FileExists(LoaderPlatform& platform, const std::string& path);

// The converter to run: the copy under the Safari program folder, else the one under the
// common Apple folder, else our own beside the program.
bool FindPlutil(LoaderPlatform& platform, std::string& plutil_path);

// The converter's command line; empty when a path holds a double quote, which cannot be quoted.
std::string BuildConvertCommandLine(const std::string& plutil, const std::string& temp_file,
                                    const std::string& history);

// Loads the file named by `path_text` (the path box's text, trimmed here) into `sink`.
// Gives 1 when the converted file or the database was read to its end, 0 otherwise; the
// messages the user can act on go through ShowMessage. A database leaves no row in the sink
// unless it was read whole.
int LoadHistory(LoaderPlatform& platform, const std::string& path_text, HistoryRowSink& sink);

// The default history file of the current user, when it exists.
bool GetDefaultHistoryPath(LoaderPlatform& platform, std::string& path);
