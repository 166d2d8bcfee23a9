// wayglean-export: writes a history file as a report without the dialog, for batch and
// forensic use. It runs the dialog's own load path (the converter and the scanner, or the
// History.db reader), the list's own sort comparisons and the Report command's writers, so its
// reports are byte for byte those of the dialog for the same rows. A timeline (JSON Lines, or
// CSV with every field) goes another way: the entries with the values the file holds, streamed
// in the order of time from the timeline readers.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <unordered_map>
#include <vector>

#ifdef _WIN32
#include "core/path_win.h"
#endif

#include "core/iso_time.h"
#include "core/message.h"
#include "core/text.h"
#include "core/text_search.h"
#include "core/utf8.h"
#include "history/history_db.h"
#include "history/history_table.h"
#include "history/loader.h"
#include "history/sort.h"
#include "history/timeline.h"
#include "recovery/safari_history.h"
#include "reports/inventory_csv.h"
#include "reports/report_types.h"
#include "reports/report_writers.h"
#include "reports/timeline_writer.h"
#include "sources/folder_platform.h"
#include "sources/source_load.h"
#include "wayglean_settings.h"

namespace {

constexpr const char* kProgram = "wayglean-export";

// Exit codes, as --help lists them.
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

constexpr const char* kMsgNotConverted = "Specified Safari History File could not be converted.";
constexpr const char* kMsgNoConverter = "The property-list converter (plutil) was not found.";
constexpr const char* kMsgNoRows = "No website data found in the specified Safari history file.";
constexpr const char* kMsgSameFile =
    "The report would replace the history file, or a file that is read with it.";
constexpr const char* kMsgNoneMatch = "No row matches the search or the date range.";
constexpr const char* kMsgInsideFolder =
    "The report or the inventory would be written inside the folder that is read.";

void PrintUsage(std::FILE* out) {
  std::fputs(
      "Usage: wayglean-export --format html|txt|xml|csv|jsonl -o OUT [--visits]\n"
      "                       [--search TEXT] [--from DATE] [--to DATE] [--utc]\n"
      "                       [--sort url|title|visits|date] [--descending]\n"
      "                       [--inventory FILE] [--recovered] HISTORY_FILE|FOLDER\n"
      "\n"
      "Reads a Safari history file, either a History.plist (through the property-list\n"
      "converter) or a History.db database (from a private copy together with its\n"
      "History.db-wal, leaving the original untouched), and writes its web sites as a\n"
      "report, byte for byte as Wayglean's Report command does, or as a timeline.\n"
      "\n"
      "Given a folder (a Mac home folder, a Windows user folder, an iPhone or iPad\n"
      "backup, or any folder holding them), it reads every Safari history found in it\n"
      "up to 8 folders down, links not followed, each row labelled with its source;\n"
      "what cannot be read (an encrypted backup, a damaged file) is named on standard\n"
      "error. A timeline then holds each history's entries oldest first, one history\n"
      "after another.\n"
      "\n"
      "  --format FORMAT     html, txt, xml or csv (a report), or jsonl (a timeline: one\n"
      "                      JSON object a line, oldest first, with every field the file\n"
      "                      holds, its text as it is there); csv with --visits or --utc\n"
      "                      is the timeline's fields as columns, with a header row\n"
      "  -o, --output OUT    the report file; an existing file is replaced\n"
      "  --visits            one row per visit instead of one per site (a History.plist\n"
      "                      keeps each site's last visit only)\n"
      "  --search TEXT       only rows whose URL or title holds TEXT, in any letter case\n"
      "  --from DATE         only rows visited at or after DATE\n"
      "  --to DATE           only rows visited at or before DATE; a date alone takes in\n"
      "                      that whole day\n"
      "                      DATE is ISO 8601: 2024-03-03, 2024-03-03T20:14 or\n"
      "                      2024-03-03T20:14:05, in local time (UTC with --utc) unless it\n"
      "                      ends in Z or an offset such as +01:00\n"
      "  --utc               dates in UTC instead of local time\n"
      "  --sort COLUMN       url or title (text, case-blind), visits (number) or date;\n"
      "                      rows that tie keep their order in the history file (not for\n"
      "                      a timeline, which is in the order of time)\n"
      "  --descending        sort from the highest down (with --sort)\n"
      "  --inventory FILE    also write the inventory as CSV: a line per file found, with\n"
      "                      its size, SHA-256 (of the copy read), modification time,\n"
      "                      schema version, the rows of it in the report, or why it\n"
      "                      was not read, and whether it changed during the load\n"
      "  --recovered         a History.db's deleted sites and visits too (each one of a\n"
      "                      folder's), recovered from the bytes of its copy, its log and\n"
      "                      its journal, each marked with where it was found (a report:\n"
      "                      the column Recovered from; jsonl: \"recovered\": true and\n"
      "                      \"recovered_from\"; a timeline's csv: the columns recovered\n"
      "                      and recovered_from); the ranges the browser recorded as\n"
      "                      cleared, and its sync generations, go to standard error\n"
      "  --help              show this text\n"
      "  --version           show the version\n"
      "\n"
      "A timeline leaves out the rows without a visit time and says how many on standard\n"
      "error.\n"
      "\n"
      "Exit status: 0 when the report was written, 1 when the history could not be loaded or\n"
      "the report could not be written (no report is left then), or no history of a folder\n"
      "could be read, 2 for a bad command line.\n",
      out);
}

int UsageError(const std::string& what) {
  std::fprintf(stderr, "%s: %s\nTry '%s --help'.\n", kProgram, what.c_str(), kProgram);
  return kExitUsage;
}

void Tell(const std::string& text) { std::fprintf(stderr, "%s: %s\n", kProgram, text.c_str()); }

// The names --sort takes; each column sorts as the list sorts it (ColumnSortKind).
struct SortColumn {
  const char* name;
  int column;
};
constexpr SortColumn kSortColumns[] = {
    {"url", COL_URL},
    {"title", COL_TITLE},
    {"visits", COL_VISITS},
    {"date", COL_DATE},
};

struct FormatName {
  const char* name;
  ReportType type;
};
// The timeline in JSON Lines, which the Report command does not write.
constexpr int kFormatJsonLines = -1;
constexpr FormatName kFormats[] = {{"html", REPORT_HTML},
                                   {"txt", REPORT_TEXT},
                                   {"xml", REPORT_XML},
                                   {"csv", REPORT_CSV},
                                   {"jsonl", ReportType(kFormatJsonLines)}};

struct Options {
  int format = REPORT_NONE;
  std::string output;
  bool have_output = false;
  const SortColumn* sort = nullptr;
  bool descending = false;
  bool visits = false;
  bool utc = false;
  bool recovered = false;
  std::string search;
  bool have_search = false;
  TimelineRange range;
  bool have_range = false;
  std::string history;
  bool have_history = false;
  std::string inventory;
  bool have_inventory = false;

