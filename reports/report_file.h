// The one writer behind every report. Reports are text files written in text mode on every
// platform alike: each line feed reaches the file as carriage return + line feed, and no other
// byte changes, so a report has the same bytes on Windows and elsewhere.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "core/file.h"

class ReportFile {
 public:
  ReportFile() = default;
  ReportFile(const ReportFile&) = delete;
  ReportFile& operator=(const ReportFile&) = delete;
  ~ReportFile() = default;

  // Creates the file or empties an existing one. False, with nothing created, when the path
  // cannot be opened for writing.
  bool Open(const std::string& path);

  // Appends the text, each line feed as carriage return + line feed.
  void Write(std::string_view text);

  // Appends the bytes as they are: a value that holds a line break of its own (a file name may)
  // keeps it unchanged inside a quoted field.
  void WriteExact(std::string_view bytes);

  // Writes out what is buffered and closes the file. When any write or the close failed (a full
  // disk, say) the truncated report is removed rather than left looking complete, and the
  // result is false.
  bool Close();

  // Closes the file and removes it, when it is a file of our making: what was written is not
  // the whole report.
  void Abandon();

 private:
  void Flush();

  FileHandle m_file;
  std::string m_path;
  std::string m_buffer;
  bool m_bFailed = false;
  bool m_bRegularFile = false;
};
