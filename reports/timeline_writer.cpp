#include "reports/timeline_writer.h"

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "core/iso_time.h"
#include "core/json.h"
#include "core/utf8.h"

namespace {

constexpr const char* kVisitType = "safari:history:visit";
constexpr const char* kItemType = "safari:history:item";

// The fields of each kind, in the order written; a CSV's header is these names.
constexpr const char* kCommonFields[] = {"datetime",    "timestamp", "timestamp_desc", "message",
                                         "url",         "title",     "visit_count",    "data_type",
                                         "source_file", "source"};
constexpr const char* kVisitFields[] = {
    "visit_id",    "item_id", "load_successful",     "http_non_get",
    "synthesized", "origin",  "redirect_source_url", "redirect_destination_url"};
constexpr const char* kPlistFields[] = {"load_successful", "http_non_get", "redirect_urls"};
// Of an entry recovered from the file's bytes.
constexpr const char* kRecoveredFields[] = {"recovered", "recovered_from"};

// Text as valid UTF-8: a byte that begins no character stands for U+FFFD, as in the JSON.
void AppendValidUtf8(std::string_view text, std::string& out) {
  const auto* s = reinterpret_cast<const uint8_t*>(text.data());
  if (IsValidUtf8(s, text.size())) {
    out.append(text);
    return;
  }
  for (size_t i = 0; i < text.size();) {
    size_t length;
    DecodeUtf8(s + i, text.size() - i, length);
    if (length == 0) {
      AppendUtf8(out, kReplacementCharacter);
      ++i;
    } else {
      out.append(text.data() + i, length);
      i += length;
    }
  }
}

// A CSV field (RFC 4180): quoted, with its quotes doubled, when it holds a comma, a quote or a
// line break; else as it is.
void AppendCsvField(std::string_view text, std::string& out) {
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
    AppendValidUtf8(text, out);
    return;
  }
  out += '"';
  size_t from = 0;
  for (size_t quote; (quote = text.find('"', from)) != std::string_view::npos; from = quote + 1) {
    AppendValidUtf8(text.substr(from, quote + 1 - from), out);
    out += '"';
  }
  AppendValidUtf8(text.substr(from), out);
  out += '"';
}

void AppendCsvText(const TimelineText& text, std::string& out) {
  if (text.present) AppendCsvField(text.text, out);
}

void AppendCsvNumber(const TimelineNumber& number, std::string& out) {
  if (number.present) AppendJsonInt(number.value, out);
}

void AppendJsonText(const TimelineText& text, std::string& out) {
  if (text.present) AppendJsonString(text.text, out);
  else AppendJsonNull(out);
}

void AppendJsonNumber(const TimelineNumber& number, std::string& out) {
  if (number.present) AppendJsonInt(number.value, out);
  else AppendJsonNull(out);
}

// "URL (title)", or the URL alone when there is no title; a recovered entry whose URL could not
// be told, its title alone.
void MakeMessage(const TimelineEntry& entry, std::string& message) {
  if (entry.recovered && !entry.url.present) {
    message.assign(entry.title.present ? entry.title.text : std::string_view());
    return;
  }
  message.assign(entry.url.text);
  if (!entry.title.present || entry.title.text.empty()) return;
  message += " (";
  message += entry.title.text;
  message += ')';
}

// A field's name and what goes before it, written once for all lines.
class JsonKeys {
 public:
  JsonKeys() {
    for (const char* field : kCommonFields) m_common.push_back(Key(field, m_common.empty()));
    for (const char* field : kVisitFields) m_visit.push_back(Key(field, false));
    for (const char* field : kPlistFields) m_plist.push_back(Key(field, false));
    for (const char* field : kRecoveredFields) m_recovered.push_back(Key(field, false));
  }
  std::vector<std::string> m_common, m_visit, m_plist, m_recovered;

 private:
  static std::string Key(const char* field, bool first) {
    std::string key = first ? "{" : ",";
    AppendJsonString(field, key);
    return key + ":";
  }
};

const JsonKeys& Keys() {
  static const JsonKeys keys;
  return keys;
}

}  // namespace

TimelineWriter::TimelineWriter(TimelineFormat format, const std::string& source_file,
                               const std::string& source, bool utc)
    : m_format(format), m_bUtc(utc) {
  SetSource(source_file, source);
}

void TimelineWriter::SetSource(const std::string& source_file, const std::string& source) {
  m_sourceJson.clear();
  AppendJsonString(source_file, m_sourceJson);
  m_sourceJson += Keys().m_common[9];
  AppendJsonString(source, m_sourceJson);
  m_sourceCsv.clear();
  AppendCsvField(source_file, m_sourceCsv);
  m_sourceCsv += ',';
  AppendCsvField(source, m_sourceCsv);
}