  // A timeline: JSON Lines, or CSV with the timeline's fields.
  bool Timeline() const {
    return format == kFormatJsonLines || (format == REPORT_CSV && (visits || utc));
  }
  bool Filtered() const { return have_search || have_range; }
};

// Takes the value of an option given as "--opt VALUE" or "--opt=VALUE".
bool TakeValue(int argc, char** argv, int& i, const char* option, std::string& value,
               bool& matched) {
  const std::string arg = argv[i];
  const size_t n = std::strlen(option);
  matched = false;
  if (arg == option) {
    matched = true;
    if (i + 1 >= argc) return false;
    value = argv[++i];
    return true;
  }
  if (arg.size() > n && arg.compare(0, n, option) == 0 && arg[n] == '=') {
    matched = true;
    value = arg.substr(n + 1);
    return true;
  }
  return true;
}

// Gives -1 to go on, or the exit code.
int ParseArguments(int argc, char** argv, Options& options) {
  bool options_done = false;
  IsoTime from, to;
  bool have_from = false, have_to = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (options_done || arg.empty() || arg[0] != '-' || arg == "-") {
      if (options.have_history) return UsageError("only one history file can be exported");
      options.history = arg;
      options.have_history = true;
      continue;
    }
    if (arg == "--") {
      options_done = true;
      continue;
    }
    if (arg == "--help" || arg == "-h") {
      PrintUsage(stdout);
      return kExitOk;
    }
    if (arg == "--version") {
      std::printf("%s %s\n", kProgram, PRODUCT_VERSION);
      return kExitOk;
    }
    if (arg == "--descending") {
      options.descending = true;
      continue;
    }
    if (arg == "--visits") {
      options.visits = true;
      continue;
    }
    if (arg == "--utc") {
      options.utc = true;
      continue;
    }
    if (arg == "--recovered") {
      options.recovered = true;
      continue;
    }
    std::string value;
    bool matched = false;
    if (!TakeValue(argc, argv, i, "--search", value, matched))
      return UsageError("--search needs a text");
    if (matched) {
      if (!IsValidUtf8(value)) return UsageError("the search text is not UTF-8");
      options.search = value;
      options.have_search = true;
      continue;
    }
    for (const char* name : {"--from", "--to"}) {
      if (!TakeValue(argc, argv, i, name, value, matched))
        return UsageError(std::string(name) + " needs a date");
      if (!matched) continue;
      std::string error;
      IsoTime& time = name[2] == 'f' ? from : to;
      if (!ParseIsoTime(value, time, error))
        return UsageError(std::string(name) + " " + value + ": " + error);
      (name[2] == 'f' ? have_from : have_to) = true;
      break;
    }
    if (matched) continue;
    if (!TakeValue(argc, argv, i, "--format", value, matched))
      return UsageError("--format needs a value");
    if (matched) {
      options.format = REPORT_NONE;
      for (const FormatName& f : kFormats)
        if (value == f.name) options.format = f.type;
      if (options.format == REPORT_NONE) return UsageError("unknown format '" + value + "'");
      continue;
    }
    for (const char* name : {"-o", "--output"}) {
      if (!TakeValue(argc, argv, i, name, value, matched))
        return UsageError(std::string(name) + " needs a file name");
      if (matched) break;
    }
    if (matched) {
      if (value.empty()) return UsageError("the report file name is empty");
      options.output = value;
      options.have_output = true;
      continue;
    }
    if (!TakeValue(argc, argv, i, "--inventory", value, matched))
      return UsageError("--inventory needs a file name");
    if (matched) {
      if (value.empty()) return UsageError("the inventory file name is empty");
      options.inventory = value;
      options.have_inventory = true;
      continue;
    }
    if (!TakeValue(argc, argv, i, "--sort", value, matched))
      return UsageError("--sort needs a column");
    if (matched) {
      options.sort = nullptr;
      for (const SortColumn& c : kSortColumns)
        if (value == c.name) options.sort = &c;
      if (!options.sort) return UsageError("unknown sort column '" + value + "'");
      continue;
    }
    return UsageError("unknown option '" + arg + "'");
  }
  if (options.format == REPORT_NONE) return UsageError("--format is required");
  if (!options.have_output) return UsageError("-o is required");
  if (!options.have_history) return UsageError("no history file given");
  if (options.descending && !options.sort) return UsageError("--descending needs --sort");
  if (options.sort && options.Timeline())
    return UsageError("--sort does not apply to a timeline, which is in the order of time");
  // A date without Z or an offset is a time of the zone the dates are shown in.
  const ZoneRules& zone = options.utc ? UtcZone() : LocalZone();
  if ((have_from && !RangeStart(from, zone, options.range.from)) ||
      (have_to && !RangeEnd(to, zone, options.range.end)))
    return UsageError("the date range lies outside the times this system can tell");
  options.have_range = have_from || have_to;
  return -1;
}

