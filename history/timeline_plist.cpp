// The timeline of a History.plist, from the XML the converter writes. Unlike the scanner, which
// keeps each value as a cell (escaped, cut) and reads lines in pieces, this reads the XML's
// elements whole, so a value reaches the timeline as the file holds it. The first pass keeps
// each entry's moment and the place its dictionary opens at; the second reads each entry again
// from there.
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "core/file.h"
#include "core/iso_time.h"
#include "core/text.h"
#include "core/xml_refs.h"
#include "history/timeline.h"

namespace {

// No value of a history comes near this (the database reader's limit too); a longer one is a
// file made to fill memory.
constexpr size_t kMaxTokenBytes = (size_t(16) << 20) + 64;
constexpr size_t kLargestRead = size_t(1) << 20;

// The XML's markup and text one piece at a time, each with the place in the file it starts
// at. Declarations, comments and the document type are passed over.
class XmlPieces {
 public:
  enum class Kind { kOpen, kClose, kEmptyElement, kText, kEnd, kTooLong, kFailed };
  struct Piece {
    Kind kind = Kind::kEnd;
    std::string_view name;  // of an element
    std::string_view text;  // of text
    uint64_t at = 0;
  };

  // Reads begin at `first_read` bytes and double up to a megabyte: one entry read again needs
  // a few kilobytes, a whole file read from the start large reads.
  XmlPieces(std::FILE* file, uint64_t at, size_t first_read)
      : m_file(file), m_read(first_read), m_base(at) {}

  Piece Next() {
    for (;;) {
      Piece piece;
      if (m_pos == m_end && !Fill()) {
        piece.kind = m_bFailed ? Kind::kFailed : Kind::kEnd;
        return piece;
      }
      piece.at = m_base + m_pos;
      if (m_buffer[m_pos] != '<') {
        size_t lt;
        if (!Find("<", lt, true)) return Stopped();
        piece.kind = Kind::kText;
        piece.text = std::string_view(m_buffer.data() + m_pos, lt - m_pos);
        m_pos = lt;
        return piece;
      }
      const bool comment = Starts("<!--");
      size_t close;
      if (!Find(comment ? "-->" : ">", close, false)) return Stopped();
      const size_t end = close + (comment ? 3 : 1);
      std::string_view tag(m_buffer.data() + m_pos + 1, close - m_pos - 1);
      m_pos = end;
      if (comment || tag.empty() || tag[0] == '?' || tag[0] == '!') continue;
      if (tag[0] == '/') {
        piece.kind = Kind::kClose;
        tag.remove_prefix(1);
      } else if (tag.back() == '/') {
        piece.kind = Kind::kEmptyElement;
        tag.remove_suffix(1);
      } else {
        piece.kind = Kind::kOpen;
      }
      const size_t name_end = tag.find_first_of(" \t\r\n");
      piece.name = tag.substr(0, name_end);
      return piece;
    }
  }

 private:
  Piece Stopped() {
    Piece piece;
    piece.kind = m_bFailed ? Kind::kFailed : m_bTooLong ? Kind::kTooLong : Kind::kEnd;
    return piece;
  }

  bool Starts(std::string_view text) {
    while (m_end - m_pos < text.size())
      if (!Fill()) break;
    return m_end - m_pos >= text.size() &&
           std::memcmp(m_buffer.data() + m_pos, text.data(), text.size()) == 0;
  }

  // The place of `what` from the piece's start on, reading more as needed. At the end of the
  // file, text runs to it (`to_end`); markup that never closes is no piece.
  bool Find(std::string_view what, size_t& at, bool to_end) {
    size_t from = m_pos;
    for (;;) {
      const std::string_view held(m_buffer.data() + from, m_end - from);
      const size_t found = held.find(what);
      if (found != std::string_view::npos) {
        at = from + found;
        return true;
      }
      // What was looked through need not be looked through again (but for a part of `what`
      // cut by the end of what is held). Filling may move the held bytes to the front.
      const size_t looked = from + (held.size() >= what.size() ? held.size() - what.size() + 1 : 0);
      const size_t offset = looked - m_pos;
      if (!Fill()) {
        if (to_end && !m_bFailed && !m_bTooLong && m_end > m_pos) {
          at = m_end;
          return true;
        }
        return false;
      }
      from = m_pos + offset;
    }
  }

  // Reads more behind what is held; false at the end of the file, on a failure, or when one
  // piece would be longer than any history's value.
  bool Fill() {
    if (m_bEnded) return false;
    if (m_pos > 0) {
      std::memmove(m_buffer.data(), m_buffer.data() + m_pos, m_end - m_pos);
      m_base += m_pos;
      m_end -= m_pos;
      m_pos = 0;
    }
    // What is held now is the piece under way, unfinished.
    if (m_end >= kMaxTokenBytes) {
      m_bTooLong = true;
      return false;
    }
    if (m_end + m_read > m_buffer.size())
      m_buffer.resize(std::max(m_buffer.size() * 2, m_end + m_read));
    const size_t got = std::fread(m_buffer.data() + m_end, 1, m_read, m_file);
    m_read = std::min(m_read * 2, kLargestRead);
    if (got == 0) {
      m_bEnded = true;
      m_bFailed = std::ferror(m_file) != 0;
      return false;
    }
    m_end += got;
    return true;
  }