bool TimelineWriter::Open(const std::string& path, TimelineKind kind) {
  m_kind = kind;
  m_bOpen = m_file.Open(path);
  if (!m_bOpen) return false;
  if (m_format != TimelineFormat::kCsv) return true;
  m_line.clear();
  const auto header = [this](const char* field) {
    if (!m_line.empty()) m_line += ',';
    m_line += field;
  };
  for (const char* field : kCommonFields) header(field);
  if (kind == TimelineKind::kDatabaseVisit || m_bAllKinds)
    for (const char* field : kVisitFields) header(field);
  if (m_bAllKinds) header(kPlistFields[2]);  // the plist's other two fields are the visit's
  else if (kind == TimelineKind::kPlistEntry)
    for (const char* field : kPlistFields) header(field);
  if (m_bRecoveredColumns)
    for (const char* field : kRecoveredFields) header(field);
  m_line += "\r\n";
  m_file.WriteExact(m_line);
  return true;
}

bool TimelineWriter::OpenForAllKinds(const std::string& path) {
  m_bAllKinds = true;
  return Open(path, TimelineKind::kDatabaseVisit);
}

void TimelineWriter::Write(const TimelineEntry& entry) {
  m_line.clear();
  MakeMessage(entry, m_message);
  if (m_format == TimelineFormat::kJsonLines) {
    AppendJson(entry);
    m_line += '\n';
  } else {
    AppendCsv(entry);
    m_line += "\r\n";
  }
  m_file.WriteExact(m_line);
}

bool TimelineWriter::Close() {
  m_bOpen = false;
  return m_file.Close();
}

void TimelineWriter::AppendJson(const TimelineEntry& e) {
  const JsonKeys& keys = Keys();
  std::string& out = m_line;
  const bool visit = e.kind == TimelineKind::kDatabaseVisit;
  out += keys.m_common[0];
  out += '"';
  AppendIsoUtcMicros(e.time, out);
  out += '"';
  out += keys.m_common[1];
  AppendJsonInt(e.time, out);
  out += keys.m_common[2];
  AppendJsonString(visit ? kVisitTimeDescription : kLastVisitedDescription, out);
  out += keys.m_common[3];
  AppendJsonString(m_message, out);
  out += keys.m_common[4];
  AppendJsonText(e.url, out);
  out += keys.m_common[5];
  AppendJsonText(e.title, out);
  out += keys.m_common[6];
  AppendJsonNumber(e.visit_count, out);
  out += keys.m_common[7];
  AppendJsonString(visit ? kVisitType : kItemType, out);
  out += keys.m_common[8];
  out += m_sourceJson;
  // What a recovered entry could not read is none.
  const TimelineRecovered all_known;
  const TimelineRecovered& known = e.recovered ? *e.recovered : all_known;
  const auto number = [&out](bool known, int64_t value) {
    if (known) AppendJsonInt(value, out);
    else AppendJsonNull(out);
  };
  const auto flag = [&out](bool known, bool value) {
    if (known) AppendJsonBool(value, out);
    else AppendJsonNull(out);
  };
  if (visit) {
    out += keys.m_visit[0];
    number(known.visit_id_known, e.visit_id);
    out += keys.m_visit[1];
    number(known.item_id_known, e.item_id);
    out += keys.m_visit[2];
    flag(known.load_successful_known, e.load_successful);
    out += keys.m_visit[3];
    flag(known.http_non_get_known, e.http_non_get);
    out += keys.m_visit[4];
    flag(known.synthesized_known, e.synthesized);
    out += keys.m_visit[5];
    AppendJsonNumber(e.origin, out);
    out += keys.m_visit[6];
    AppendJsonText(e.redirect_source_url, out);
    out += keys.m_visit[7];
    AppendJsonText(e.redirect_destination_url, out);
  } else if (e.kind == TimelineKind::kPlistEntry) {
    out += keys.m_plist[0];
    AppendJsonBool(e.load_successful, out);
    out += keys.m_plist[1];
    AppendJsonBool(e.http_non_get, out);
    out += keys.m_plist[2];
    out += '[';
    if (e.redirect_urls) {
      for (size_t i = 0; i < e.redirect_urls->size(); ++i) {
        if (i) out += ',';
        AppendJsonString((*e.redirect_urls)[i], out);
      }
    }
    out += ']';
  }
  if (e.recovered) {
    out += keys.m_recovered[0];
    AppendJsonBool(true, out);
    out += keys.m_recovered[1];
    AppendJsonString(e.recovered->place, out);
  }
  out += '}';
}