namespace fs = std::filesystem;

fs::path PathOf(const std::string& utf8) { return fs::u8path(utf8); }

// The same file, or the same name where neither is there yet.
bool SameFile(const std::string& a, const std::string& b) {
  std::error_code ec;
  if (fs::equivalent(PathOf(a), PathOf(b), ec) && !ec) return true;
  const fs::path x = fs::weakly_canonical(PathOf(a), ec);
  if (ec) return false;
  const fs::path y = fs::weakly_canonical(PathOf(b), ec);
  if (ec) return false;
#ifdef _WIN32
  // Names that differ in case alone name one file.
  return CompareNoCase(x.u8string(), y.u8string()) == 0;
#else
  return x == y;
#endif
}

// Writing the report over the history file, or over a file read with it (a database's log or
// journal, which need not be there yet), would destroy what it reports on.
bool ReplacesWhatIsRead(const std::string& history, const std::string& output) {
  if (SameFile(history, output)) return true;
  for (const char* suffix : kDatabaseCompanions)
    if (SameFile(history + suffix, output)) return true;
  return false;
}

// What each entry of a timeline names as its file: the history as given, made absolute.
std::string SourceFileName(const std::string& history) {
  std::error_code ec;
  const fs::path absolute = fs::absolute(PathOf(history), ec);
  return ec ? history : absolute.u8string();
}

// The search as the list's search box matches: the URL or the title, as the screen shows them.
class RowSearch {
 public:
  explicit RowSearch(const Options& options) : m_matcher(options.search) {}
  // Cells as the table holds them.
  bool MatchesCells(std::string_view url, std::string_view title) {
    return m_matcher.empty() || m_matcher.Matches(url) || m_matcher.Matches(title);
  }
  // Values as the file holds them; the screen shows a cell's references decoded, which gives
  // the value back, so a value is matched as the cell of it, escaped but not cut.
  bool MatchesValues(const TimelineText& url, const TimelineText& title) {
    if (m_matcher.empty()) return true;
    return (url.present && m_matcher.Matches(AsCell(url.text))) ||
           (title.present && m_matcher.Matches(AsCell(title.text)));
  }

 private:
  std::string_view AsCell(std::string_view value) {
    if (value.find('&') == std::string_view::npos && IsValidUtf8(value)) return value;
    m_cell.clear();
    const auto* bytes = reinterpret_cast<const uint8_t*>(value.data());
    for (size_t i = 0; i < value.size();) {
      size_t length;
      const uint32_t c = DecodeUtf8(bytes + i, value.size() - i, length);
      if (length == 0) {
        AppendUtf8(m_cell, kReplacementCharacter);
        ++i;
        continue;
      }
      if (c == '&') m_cell += "&amp;";
      else m_cell.append(value.data() + i, length);
      i += length;
    }
    return m_cell;
  }

