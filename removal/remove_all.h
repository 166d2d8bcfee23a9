// Remove All: after the user's consent, close a running browser and delete its history file.
// The sequence is portable; the processes and the file system are reached through
// RemoveAllPlatform, the user through ShowMessage.
#pragma once

#include <string>

inline constexpr const char* kMsgRemoveAllConfirm =
    "Are you sure you want to PERMANENTLY remove ALL the Websites from the Safari History file?";
inline constexpr const char* kMsgCloseSafariConfirm =
    "Safari browser is running currently. We need to close it before we proceed further.\n\n"
    "Do you want to close it now and proceed?";
inline constexpr const char* kMsgSafariNotClosed =
    "Unable to close Safari browser running on your system. \n\n"
    "Kindly close it manually or try running this application as Administrator.";
inline constexpr const char* kMsgRemoveAllFailed =
    "Failed to remove all the websites from the specified Safari History file. \n\n"
    "Make sure Safari is not running on your system. If so please close it and try again.";

class RemoveAllPlatform {
 public:
  virtual ~RemoveAllPlatform() = default;
  // 1 when a browser process runs; 0 when none does or the processes cannot be listed.
  virtual int IsSafariRunning() = 0;
  // Terminates every browser process and gives them a moment to go.
  virtual int CloseSafari() = 0;
  virtual bool DeleteHistoryFile(const std::string& path) = 0;
  virtual bool FileExists(const std::string& path) = 0;
  // The caption of the deletion failure: the executable's name without its extension.
  virtual std::string ApplicationName() = 0;
};

enum class RemoveAllResult {
  Declined,         // the user said No to a question
  SafariNotClosed,  // the browser still ran after closing it; nothing deleted
  Removed,          // the file is gone: the caller empties the table and the dialog
  DeleteFailed,     // the file or a companion of it stays; the user has been told, and table
                    // and dialog stay as they are
};

// Runs the command for the path box's text (trimmed here). A history database goes together
// with the files SQLite keeps beside it.
RemoveAllResult RemoveAllHistory(RemoveAllPlatform& platform, const std::string& path_text);

// Windows: the browser processes and the file system of the running program.
RemoveAllPlatform& SystemRemoveAllPlatform();