  std::FILE* m_file;
  std::vector<char> m_buffer;
  size_t m_read;
  size_t m_pos = 0, m_end = 0;
  uint64_t m_base;  // the file's place of m_buffer[0]
  bool m_bEnded = false, m_bFailed = false, m_bTooLong = false;
};

bool Named(std::string_view name, std::string_view word) {
  return name.size() == word.size() && CompareNoCase(name, word) == 0;
}

// The keys of an entry that the timeline takes, compared without case as the scanner does.
enum class Key { kOther, kDate, kTitle, kVisits, kFailure, kNonGet, kRedirects };

Key KeyOf(std::string_view name) {
  if (Named(name, "lastVisitedDate")) return Key::kDate;
  if (Named(name, "title")) return Key::kTitle;
  if (Named(name, "visitCount")) return Key::kVisits;
  if (Named(name, "lastVisitWasFailure")) return Key::kFailure;
  if (Named(name, "lastVisitWasHTTPNonGet")) return Key::kNonGet;
  if (Named(name, "redirectURLs")) return Key::kRedirects;
  return Key::kOther;
}

// What one dictionary of the file says, as far as it is an entry.
struct Entry {
  uint64_t at = 0;  // where its dictionary opens
  bool is_entry = false;
  std::string url, title, date, visits;
  bool has_title = false, has_date = false, has_visits = false;
  bool failed = false, non_get = false;
  std::vector<std::string> redirects;
};

// Reads dictionaries, and hands on each that is an entry as it closes.
class EntryReader {
 public:
  // With `whole`, every value an entry has is kept (the second pass); else only its URL's
  // presence and its date.
  EntryReader(std::FILE* file, uint64_t at, bool whole, TimelineReading& reading)
      : m_pieces(file, at, whole ? 4096 : kLargestRead), m_bWhole(whole), m_reading(reading) {}

  // Calls entry(const Entry&) for each entry, up to the end of the file (or, with `one`, of
  // the first dictionary); false when the reading stopped.
  template <typename Take>
  PlistTimelineStatus Read(bool one, Take entry) {
    for (uint64_t count = 0;; ++count) {
      if ((count & 0xFFFF) == 0 && m_reading.cancel &&
          m_reading.cancel->load(std::memory_order_relaxed))
        return PlistTimelineStatus::Stopped;
      const XmlPieces::Piece piece = m_pieces.Next();
      switch (piece.kind) {
        case XmlPieces::Kind::kEnd: return PlistTimelineStatus::Read;
        case XmlPieces::Kind::kTooLong: return PlistTimelineStatus::TooLarge;
        case XmlPieces::Kind::kFailed: return PlistTimelineStatus::Unreadable;
        case XmlPieces::Kind::kText:
          if (m_bInValue) m_text.assign(piece.text);
          break;
        case XmlPieces::Kind::kOpen:
          if (Named(piece.name, "dict") || Named(piece.name, "array")) {
            Open(piece);
          } else {
            m_bInValue = true;
            m_text.clear();
          }
          break;
        case XmlPieces::Kind::kEmptyElement:
          if (Named(piece.name, "dict") || Named(piece.name, "array")) {
            Value(Kind::kContainer, {});
          } else {
            m_text.clear();
            Scalar(piece.name);
          }
          break;
        case XmlPieces::Kind::kClose:
          if (Named(piece.name, "dict") || Named(piece.name, "array")) {
            if (m_frames.empty()) break;
            Frame frame = std::move(m_frames.back());
            m_frames.pop_back();
            Value(Kind::kContainer, {});
            if (frame.dict && frame.entry.is_entry) {
              if (!entry(frame.entry)) return PlistTimelineStatus::Stopped;
            }
            if (one && m_frames.empty()) return PlistTimelineStatus::Read;
          } else {
            Scalar(piece.name);
          }
          break;
      }
    }
  }

 private:
  enum class Kind { kString, kInteger, kTrue, kFalse, kContainer, kOther };
  struct Frame {
    bool dict = false;
    bool redirects = false;  // an array that is an entry's redirectURLs
    int keys = 0;            // keys met (a dictionary)
    bool awaiting = false;   // a key was met, its value not yet
    Key key = Key::kOther;
    Entry entry;
  };

  void Open(const XmlPieces::Piece& piece) {
    Frame frame;
    frame.dict = Named(piece.name, "dict");
    if (!frame.dict && !m_frames.empty()) {
      const Frame& parent = m_frames.back();
      frame.redirects = parent.dict && parent.awaiting && parent.keys > 1 &&
                        parent.key == Key::kRedirects && parent.entry.is_entry;
    }
    frame.entry.at = piece.at;
    m_frames.push_back(std::move(frame));
  }