  SearchMatcher m_matcher;
  std::string m_cell;
};

// The rows of a report that pass the search and the range, into the table the writers read.
// With `visits`, a database's visits are its rows: URL, title and date as the Visits view shows
// them, with their site's visit count.
class ReportRows : public HistoryRowSink {
 public:
  ReportRows(const Options& options, HistoryTable& table, bool visits)
      : m_options(options), m_search(options), m_table(table), m_bVisits(visits) {}

  void AddHistoryRow(std::string_view url, std::string_view title, std::string_view visits,
                     std::string_view date) override {
    AddDatedRow(url, title, visits, date, {}, kNoVisitTime);
  }
  void AddDatedRow(std::string_view url, std::string_view title, std::string_view visits,
                   std::string_view date, std::string_view utc_date, VisitTime time) override {
    if (m_bVisits) {
      m_counts.emplace(url, visits);
      return;
    }
    if (Passes(url, title, time)) m_table.AddDatedRow(url, title, visits, date, utc_date, time);
  }
  void AddVisitRow(const std::string_view* cells, std::string_view utc_date,
                   VisitTime time) override {
    const std::string_view url = cells[VCOL_URL], title = cells[VCOL_TITLE];
    if (!Passes(url, title, time)) return;
    const auto count = m_counts.find(std::string(url));
    m_table.AddDatedRow(url, title, count == m_counts.end() ? std::string_view() : count->second,
                        cells[VCOL_TIME], utc_date, time);
  }
  bool WantsVisits() const override { return m_bVisits; }
  // The rows' source is their history's, given by NextHistory: a reader's batches (a large
  // property list's parts) carry none of their own.
  void SetRowSource(std::string_view source) override { (void)source; }
  void SetRowRecoveredFrom(std::string_view place) override { m_table.SetRowRecoveredFrom(place); }
  // Rows the history held, whether or not they passed.
  size_t Seen() const { return m_seen; }
  // The next history's rows: its visits, or its sites.
  void NextHistory(bool visits, std::string_view source) {
    m_bVisits = visits;
    m_counts.clear();
    m_table.SetRowSource(source);
  }

 private:
  bool Passes(std::string_view url, std::string_view title, VisitTime time) {
    ++m_seen;
    if (m_options.have_range && (time == kNoVisitTime || !m_options.range.Holds(time)))
      return false;
    return m_search.MatchesCells(url, title);
  }

  const Options& m_options;
  RowSearch m_search;
  HistoryTable& m_table;
  bool m_bVisits;
  size_t m_seen = 0;
  // Each site's visit count by its URL cell, the first site of a URL standing.
  std::unordered_map<std::string, std::string> m_counts;
};

// The timeline of either kind of file, written as it is read; or of every history of a folder,
// one after another.
class TimelineExport : public SourceReader, public TimelineSink {
 public:
  TimelineExport(const Options& options, const std::string& source_file, const std::string& source)
      : m_options(options),
        m_search(options),
        m_writer(
            options.format == kFormatJsonLines ? TimelineFormat::kJsonLines : TimelineFormat::kCsv,
            source_file, source, options.utc) {}

  // The recovered rows that `recovering` holds once it has read the bytes are merged in, in the
  // order of time: of entries at one moment, the live ones first.
  void MergeRecovered(const RecoveringHistoryReader& recovering) {
    m_recovering = &recovering;
    m_writer.WithRecoveredColumns();
  }

  HistoryDbStatus ReadDatabase(const std::string& copy, const std::atomic<bool>* cancel) override {
    m_reading.cancel = cancel;
    const HistoryDbStatus status =
        ReadDatabaseTimeline(copy, m_options.visits, m_options.range, *this, m_reading);
    if (status != HistoryDbStatus::Read) {
      Torn();
      m_recovered.clear();
      return status;
    }
    // The recovered rows after the history's last entry, before the next history's first.
    if (m_bOpened) WriteRecoveredBefore(INT64_MAX);
    return status;
  }
  // The converted file goes whatever came of reading it; what did is told after. Of a folder's
  // histories, one that failed is told in the inventory and the others are read on.
  bool ReadXml(const std::string& xml) override {
    m_plist = ReadPlistTimeline(xml, m_options.range, *this, m_reading);
    if (!m_folder) return true;
    const bool read = m_plist == PlistTimelineStatus::Read;
    m_plist = PlistTimelineStatus::Read;
    if (!read) Torn();
    return read;
  }
  void BeginSource(const FoundSource& source) override {
    m_folder = true;
    m_writer.SetSource(SourceFileName(source.files.front().path), source.label);
    m_ofSource = 0;
    m_current = source.label;
  }
  uint64_t RowsOfSource() const override { return m_ofSource; }

