// wayglean-export: writes a history file as a report without the dialog, for batch and
// forensic use. It runs the dialog's own load path (the converter and the scanner, or the
// History.db reader), the list's
// own sort comparisons and the Report command's writers, so its reports are byte for byte
// those of the dialog for the same rows.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#ifdef _WIN32
#include "core/path_win.h"
#endif

#include "core/message.h"
#include "core/text.h"
#include "history/history_db.h"
#include "history/history_table.h"
#include "history/loader.h"
#include "history/sort.h"
#include "reports/report_types.h"
#include "wayglean_settings.h"

namespace {

constexpr const char* kProgram = "wayglean-export";

// Exit codes, as --help lists them.
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

constexpr const char* kMsgNotConverted = "Specified Safari History File could not be converted.";
constexpr const char* kMsgNoConverter =
    "The property-list converter (plutil) was not found.";
constexpr const char* kMsgNoRows = "No website data found in the specified Safari history file.";
constexpr const char* kMsgSameFile =
    "The report would replace the history file, or a file that is read with it.";

void PrintUsage(std::FILE* out) {
  std::fputs(
      "Usage: wayglean-export --format html|txt|xml|csv -o OUT\n"
      "                       [--sort url|title|visits|date] [--descending] HISTORY_FILE\n"
      "\n"
      "Reads a Safari history file, either a History.plist (through the property-list\n"
      "converter) or a History.db database (from a private copy together with its\n"
      "History.db-wal, leaving the original untouched), and writes its web sites as a\n"
      "report, byte for byte as Wayglean's Report command does.\n"
      "\n"
      "  --format FORMAT     html, txt, xml or csv\n"
      "  -o, --output OUT    the report file; an existing file is replaced\n"
      "  --sort COLUMN       url or title (text, case-blind), visits (number) or date;\n"
      "                      rows that tie keep their order in the history file\n"
      "  --descending        sort from the highest down (with --sort)\n"
      "  --help              show this text\n"
      "  --version           show the version\n"
      "\n"
      "Exit status: 0 when the report was written, 1 when the history could not be loaded or\n"
      "the report could not be written (no report is left then), 2 for a bad command line.\n",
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
constexpr FormatName kFormats[] = {
    {"html", REPORT_HTML}, {"txt", REPORT_TEXT}, {"xml", REPORT_XML}, {"csv", REPORT_CSV}};

struct Options {
  ReportType format = REPORT_NONE;
  std::string output;
  bool have_output = false;
  const SortColumn* sort = nullptr;
  bool descending = false;
  std::string history;
  bool have_history = false;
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
    std::string value;
    bool matched = false;
    if (!TakeValue(argc, argv, i, "--format", value, matched)) return UsageError("--format needs a value");
    if (matched) {
      options.format = REPORT_NONE;
      for (const FormatName& f : kFormats)
        if (value == f.name) options.format = f.type;
      if (options.format == REPORT_NONE) return UsageError("unknown format '" + value + "'");
      continue;
    }
    for (const char* name : {"-o", "--output"}) {
      if (!TakeValue(argc, argv, i, name, value, matched)) return UsageError(std::string(name) + " needs a file name");
      if (matched) break;
    }
    if (matched) {
      if (value.empty()) return UsageError("the report file name is empty");
      options.output = value;
      options.have_output = true;
      continue;
    }
    if (!TakeValue(argc, argv, i, "--sort", value, matched)) return UsageError("--sort needs a column");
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


}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
  // The C library's arguments are in the ANSI code page, which cannot hold every file name.
  std::vector<std::string> arguments = CommandLineArguments();
  std::vector<char*> pointers;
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

  if (ReplacesWhatIsRead(std::string(TrimWhiteSpace(options.history)), options.output)) {
    Tell(kMsgSameFile);
    return kExitFailed;
  }

  LoaderPlatform& platform = SystemLoaderPlatform();
  HistoryTable table;
  if (!LoadHistory(platform, options.history, table)) {
    // The loader tells only what the dialog's user could act on; here every failure is told.
    if (!told) {
      std::string plutil;
      Tell(FindPlutil(platform, plutil) ? kMsgNotConverted : kMsgNoConverter);
    }
    return kExitFailed;
  }
  if (table.GetItemCount() == 0) Tell(kMsgNoRows);

  if (options.sort)
    SortHistoryTable(table, options.sort->column, ColumnSortKind(options.sort->column),
                     !options.descending);

  // Only now is the report file touched, so a failed load leaves an existing report as it was.
  return WriteReport(options.format, options.output, table) ? kExitOk : kExitFailed;
}
