// Recovered records told to people and to programs: the place in words, and one JSON object a
// record.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "recovery/carve.h"

// Inside the database file the page's kind goes before the area: a freeblock on a free-list page
// is "freelist". The area decides only on a live page, where a plain cell gives "database", as a
// replaced page does.
const char* SourceName(const RecordPlace& place) {
  if (place.file == RecordFile::Wal) return "wal";
  if (place.file == RecordFile::Journal) return "journal";
  switch (place.kind) {
    case PageKind::Free: return "freelist";
    case PageKind::Unused: return "unallocated";
    case PageKind::Replaced: return "database";
    case PageKind::Live: break;
  }
  return place.area == RecordArea::Freeblock     ? "freeblock"
         : place.area == RecordArea::Unallocated ? "unallocated"
                                                 : "database";
}

// Frame 12 of the log, holding page 5 from commit 3, with a record in a freeblock at 200, reads
// "write-ahead log frame 12 (page 5, commit 3), freeblock at offset 200".
std::string DescribePlace(const RecordPlace& place) {
  std::string text;
  const std::string page = std::to_string(place.page);
  switch (place.file) {
    case RecordFile::Wal:
      // The bracket opened here is closed by the frame state's case below, so a new state needs a
      // case that closes it.
      text = "write-ahead log frame " + std::to_string(place.frame) + " (page " + page;
      switch (place.frame_state) {
        case FrameState::Committed: text += ", commit " + std::to_string(place.commit) + ")"; break;
        case FrameState::Uncommitted: text += ", never committed)"; break;
        case FrameState::Earlier: text += ", from an earlier use of the log)"; break;
        case FrameState::Invalid: text += ", past the log's valid end)"; break;
      }
      break;
    case RecordFile::Journal:
      // For a journal, place.frame carries the number of the page record.
      text = "rollback journal page record " + std::to_string(place.frame) + " (page " + page + ")";
      break;
    case RecordFile::Database:
      text = "database page " + page;
      switch (place.kind) {
        case PageKind::Free: text += " on the free list"; break;
        case PageKind::Unused: text += ", used by nothing"; break;
        case PageKind::Replaced: text += " as the file holds it, replaced by the log"; break;
        case PageKind::Live: break;
      }
      break;
  }
  const char* area = place.area == RecordArea::Freeblock     ? "freeblock"
                     : place.area == RecordArea::Unallocated ? "unallocated space"
                                                             : "cell";
  return text + ", " + area + " at offset " + std::to_string(place.offset);
}

namespace {

void AppendJsonString(std::string& out, const std::string& text) {
  out += '"';
  for (const char ch : text) {
    // Where char is signed, bytes from 0x80 up are negative and would pass the test for control
    // characters; as unsigned they go out unchanged, which keeps UTF-8 whole.
    const unsigned char c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20 || c == 0x7f) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
          out += escaped;
        } else {
          out += ch;
        }
    }
  }
  out += '"';
}

// A double always with a point or an exponent, so that a reader can tell a real from an
// integer. JSON has no infinities or NaN: SQLite itself stores NaN as NULL, and writes
// infinities as 9e999.
void AppendReal(std::string& out, double d) {
  if (std::isnan(d)) {
    out += "null";
    return;
  }
  if (std::isinf(d)) {
    out += d > 0 ? "9e999" : "-9e999";
    return;
  }
  // The shortest text that reads back as the same double (std::to_chars picks the shorter of
  // the fixed and the exponent forms).
  char text[64];
  // The shortest form of a double is well under 64 characters, so there is always room. No
  // terminator is written, hence the length taken from r.ptr.
  const std::to_chars_result r = std::to_chars(text, text + sizeof text, d);
  const std::string_view written(text, static_cast<size_t>(r.ptr - text));
  out += written;
  // 3 becomes 3.0, while 1e+22 already has its exponent and stays.
  if (written.find_first_of(".e") == std::string_view::npos) out += ".0";
}

void AppendValue(std::string& out, const Value& v) {
  static const char kHex[] = "0123456789abcdef";
  switch (v.kind) {
    case ValueKind::Null: out += "null"; break;
    case ValueKind::Integer: out += std::to_string(v.integer); break;
    case ValueKind::Real: AppendReal(out, v.real); break;
    case ValueKind::Text: AppendJsonString(out, v.bytes); break;
    // An object keeps a blob apart from text that happens to be hex digits: the bytes 0a ff give
    // {"blob": "0aff"}.
    case ValueKind::Blob:
      out += "{\"blob\": \"";
      for (const char ch : v.bytes) {
        const unsigned char c = static_cast<unsigned char>(ch);
        out += kHex[c >> 4];
        out += kHex[c & 15];
      }
      out += "\"}";
      break;
    // A value that could not be recovered must not look like a stored NULL.
    case ValueKind::Unknown: out += "{\"unknown\": true}"; break;
  }
}

}  // namespace

// Each key is written for every record, with null where the table or rowid is not known, so a
// reader can count on the same shape.
std::string RecordJson(const RecoveredRecord& r) {
  std::string out = "{\"table\": ";
  if (r.table) AppendJsonString(out, *r.table);
  else out += "null";
  out += ", \"rowid\": ";
  out += r.rowid ? std::to_string(*r.rowid) : "null";
  out += ", \"values\": [";
  for (size_t i = 0; i < r.values.size(); ++i) {
    if (i) out += ", ";
    AppendValue(out, r.values[i]);
  }
  out += "], \"status\": ";
  out += r.status == RecordStatus::Superseded ? "\"superseded\"" : "\"deleted\"";
  out += ", \"source\": \"";
  out += SourceName(r.place);
  out += "\", \"page\": " + std::to_string(r.place.page);
  out += ", \"offset\": " + std::to_string(r.place.offset);
  out += ", \"frame\": ";
  // Null for a journal record too, although its place.frame holds a record number: the key speaks
  // of log frames alone.
  out += r.place.file == RecordFile::Wal ? std::to_string(r.place.frame) : "null";
  out += '}';
  return out;
}