  bool Wants(const TimelineText& url, const TimelineText& title) override {
    return m_search.MatchesValues(url, title);
  }
  bool Begin(TimelineKind kind) override {
    if (!m_writer.IsOpen())
      m_bOpened = m_folder ? m_writer.OpenForAllKinds(m_options.output)
                           : m_writer.Open(m_options.output, kind);
    // Each history's recovered rows are merged into its own entries.
    if (m_bOpened && m_recovering) PickRecovered(kind);
    return m_bOpened;
  }
  bool Add(const TimelineEntry& entry) override {
    WriteRecoveredBefore(entry.time);
    m_writer.Write(entry);
    ++m_written;
    ++m_ofSource;
    return true;
  }

  // After a folder's load: finishes the file and tells what there is to tell; the exit code.
  int FinishFolder(const FolderLoad& load) {
    if (m_reading.stopped) return WriteFailed();
    if (!m_torn.empty()) {
      if (m_bOpened) m_writer.Abandon();
      Tell(m_torn +
           " could not be read to its end after part of it was written, so the "
           "timeline would be incomplete.");
      return kExitFailed;
    }
    if (load.histories_read == 0) {
      if (m_bOpened) m_writer.Abandon();
      return kExitFailed;
    }
    if (!m_writer.IsOpen() && !m_writer.OpenForAllKinds(m_options.output)) return WriteFailed();
    m_bOpened = true;
    return Finish(true, false);
  }

  // After the load: finishes the file and tells what there is to tell; the exit code.
  int Finish(bool loaded, bool told) {
    loaded = loaded && m_plist == PlistTimelineStatus::Read;
    if (!loaded) {
      // What was written is not the whole timeline.
      if (m_bOpened) m_writer.Abandon();
      // Only the file's failing to open stops the reading from here.
      if (m_reading.stopped) return WriteFailed();
      if (m_plist == PlistTimelineStatus::TooLarge) Tell(kMsgLoaderDbTooLarge);
      else if (!told) TellLoadFailure();
      return kExitFailed;
    }
    if (m_bOpened) WriteRecoveredBefore(INT64_MAX);
    if (!m_writer.Close()) return WriteFailed();
    if (m_reading.without_time > 0)
      Tell(std::to_string(m_reading.without_time) +
           (m_reading.without_time == 1 ? " row without a time was" : " rows without a time were") +
           " left out of the timeline.");
    if (m_recoveredWithoutTime > 0)
      Tell(std::to_string(m_recoveredWithoutTime) +
           (m_recoveredWithoutTime == 1 ? " recovered row without a time was"
                                        : " recovered rows without a time were") +
           " left out of the timeline.");
    if (m_written == 0 && m_options.Filtered()) Tell(kMsgNoneMatch);
    else if (m_written == 0 && m_reading.without_time == 0) Tell(kMsgNoRows);
    return kExitOk;
  }

 private:
  int WriteFailed() {
    Tell(m_options.format == REPORT_CSV ? kMsgCsvReportFailed : kMsgReportFailed);
    return kExitFailed;
  }
  // A recovered row as an entry, with what could not be read left out.
  struct Recovered {
    VisitTime time;
    int64_t id;
    const RecoveredVisit* visit;
    const RecoveredSite* site;
  };
  static TimelineText TextOf(const std::optional<std::string>& text) {
    return text ? TimelineText{*text, true} : TimelineText{};
  }
  static TimelineNumber NumberOf(const std::optional<int64_t>& n) {
    return n ? TimelineNumber{*n, true} : TimelineNumber{};
  }

  void PickRecovered(TimelineKind kind) {
    m_recovered.clear();
    const SafariRecovery& recovery = m_recovering->Recovery();
    const auto pick = [this](const std::optional<double>& seconds, const std::optional<int64_t>& id,
                             const std::optional<std::string>& url,
                             const std::optional<std::string>& title, const RecoveredVisit* visit,
                             const RecoveredSite* site) {
      VisitTime time = 0;
      if (!seconds || !MacAbsoluteToMicros(*seconds, time)) {
        ++m_recoveredWithoutTime;
        return;
      }
      if (!m_options.range.Holds(time) || !m_search.MatchesValues(TextOf(url), TextOf(title)))
        return;
      m_recovered.push_back({time, id.value_or(INT64_MIN), visit, site});
    };
    if (kind == TimelineKind::kDatabaseVisit) {
      for (const RecoveredVisit& v : recovery.visits)
        pick(v.time, v.id, v.url, v.title, &v, nullptr);
    } else if (kind == TimelineKind::kDatabaseSite) {
      for (const RecoveredSite& s : recovery.sites)
        pick(s.last_visit, s.id, s.url, s.title, nullptr, &s);
    }
    // Newest last, so the next to write is at the back.
    std::sort(m_recovered.begin(), m_recovered.end(), [](const Recovered& a, const Recovered& b) {
      return a.time != b.time ? a.time > b.time : a.id > b.id;
    });
  }

