// Loading a history file: find the converter, have it write the XML form into a temp file,
// scan that file into rows, delete it; or, for the browser's modern History.db, read a private
// copy of the database. Everything outside the process goes through LoaderPlatform, so the
// sequence is the same on Windows, natively and under test.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "history/history_db.h"
#include "history/history_table.h"

// Shell folder ids, with the values Windows gives them.
enum class ShellFolder : int {
  AppData = 0x1a,
  ProgramFiles = 0x26,
  ProgramFilesX86 = 0x2a,
  ProgramFilesCommon = 0x2b,
  ProgramFilesCommonX86 = 0x2c,
};

// What tells one state of a file from another: its kind, its size, when it was last written
// and its first bytes.
struct FileStamp {
  enum class Kind {
    Missing,
    Regular,
    Folder,
    Other,       // a link, a pipe, a device: never read, since it may not be what it seems
                 // or may never answer
    Unreadable,  // there, but the system would not let it be looked at
  };
  Kind kind = Kind::Missing;
  uint64_t size = 0;
  int64_t modified = 0;  // in the platform's own units
  std::string head;      // as many of the first bytes as were asked for and are there

  bool operator==(const FileStamp& other) const {
    return kind == other.kind && size == other.size && modified == other.modified &&
           head == other.head;
  }
  bool operator!=(const FileStamp& other) const { return !(*this == other); }
};

enum class CopyResult { Copied, NotRegular, NoRoom, Failed };

// Paths are UTF-8 on every platform.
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
  // Once `cancel` is set the program is ended and the wait with it.
  virtual bool RunHiddenAndWait(const std::string& command_line,
                                const std::atomic<bool>* cancel) = 0;
  virtual bool RemoveFile(const std::string& path) = 0;
  // A new, empty folder that only the current user can reach, ending with its separator; empty
  // when none can be made. The folder is marked in use until RemoveFolder, or until the
  // process ends however it ends.
  virtual std::string MakePrivateFolder() = 0;
  // Removes a folder made by MakePrivateFolder and the files in it.
  virtual bool RemoveFolder(const std::string& folder) = 0;
  // Removes the private folders that earlier runs left behind (a run that was ended from
  // outside cannot remove its own), leaving those still in use.
  virtual void RemoveStalePrivateFolders() = 0;
  // The file as it stands, with its first `head` bytes, without following a link at the end of
  // the path and without waiting on a pipe or a device.
  virtual FileStamp StampFile(const std::string& path, size_t head) = 0;
  // Copies the bytes of the regular file `from` (never a link, a pipe or a device) into a new
  // file `to`. The source is only read, and not locked against a program that writes it
  // meanwhile.
  virtual CopyResult CopyFileBytes(const std::string& from, const std::string& to) = 0;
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
inline constexpr const char* kMsgLoaderNotRegular =
    "Specified Safari History File is not a regular file (it is a link, a pipe or a device), "
    "so it is not read.";
inline constexpr const char* kMsgLoaderDbNotCopied =
    "Specified Safari History File could not be copied for reading.";
inline constexpr const char* kMsgLoaderNoRoom =
    "Specified Safari History File could not be read: there is not enough disk space in the "
    "temporary folder, or not enough memory.";
inline constexpr const char* kMsgLoaderDbChanged =
    "The Safari history changed while it was being read. Please try again, best with Safari "
    "closed.";
inline constexpr const char* kMsgLoaderDbTooLarge =
    "Specified Safari History File cannot be read: it holds a value longer than any history "
    "holds, or would take far more work to read than its size can need.";
// The name the database's private copy is read under.
inline constexpr const char* kDatabaseCopyName = "History.db";

// One file of a database to copy: the original (UTF-8), and the name its copy takes in the
// private folder, the name SQLite looks for beside the copy ("History.db-wal"). In a backup the
// originals have other, hashed names.
struct DatabaseFile {
  std::string path;
  std::string copy_name;
};

enum class CopyOutcome { Copied, NotRegular, NoRoom, Failed, Changed, Cancelled };

// Copies the database `files[0]` with its companions (its write-ahead log, its rollback journal;
// those not there are passed over) into `folder` (ending with its separator), as they stood at
// one moment: copies made while any of the files changed are made again, a few times, and then
// given up as Changed. Nothing copied is left behind unless Copied.
CopyOutcome CopyDatabase(LoaderPlatform& platform, const std::vector<DatabaseFile>& files,
                         const std::string& folder, const std::atomic<bool>* cancel);

bool FileExists(LoaderPlatform& platform, const std::string& path);

// True when the file is a regular file that starts with the SQLite header. Reads those bytes
// only, and never waits on a pipe or a device; a file that cannot be read is no database here.
bool IsSqliteFile(LoaderPlatform& platform, const std::string& path);
inline bool IsSqliteFile(const std::string& path) {
  return IsSqliteFile(SystemLoaderPlatform(), path);
}

// The converter to run: the copy under the Safari program folder, else the one under the
// common Apple folder, else our own beside the program.
bool FindPlutil(LoaderPlatform& platform, std::string& plutil_path);

// The converter's command line; empty when a path holds a double quote, which cannot be quoted.
std::string BuildConvertCommandLine(const std::string& plutil, const std::string& temp_file,
                                    const std::string& history);

// Loads the file named by `path_text` (the path box's text, trimmed here) into `sink`.
// Gives 1 when the converted file or the database was read to its end, 0 otherwise; the
// messages the user can act on go through ShowMessage. A database leaves no row in the sink
// unless it was read whole. Once `cancel` is set the load ends as soon as it can, with 0 and
// no message, its temporary files removed; rows already handed on are the caller's to drop.
int LoadHistory(LoaderPlatform& platform, const std::string& path_text, HistoryRowSink& sink,
                const std::atomic<bool>* cancel = nullptr);

// What a load does with the history once it can be read, for a reading other than the
// table's: a private copy of a database (removed after), or the converter's XML of a
// property list (a temporary file, removed after).
class HistoryFileReader {
 public:
  virtual ~HistoryFileReader() = default;
  virtual HistoryDbStatus ReadDatabase(const std::string& copy,
                                       const std::atomic<bool>* cancel) = 0;
  // False when the file could not be opened (it is then left where it is).
  virtual bool ReadXml(const std::string& xml) = 0;
};

// The table's reading: every row into the sink.
class HistorySinkReader : public HistoryFileReader {
 public:
  explicit HistorySinkReader(HistoryRowSink& sink) : m_sink(sink) {}
  HistoryDbStatus ReadDatabase(const std::string& copy, const std::atomic<bool>* cancel) override;
  bool ReadXml(const std::string& xml) override;

 private:
  HistoryRowSink& m_sink;
};

// The same load, with `reader` doing the reading.
int LoadHistory(LoaderPlatform& platform, const std::string& path_text, HistoryFileReader& reader,
                const std::atomic<bool>* cancel = nullptr);

// The default history file of the current user, when it exists.
bool GetDefaultHistoryPath(LoaderPlatform& platform, std::string& path);
