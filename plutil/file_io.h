// Files of the converter tool: the input read whole, the output written beside its target and
// renamed over it only when complete, so a failed conversion leaves no partial file behind.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "core/unique_handle.h"

// Reads the whole file; on failure gives false and a reason such as "No such file or directory".
bool ReadPlistInput(const std::string& path, std::unique_ptr<uint8_t[]>& data, size_t& size,
                    std::string& error);

class PlistOutputFile {
 public:
  PlistOutputFile() = default;
  PlistOutputFile(const PlistOutputFile&) = delete;
  PlistOutputFile& operator=(const PlistOutputFile&) = delete;
  ~PlistOutputFile() { Discard(); }

  // Creates a new temporary file in the folder of `target`.
  bool Create(const std::string& target, std::string& error);
  bool Write(const char* data, size_t size, std::string& error);
  // Closes the temporary file and renames it to the target, replacing any file there.
  bool Commit(std::string& error);
  // Closes and deletes the temporary file (nothing happens after a Commit).
  void Discard();

 private:
  // Each platform's half of this file (file_io_posix.cpp, file_io_win.cpp) gives these over its
  // own primitives; the steps that use them (file_io.cpp) are the same everywhere.
  // Closes a Windows file handle, or a file descriptor.
  static bool CloseFile(intptr_t file);
  // Renames `from` to `to`, replacing a file there.
  static bool MoveOver(const std::string& from, const std::string& to);
  static void RemoveTemporary(const std::string& path);
  // The system's reason for the last of these calls that failed.
  static std::string LastErrorText();

  std::string m_target;
  std::string m_temp;
  UniqueHandle<intptr_t, CloseFile, -1> m_file;
};

// Puts a standard stream into binary mode where the platform has a text mode, so the XML
// keeps its line feeds.
void SetPlistStreamBinary(std::FILE* stream);