  void WriteRecoveredBefore(VisitTime time) {
    while (!m_recovered.empty() && m_recovered.back().time < time) {
      const Recovered& r = m_recovered.back();
      TimelineEntry entry;
      TimelineRecovered recovered;
      entry.time = r.time;
      entry.recovered = &recovered;
      if (const RecoveredVisit* v = r.visit) {
        recovered.place = v->place;
        entry.kind = TimelineKind::kDatabaseVisit;
        entry.url = TextOf(v->url);
        entry.title = TextOf(v->title);
        entry.visit_count = NumberOf(v->site_visit_count);
        recovered.visit_id_known = v->id.has_value();
        entry.visit_id = v->id.value_or(0);
        recovered.item_id_known = v->item.has_value();
        entry.item_id = v->item.value_or(0);
        recovered.load_successful_known = v->load_successful.has_value();
        entry.load_successful = v->load_successful.value_or(true);
        recovered.http_non_get_known = v->http_non_get.has_value();
        entry.http_non_get = v->http_non_get.value_or(false);
        recovered.synthesized_known = v->synthesized.has_value();
        entry.synthesized = v->synthesized.value_or(false);
        entry.origin = NumberOf(v->origin);
        entry.redirect_source_url = TextOf(v->redirect_source_url);
        entry.redirect_destination_url = TextOf(v->redirect_destination_url);
      } else {
        recovered.place = r.site->place;
        entry.kind = TimelineKind::kDatabaseSite;
        entry.url = TextOf(r.site->url);
        entry.title = TextOf(r.site->title);
        entry.visit_count = NumberOf(r.site->visit_count);
      }
      m_writer.Write(entry);
      ++m_written;
      ++m_ofSource;
      m_recovered.pop_back();
    }
  }

  static void TellLoadFailure() {
    std::string plutil;
    Tell(FindPlutil(SystemLoaderPlatform(), plutil) ? kMsgNotConverted : kMsgNoConverter);
  }

  // A history that failed once its entries were being written leaves part of them in the file.
  void Torn() {
    if (m_folder && m_ofSource > 0 && m_torn.empty()) m_torn = m_current;
  }

  const Options& m_options;
  RowSearch m_search;
  TimelineWriter m_writer;
  TimelineReading m_reading;
  PlistTimelineStatus m_plist = PlistTimelineStatus::Read;
  bool m_bOpened = false;
  uint64_t m_written = 0;
  const RecoveringHistoryReader* m_recovering = nullptr;
  std::vector<Recovered> m_recovered;  // still to write, the next at the back
  uint64_t m_recoveredWithoutTime = 0;
  bool m_folder = false;
  uint64_t m_ofSource = 0;
  std::string m_current, m_torn;
};

// What the browser recorded as cleared, and its sync generations, live and recovered; each line
// after `source` where a folder's history is told.
void TellCleared(const SafariRecovery& recovery, bool utc, const std::string& source = "") {
  const std::string before = source.empty() ? "" : source + ": ";
  for (const ClearedRange& range : recovery.cleared)
    Tell(before + ClearedLine(range, utc) +
         (range.recovered ? " (recovered from " + range.place + ")" : "") + ".");
  for (const SyncGeneration& generation : recovery.generations)
    Tell(before + "Sync generation " + generation.key + ": " + generation.value +
         (generation.recovered ? " (recovered from " + generation.place + ")" : "") + ".");
}

// A folder's histories into the report's table, each under its source.
class ReportSources : public SourceReader {
 public:
  ReportSources(const Options& options, ReportRows& rows, HistoryTable& table)
      : m_options(options), m_rows(rows), m_table(table), m_reader(rows) {}
  void BeginSource(const FoundSource& source) override {
    // A History.plist's entries are their last visits already.
    m_rows.NextHistory(m_options.visits && source.format == HistoryFormat::Database, source.label);
    m_first = m_table.GetItemCount();
  }
  uint64_t RowsOfSource() const override {
    return static_cast<uint64_t>(m_table.GetItemCount() - m_first);
  }
  HistoryDbStatus ReadDatabase(const std::string& copy, const std::atomic<bool>* cancel) override {
    return m_reader.ReadDatabase(copy, cancel);
  }
  bool ReadXml(const std::string& xml) override { return m_reader.ReadXml(xml); }

 private:
  const Options& m_options;
  ReportRows& m_rows;
  HistoryTable& m_table;
  HistorySinkReader m_reader;
  int m_first = 0;
};