  void Scalar(std::string_view name) {
    m_bInValue = false;
    Kind kind = Kind::kOther;
    if (Named(name, "key")) {
      if (m_frames.empty() || !m_frames.back().dict) return;
      Frame& frame = m_frames.back();
      ++frame.keys;
      frame.awaiting = true;
      frame.key = frame.keys == 1 ? Key::kOther : KeyOf(m_text);
      return;
    }
    if (Named(name, "string")) kind = Kind::kString;
    else if (Named(name, "integer")) kind = Kind::kInteger;
    else if (Named(name, "true")) kind = Kind::kTrue;
    else if (Named(name, "false")) kind = Kind::kFalse;
    Value(kind, m_text);
  }

  std::string Decoded(std::string_view text) const {
    return m_bWhole ? DecodeXmlReferences(text) : std::string();
  }

  void Value(Kind kind, std::string_view text) {
    if (m_frames.empty()) return;
    Frame& frame = m_frames.back();
    if (!frame.dict) {
      if (frame.redirects && kind == Kind::kString && !text.empty() && m_bWhole) {
        Frame& owner = m_frames[m_frames.size() - 2];
        owner.entry.redirects.push_back(DecodeXmlReferences(text));
      }
      return;
    }
    if (!frame.awaiting) return;
    frame.awaiting = false;
    Entry& entry = frame.entry;
    if (frame.keys == 1) {
      // The first key's value is the entry's URL.
      if (kind == Kind::kString && !text.empty()) {
        entry.is_entry = true;
        entry.url = Decoded(text);
      }
      return;
    }
    if (!entry.is_entry) return;
    switch (frame.key) {
      case Key::kDate:
        if (kind == Kind::kString && !entry.has_date) {
          entry.has_date = true;
          entry.date.assign(text);
        }
        break;
      case Key::kTitle:
        if (kind == Kind::kString && !entry.has_title) {
          entry.has_title = true;
          entry.title = Decoded(text);
        }
        break;
      case Key::kVisits:
        if (kind == Kind::kInteger && !entry.has_visits) {
          entry.has_visits = true;
          entry.visits.assign(text);
        }
        break;
      case Key::kFailure: entry.failed = kind == Kind::kTrue; break;
      case Key::kNonGet: entry.non_get = kind == Kind::kTrue; break;
      default: break;
    }
  }

  XmlPieces m_pieces;
  bool m_bWhole;
  TimelineReading& m_reading;
  std::vector<Frame> m_frames;
  bool m_bInValue = false;
  // The text of the value or key under way, copied: the next piece may move what it was read
  // from.
  std::string m_text;
};

// The entry's count as a number: the integer the text is, or none.
TimelineNumber CountOf(const Entry& entry) {
  TimelineNumber count;
  if (!entry.has_visits) return count;
  const std::string_view text = TrimWhiteSpace(entry.visits);
  const char* first = text.data();
  if (!text.empty() && text[0] == '+') ++first;
  const auto r = std::from_chars(first, text.data() + text.size(), count.value);
  count.present = r.ec == std::errc() && r.ptr == text.data() + text.size() && first != r.ptr;
  return count;
}

struct Moment {
  VisitTime time;
  uint64_t at;
  bool operator<(const Moment& other) const {
    return time != other.time ? time < other.time : at < other.at;
  }
};

}  // namespace

PlistTimelineStatus ReadPlistTimeline(const std::string& path, const TimelineRange& range,
                                      TimelineSink& sink, TimelineReading& reading) {
  const FileHandle file = OpenFile(path, "rb");
  if (!file) return PlistTimelineStatus::Unreadable;
  std::vector<Moment> moments;
  EntryReader first(file.get(), 0, false, reading);
  PlistTimelineStatus status = first.Read(false, [&](const Entry& entry) {
    VisitTime time;
    if (!entry.has_date || !MacAbsoluteTextToMicros(entry.date, time)) ++reading.without_time;
    else if (range.Holds(time)) moments.push_back({time, entry.at});
    return true;
  });
  if (status != PlistTimelineStatus::Read) return status;
  std::sort(moments.begin(), moments.end());
  if (!sink.Begin(TimelineKind::kPlistEntry)) {
    reading.stopped = true;
    return PlistTimelineStatus::Stopped;
  }
  TimelineEntry out;
  out.kind = TimelineKind::kPlistEntry;
  for (const Moment& moment : moments) {
    if (!SeekFile(file.get(), moment.at)) return PlistTimelineStatus::Unreadable;
    EntryReader again(file.get(), moment.at, true, reading);
    status = again.Read(true, [&](const Entry& entry) {
      // An entry inside this one (no history has such) is an entry of its own.
      if (entry.at != moment.at) return true;
      out.url = {entry.url, true};
      out.title = {entry.title, entry.has_title};
      if (!sink.Wants(out.url, out.title)) return true;
      out.time = moment.time;
      out.visit_count = CountOf(entry);
      out.load_successful = !entry.failed;
      out.http_non_get = entry.non_get;
      out.redirect_urls = &entry.redirects;
      if (sink.Add(out)) return true;
      reading.stopped = true;
      return false;
    });
    if (status != PlistTimelineStatus::Read) return status;
  }
  return PlistTimelineStatus::Read;
}