void TimelineWriter::AppendCsv(const TimelineEntry& e) {
  std::string& out = m_line;
  const bool visit = e.kind == TimelineKind::kDatabaseVisit;
  if (m_bUtc) AppendIsoUtcMicros(e.time, out);
  else AppendLocalTime(e.time);
  out += ',';
  AppendJsonInt(e.time, out);
  out += ',';
  out += visit ? kVisitTimeDescription : kLastVisitedDescription;
  out += ',';
  AppendCsvField(m_message, out);
  out += ',';
  AppendCsvText(e.url, out);
  out += ',';
  AppendCsvText(e.title, out);
  out += ',';
  AppendCsvNumber(e.visit_count, out);
  out += ',';
  out += visit ? kVisitType : kItemType;
  out += ',';
  out += m_sourceCsv;
  const auto flag = [&out](bool value) { out += value ? ",true" : ",false"; };
  // What a recovered entry could not read is an empty field.
  const TimelineRecovered all_known;
  const TimelineRecovered& known = e.recovered ? *e.recovered : all_known;
  if (visit) {
    out += ',';
    if (known.visit_id_known) AppendJsonInt(e.visit_id, out);
    out += ',';
    if (known.item_id_known) AppendJsonInt(e.item_id, out);
    for (const auto& [is_known, value] : {std::pair{known.load_successful_known, e.load_successful},
                                          std::pair{known.http_non_get_known, e.http_non_get},
                                          std::pair{known.synthesized_known, e.synthesized}}) {
      if (is_known) flag(value);
      else out += ',';
    }
    out += ',';
    AppendCsvNumber(e.origin, out);
    out += ',';
    AppendCsvText(e.redirect_source_url, out);
    out += ',';
    AppendCsvText(e.redirect_destination_url, out);
    if (m_bAllKinds) out += ',';
  } else if (e.kind == TimelineKind::kPlistEntry) {
    // Of every kind's fields: no visit id, item id; the flags; no synthesized, origin or
    // redirects of a visit.
    if (m_bAllKinds) out += ",,";
    flag(e.load_successful);
    flag(e.http_non_get);
    if (m_bAllKinds) out += ",,,,";
    out += ',';
    // One field, the URLs one after another as the Visits view shows them.
    std::string urls;
    if (e.redirect_urls) {
      for (const std::string& url : *e.redirect_urls) {
        if (!urls.empty()) urls += ' ';
        urls += url;
      }
    }
    AppendCsvField(urls, out);
  } else if (m_bAllKinds) {
    out.append(9, ',');  // a site has none of the fields of a visit or a plist entry
  }
  if (m_bRecoveredColumns) {
    flag(e.recovered != nullptr);
    out += ',';
    if (e.recovered) AppendCsvField(e.recovered->place, out);
  }
}

// The local time with its offset from UTC ("2024-03-03T21:14:05.123456+01:00"); the offset
// with its seconds where a zone's old rules have them.
void TimelineWriter::AppendLocalTime(VisitTime time) {
  const int64_t seconds =
      time >= 0 ? time / kMicrosPerSecond : -((-(time + 1)) / kMicrosPerSecond) - 1;
  const int64_t hour = seconds >= 0 ? seconds / 3600 : -((-(seconds + 1)) / 3600) - 1;
  int32_t offset = 0;
  if (hour == m_offsetHour) {
    offset = m_offset;
  } else {
    // Where the offset is the same at an hour's start and end, it holds for the whole hour: no
    // zone changes its clocks twice within one.
    int32_t start = 0, end = 0;
    LocalZone().UtcOffsetAt(hour * 3600, start);
    LocalZone().UtcOffsetAt(hour * 3600 + 3599, end);
    if (start == end) {
      m_offsetHour = hour;
      m_offset = offset = start;
    } else {
      LocalZone().UtcOffsetAt(seconds, offset);
    }
  }
  AppendIsoUtcMicros(time + int64_t{offset} * kMicrosPerSecond, m_line);
  m_line.pop_back();  // its 'Z'
  const int32_t magnitude = offset < 0 ? -offset : offset;
  const int parts[3] = {magnitude / 3600, magnitude / 60 % 60, magnitude % 60};
  m_line += offset < 0 ? '-' : '+';
  for (int k = 0; k < (parts[2] ? 3 : 2); ++k) {
    if (k) m_line += ':';
    m_line += static_cast<char>('0' + parts[k] / 10);
    m_line += static_cast<char>('0' + parts[k] % 10);
  }
}