// A folder's histories with what each History.db's bytes still hold: `inner` reads the live
// rows from the copy after the recovery has carved it (SQLite may roll a journal back into it).
// A report's recovered rows go to `rows` behind the history's live ones, under its source; a
// timeline merges them itself (TimelineExport::MergeRecovered with Recovering()).
class RecoveringSources : public SourceReader {
 public:
  RecoveringSources(SourceReader& inner, HistoryRowSink* rows, bool utc)
      : m_inner(inner),
        m_rows(rows),
        m_recovering(static_cast<HistoryFileReader&>(inner)),
        m_bUtc(utc) {}
  const RecoveringHistoryReader& Recovering() const { return m_recovering; }

  void BeginSource(const FoundSource& source) override {
    m_inner.BeginSource(source);
    m_source = source.label;
  }
  uint64_t RowsOfSource() const override { return m_inner.RowsOfSource(); }
  HistoryDbStatus ReadDatabase(const std::string& copy, const std::atomic<bool>* cancel) override {
    const HistoryDbStatus status = m_recovering.ReadDatabase(copy, cancel);
    if (status != HistoryDbStatus::Read) return status;
    if (m_rows) FeedRecoveredRows(m_recovering.Recovery(), *m_rows);
    TellCleared(m_recovering.Recovery(), m_bUtc, m_source);
    return status;
  }
  bool ReadXml(const std::string& xml) override { return m_recovering.ReadXml(xml); }

 private:
  SourceReader& m_inner;
  HistoryRowSink* m_rows;
  RecoveringHistoryReader m_recovering;
  bool m_bUtc;
  std::string m_source;
};

// A path in the folder or below it, where neither the report nor the inventory may go: the
// folder is read as evidence, and is left as it was.
bool InsideFolder(const std::string& folder, const std::string& path) {
  std::error_code ec;
  const fs::path f = fs::weakly_canonical(PathOf(folder), ec);
  if (ec) return false;
  const fs::path p = fs::weakly_canonical(PathOf(path), ec);
  if (ec) return false;
  std::string a = f.generic_u8string();
  const std::string b = p.generic_u8string();
  if (!a.empty() && a.back() != '/') a += '/';
  if (b.size() < a.size()) return false;
#ifdef _WIN32
  return CompareNoCase(std::string_view(b).substr(0, a.size()), a) == 0;
#else
  return b.compare(0, a.size(), a) == 0;
#endif
}

// Writes the inventory when it was asked for; the exit code, `exit` unless that fails.
int WriteInventory(const Options& options, const std::vector<InventoryLine>& lines, int exit) {
  if (!options.have_inventory) return exit;
  return WriteInventoryCsv(options.inventory, lines) ? exit : kExitFailed;
}

int WriteSortedReport(const Options& options, HistoryTable& table) {
  table.ShowUtc(options.utc);
  if (options.sort)
    SortHistoryTable(table, options.sort->column, ColumnSortKind(options.sort->column),
                     !options.descending);
  // Only now is the report file touched, so a failed load leaves an existing report as it was.
  return WriteReport(options.format, options.output, table) ? kExitOk : kExitFailed;
}

// What the folder's load could not read, and what its search left out, on standard error.
void TellFolder(const FolderLoad& load, const std::string& folder) {
  auto where = [&folder](const FoundSource& source) {
    const std::string& path = source.relative_path == "." ? folder : source.relative_path;
    return source.label == path ? path : source.label + " (" + path + ")";
  };
  size_t unread = 0;
  for (const FoundSource& source : load.discovery.sources) {
    std::string reason = source.reason;
    if (source.IsHistory()) {
      for (const InventoryLine& line : load.inventory)
        if (line.relative_path == source.files.front().relative_path)
          reason = line.not_read_because;
    }
    if (reason.empty()) continue;
    ++unread;
    Tell(where(source) + ": not read: " + reason);
  }
  for (const std::string& note : load.notes) Tell(note);
  const size_t found = load.histories_found, read = load.histories_read;
  if (found == 0)
    Tell(unread ? "No Safari history in the folder could be read."
                : "No Safari history was found in the folder.");
  else if (read == 0)
    Tell("None of the " + std::to_string(found) +
         " Safari histories found in the folder could "
         "be read.");
  else if (read < found)
    Tell(std::to_string(read) + " of the " + std::to_string(found) +
         " Safari histories found in the folder were read.");
}

