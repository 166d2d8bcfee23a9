/*
 * Turns one command line into a single recovery run and an exit code. Arguments are parsed
 * completely before a file is opened, so a bad command line costs no I/O. The database opens
 * first, then its two companions, whose default names are built from the database's path. The open
 * files are owned here and lent to the carver, which takes a null pointer for an absent companion.
 * Records are written only after the carver has returned its whole result, so an unreadable
 * database produces messages but no output lines.
 */
#include "recovery/carve_tool.h"

#include <memory>
#include <string>

#include "recovery/carve.h"
#include "wayglean_settings.h"

namespace {

constexpr const char* kProgram = "wayglean-carve";
constexpr int kExitOk = 0;
// Also the code when the records cannot be written out, not only when input cannot be read.
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

void PrintUsage(std::FILE* out) {
  std::fputs(
      "Usage: wayglean-carve [--wal FILE] [--journal FILE] DB\n"
      "\n"
      "Recovers the records that a SQLite database's files still hold but its tables no\n"
      "longer show: rows deleted, and older versions of rows since updated. They are read\n"
      "from the bytes of the database, its write-ahead log and its rollback journal (older\n"
      "page images, free pages, freeblocks, unallocated space); the files are only read.\n"
      "A live row is never reported.\n"
      "\n"
      "Writes one JSON object a line for each record:\n"
      "  {\"table\": NAME or null, \"rowid\": N or null, \"values\": [...],\n"
      "   \"status\": \"deleted\" or \"superseded\",\n"
      "   \"source\": \"wal\", \"journal\", \"freelist\", \"freeblock\", \"unallocated\"\n"
      "             or \"database\" (the file's own image of a page the log replaced),\n"
      "   \"page\": N, \"offset\": N or null, \"frame\": N or null}\n"
      "A value is a number, a string, null, {\"blob\": \"HEX\"}, or {\"unknown\": true}\n"
      "where its bytes were lost.\n"
      "\n"
      "  --wal FILE       the write-ahead log (default: DB-wal when it exists)\n"
      "  --journal FILE   the rollback journal (default: DB-journal when it exists)\n"
      "  --help           show this text\n"
      "  --version        show the version\n"
      "\n"
      "Exit status: 0 when the database could be read (even with nothing recovered), 1 when\n"
      "it is not a SQLite database or a file cannot be read, 2 for a bad command line.\n",
      out);
}

// Returns the exit code so that a caller can report and leave in one statement.
int UsageError(std::FILE* err, const std::string& what) {
  std::fprintf(err, "%s: %s\nTry '%s --help'.\n", kProgram, what.c_str(), kProgram);
  return kExitUsage;
}

// A companion file named on the command line must open; one found beside the database is used
// when it opens, and a note says why when it does not.
std::unique_ptr<FileBytes> OpenCompanion(const std::string& named, const std::string& beside,
                                         const char* what, std::FILE* err, bool& failed) {
  std::string error;
  if (!named.empty()) {
    std::unique_ptr<FileBytes> file = FileBytes::Open(named, error);
    if (!file) {
      std::fprintf(err, "%s: %s: %s\n", kProgram, named.c_str(), error.c_str());
      failed = true;
    }
    return file;
  }
  // Tells a companion that is simply not there, which is normal and stays silent, from one that
  // exists but cannot be opened, which earns a note. Neither sets `failed`, so the run goes on
  // without it.
  bool missing = false;
  std::unique_ptr<FileBytes> file = FileBytes::Open(beside, error, &missing);
  if (!file && !missing)
    std::fprintf(err, "%s: %s: %s; carving without the %s\n", kProgram, beside.c_str(),
                 error.c_str(), what);
  return file;
}

}  // namespace

int RunCarve(int argc, const char* const* argv, std::FILE* out, std::FILE* err) {
  std::string db_path, wal_path, journal_path;
  bool options_done = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // A lone "-" is too short to be an option and is taken as the database's path; after "--", so
    // is a name such as "-old.db".
    if (!options_done && arg.size() > 1 && arg[0] == '-') {
      if (arg == "--") {
        options_done = true;
        continue;
      }
      if (arg == "--help" || arg == "-h") {
        PrintUsage(out);
        return kExitOk;
      }
      if (arg == "--version") {
        std::fprintf(out, "%s %s\n", kProgram, PRODUCT_VERSION);
        return kExitOk;
      }
      std::string* target = nullptr;
      std::string name = arg, value;
      // Splits at the first equals sign only, so "--wal=a=b" names the file "a=b".
      const size_t equals = arg.find('=');
      if (equals != std::string::npos) name = arg.substr(0, equals);
      if (name == "--wal") target = &wal_path;
      if (name == "--journal") target = &journal_path;
      if (!target) return UsageError(err, "unknown option '" + arg + "'");
      if (equals != std::string::npos) {
        value = arg.substr(equals + 1);
      } else if (i + 1 < argc) {
        // Takes the next argument whatever it looks like, even one with a leading dash, and steps
        // past it so the loop does not read it as the database.
        value = argv[++i];
      }
      // Catches both "--wal=" and a "--wal" that ends the command line, since each leaves the
      // value empty.
      if (value.empty()) return UsageError(err, name + " needs a file");
      if (!target->empty()) return UsageError(err, name + " given twice");
      *target = value;
      continue;
    }
    if (!db_path.empty()) return UsageError(err, "one database at a time");
    db_path = arg;
  }
  if (db_path.empty()) return UsageError(err, "no database given");

  std::string error;
  const std::unique_ptr<FileBytes> db = FileBytes::Open(db_path, error);
  if (!db) {
    std::fprintf(err, "%s: %s: %s\n", kProgram, db_path.c_str(), error.c_str());
    return kExitFailed;
  }
  bool failed = false;
  const std::unique_ptr<FileBytes> wal =
      OpenCompanion(wal_path, db_path + "-wal", "write-ahead log", err, failed);
  const std::unique_ptr<FileBytes> journal =
      OpenCompanion(journal_path, db_path + "-journal", "rollback journal", err, failed);
  // Tested only after both companions were tried, so one run reports both bad names.
  if (failed) return kExitFailed;

  const CarveResult result = CarveDatabase(*db, wal.get(), journal.get());
  if (!result.readable) {
    std::fprintf(err, "%s: %s: %s\n", kProgram, db_path.c_str(), result.error.c_str());
    return kExitFailed;
  }
  for (const RecoveredRecord& r : result.records) {
    const std::string line = RecordJson(r) + "\n";
    std::fwrite(line.data(), 1, line.size(), out);
  }
  // Buffered output may fail only when it is flushed, for instance on a full disk; the stream's
  // error flag catches writes that failed earlier in the loop.
  if (std::fflush(out) != 0 || std::ferror(out)) {
    std::fprintf(err, "%s: the records could not be written\n", kProgram);
    return kExitFailed;
  }
  return kExitOk;
}
