// The timeline written out for other tools: JSON Lines (one object a line, UTF-8, which
// timeline tools and jq read) or CSV (RFC 4180: a header row, fields quoted where they must be,
// lines ended by CR LF), the same fields in the same order either way. Each entry's fields
// depend on its kind (TimelineKind); every line of one file is of one kind.
#pragma once

#include <string>

#include "history/timeline.h"
#include "reports/report_file.h"

enum class TimelineFormat { kJsonLines, kCsv };

// The field timestamp_desc names, by kind.
inline constexpr const char* kVisitTimeDescription = "Visit Time";
inline constexpr const char* kLastVisitedDescription = "Last Visited Time";

class TimelineWriter {
 public:
  // `source_file` is what each entry names as its file, `source` the words that name where it
  // came from (the Source column's). The JSON's datetime is always in UTC; a CSV's is in local
  // time with its offset from UTC, or in UTC with `utc`.
  TimelineWriter(TimelineFormat format, const std::string& source_file, const std::string& source,
                 bool utc);

  // Entries recovered from the file's bytes may follow: a CSV gets the columns recovered and
  // recovered_from for every line. (A JSON line gets its "recovered" and "recovered_from" when it
  // is one, and live lines stay as ever.) Before Open.
  void WithRecoveredColumns() { m_bRecoveredColumns = true; }

  // Creates the file (or empties an existing one) for entries of `kind`; a CSV gets its header.
  // False when the path cannot be opened for writing.
  bool Open(const std::string& path, TimelineKind kind);
  // The same for entries of every kind, as a folder's histories give them: a CSV has the fields
  // of every kind, a line's own filled and the others empty.
  bool OpenForAllKinds(const std::string& path);
  bool IsOpen() const { return m_bOpen; }
  // The entries written after this come from another file.
  void SetSource(const std::string& source_file, const std::string& source);
  void Write(const TimelineEntry& entry);
  // As ReportFile::Close: false, with the file removed, when any write failed.
  bool Close();
  // Closes and removes the file: the timeline was not read to its end.
  void Abandon() {
    m_bOpen = false;
    m_file.Abandon();
  }

 private:
  void AppendJson(const TimelineEntry& entry);
  void AppendCsv(const TimelineEntry& entry);
  void AppendLocalTime(VisitTime time);

  TimelineFormat m_format;
  bool m_bUtc;
  bool m_bRecoveredColumns = false;
  TimelineKind m_kind = TimelineKind::kDatabaseVisit;
  bool m_bAllKinds = false, m_bOpen = false;
  std::string m_sourceJson;  // the source file as a JSON string
  std::string m_sourceCsv;   // and as a CSV field, a comma, and the source's words
  std::string m_line, m_message;
  ReportFile m_file;
  // The local zone's offset for the hour last written, which most lines share.
  int64_t m_offsetHour = INT64_MIN;
  int32_t m_offset = 0;
};