// Every history of a folder into one report or timeline, each row with its source.
int ExportFolder(const Options& options, const std::string& folder) {
  FolderPlatform& folders = SystemFolderPlatform();
  LoaderPlatform& files = SystemLoaderPlatform();
  FolderLoad load;
  int exit = kExitFailed;
  if (options.Timeline()) {
    TimelineExport timeline(options, SourceFileName(folder), "");
    RecoveringSources recovering(timeline, nullptr, options.utc);
    if (options.recovered) timeline.MergeRecovered(recovering.Recovering());
    load = LoadFolder(folder, folders, files,
                      options.recovered ? static_cast<SourceReader&>(recovering) : timeline);
    TellFolder(load, folder);
    exit = timeline.FinishFolder(load);
  } else {
    HistoryTable table;
    ReportRows rows(options, table, false);
    ReportSources sources(options, rows, table);
    RecoveringSources recovering(sources, &rows, options.utc);
    load = LoadFolder(folder, folders, files,
                      options.recovered ? static_cast<SourceReader&>(recovering) : sources);
    TellFolder(load, folder);
    if (load.histories_read > 0) {
      if (table.GetItemCount() == 0)
        Tell(options.Filtered() && rows.Seen() > 0 ? kMsgNoneMatch : kMsgNoRows);
      exit = WriteSortedReport(options, table);
    }
  }
  return WriteInventory(options, load.inventory, exit);
}

}  // namespace

// What can throw out of main is an allocation that fails, and the runtime then ends the tool
// with its own message: a tool out of memory has nothing better to do.
int main(int argc, char** argv) {  // NOLINT(bugprone-exception-escape)
#ifdef _WIN32
  // The C library's arguments are in the ANSI code page, which cannot hold every file name.
  std::vector<std::string> arguments = CommandLineArguments();
  std::vector<char*> pointers;
  pointers.reserve(arguments.size() + 1);
  for (std::string& argument : arguments) pointers.push_back(argument.data());
  pointers.push_back(nullptr);
  if (!arguments.empty()) {
    argc = static_cast<int>(arguments.size());
    argv = pointers.data();
  }
#endif
  Options options;
  const int parsed = ParseArguments(argc, argv, options);
  if (parsed >= 0) return parsed;

  bool told = false;
  SetMessageHandler([&told](const std::string& text, const std::string&, unsigned) {
    Tell(text);
    told = true;
    return WG_IDOK;
  });

  const std::string history(TrimWhiteSpace(options.history));
  PathFacts facts;
  const bool folder =
      SystemFolderPlatform().Facts(history, facts) && facts.type == EntryType::Folder;
  for (const std::string* written : {&options.output, &options.inventory}) {
    if (written->empty()) continue;
    if (folder ? InsideFolder(history, *written) : ReplacesWhatIsRead(history, *written)) {
      Tell(folder ? kMsgInsideFolder : kMsgSameFile);
      return kExitFailed;
    }
  }
  if (options.have_inventory && SameFile(options.inventory, options.output))
    return UsageError("the inventory and the report would be one file");

  if (folder) return ExportFolder(options, history);

  LoaderPlatform& platform = SystemLoaderPlatform();
  // The single file is its own source: its name, as a folder's file is named by its path in
  // the folder.
  const std::string name = PathOf(history).filename().u8string();
  // The inventory's notes cost a hash of the copy and one of the original: only when asked for.
  std::optional<SingleFileInventory> noted;
  auto reader = [&](HistoryFileReader& inner) -> HistoryFileReader& {
    if (!options.have_inventory) return inner;
    noted.emplace(history, SystemFolderPlatform(), inner);
    return *noted;
  };
  auto inventory = [&](bool read, uint64_t rows, int exit) {
    return noted ? WriteInventory(options, noted->Finish(read, rows, name), exit) : exit;
  };

  if (options.Timeline()) {
    TimelineExport timeline(options, SourceFileName(history), name);
    RecoveringHistoryReader recovering(static_cast<HistoryFileReader&>(timeline));
    if (options.recovered) timeline.MergeRecovered(recovering);
    const bool loaded =
        LoadHistory(platform, options.history,
                    reader(options.recovered ? static_cast<HistoryFileReader&>(recovering)
                                             : timeline)) != 0;
    if (loaded) TellCleared(recovering.Recovery(), options.utc);
    const int exit = timeline.Finish(loaded, told);
    return inventory(loaded, timeline.RowsOfSource(), exit);
  }

  HistoryTable table;
  // A History.plist's entries are their last visits already.
  ReportRows rows(options, table, options.visits && IsSqliteFile(platform, history));
  ReportSources sources(options, rows, table);
  RecoveringHistoryReader recovering(rows);
  const bool loaded =
      LoadHistory(
          platform, options.history,
          reader(options.recovered ? static_cast<HistoryFileReader&>(recovering) : sources)) != 0;
  if (loaded) TellCleared(recovering.Recovery(), options.utc);
  if (!loaded) {
    // The loader tells only what the dialog's user could act on; here every failure is told.
    if (!told) {
      std::string plutil;
      Tell(FindPlutil(platform, plutil) ? kMsgNotConverted : kMsgNoConverter);
    }
    return inventory(false, 0, kExitFailed);
  }
  if (table.GetItemCount() == 0)
    Tell(options.Filtered() && rows.Seen() > 0 ? kMsgNoneMatch : kMsgNoRows);
  const int exit = WriteSortedReport(options, table);
  return inventory(true, static_cast<uint64_t>(table.GetItemCount()), exit);
}
