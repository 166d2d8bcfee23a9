// wayglean-carve's command line, run in-process: its exit codes and messages, the log and
// journal found beside the database, and the evidence left as it was.
#include "recovery/carve_tool.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/recovery/recovery_fixtures.h"

namespace {

using namespace recovery_fixtures;

// Runs RunCarve inside the test process and judges it by its exit code and by what it wrote to two
// streams. Carve turns a test's arguments into an argv, lends RunCarve two temporary streams and
// drains them into an Outcome. Tests that need a database first have Make write a scenario into a
// ScratchFolder, which is deleted when the test ends.
struct Outcome {
  int code = -1;
  std::string out, err;
};

// Writing leaves the position at the end, so the stream is rewound before reading. Chunks are
// appended by count, which keeps zero bytes. Closing deletes the temporary file, so f must not be
// used afterwards.
std::string Drain(std::FILE* f) {
  std::string text;
  std::rewind(f);
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
  std::fclose(f);
  return text;
}

// argv borrows the strings' own storage, so the program name goes in before any pointer is taken;
// a later insert could move the strings and leave the pointers dangling.
Outcome Carve(std::vector<std::string> args) {
  args.insert(args.begin(), "wayglean-carve");
  std::vector<const char*> argv;
  for (const std::string& a : args) argv.push_back(a.c_str());
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  Outcome run;
  run.code = RunCarve(static_cast<int>(argv.size()), argv.data(), out, err);
  run.out = Drain(out);
  run.err = Drain(err);
  return run;
}

size_t Lines(const std::string& text) {
  size_t n = 0;
  for (char c : text) n += c == '\n';
  return n;
}

TEST(CarveTool, BadCommandLinesAreRefusedWithUsage) {
  // The empty list still passes the program name, so it stands for a run with no database named.
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{},
                                             {"--frobnicate", "x.db"},
                                             {"a.db", "b.db"},
                                             {"--wal"},
                                             {"--wal", "a", "--wal", "b", "x.db"}}) {
    const Outcome run = Carve(args);
    EXPECT_EQ(run.code, 2);
    EXPECT_NE(run.err.find("Try 'wayglean-carve --help'"), std::string::npos) << run.err;
    EXPECT_TRUE(run.out.empty());
  }
  const Outcome help = Carve({"--help"});
  EXPECT_EQ(help.code, 0);
  EXPECT_NE(help.out.find("Usage: wayglean-carve"), std::string::npos);
}

TEST(CarveTool, WhatIsNoDatabaseIsRefusedWithAMessage) {
  ScratchFolder scratch;
  const fs::path text = scratch.path / "notes.txt";
  // The unnamed stream closes at the end of the statement, so the text is on disk before Carve
  // reads it. It shares its first 14 characters with a real SQLite 3 header.
  std::ofstream(text) << "SQLite format 2, honestly\n";
  Outcome run = Carve({text.string()});
  EXPECT_EQ(run.code, 1);
  EXPECT_NE(run.err.find("not a SQLite database"), std::string::npos) << run.err;
  EXPECT_TRUE(run.out.empty());

  run = Carve({(scratch.path / "missing.db").string()});
  EXPECT_EQ(run.code, 1);
  EXPECT_NE(run.err.find("missing.db"), std::string::npos) << run.err;

  run = Carve({scratch.path.string()});
  EXPECT_EQ(run.code, 1);
}

TEST(CarveTool, TheLogBesideTheDatabaseIsReadAndTheFilesAreLeftAsTheyWere) {
  ScratchFolder scratch;
  ASSERT_NO_FATAL_FAILURE(Make("update", scratch.path));
  const fs::path db = scratch.path / "History.db", wal = scratch.path / "History.db-wal";
  // Taken before the first run, so the comparison at the end covers all four runs.
  const std::string db_bytes = ReadBytes(db), wal_bytes = ReadBytes(wal);
  struct stat before;
  ASSERT_EQ(stat(db.c_str(), &before), 0);

  const Outcome beside = Carve({db.string()});
  EXPECT_EQ(beside.code, 0) << beside.err;
  EXPECT_TRUE(beside.err.empty()) << beside.err;
  EXPECT_NE(beside.out.find("\"status\": \"superseded\""), std::string::npos) << beside.out;
  // Each line is one object in the documented order.
  EXPECT_EQ(beside.out.rfind("{\"table\": ", 0), 0u);
  EXPECT_NE(beside.out.find(", \"rowid\": "), std::string::npos);
  EXPECT_NE(beside.out.find(", \"frame\": "), std::string::npos);

  // Naming the log explicitly reads the same; a log that is not there is an error.
  const Outcome named = Carve({"--wal", wal.string(), db.string()});
  EXPECT_EQ(named.out, beside.out);
  // Gives the path after an equals sign, where the run before passed it as a separate argument.
  const Outcome missing = Carve({"--wal=" + (scratch.path / "gone-wal").string(), db.string()});
  EXPECT_EQ(missing.code, 1);
  EXPECT_NE(missing.err.find("gone-wal"), std::string::npos);

  // Without the log, the file alone holds other records (its pages are the older state).
  fs::rename(wal, scratch.path / "aside");
  const Outcome alone = Carve({db.string()});
  EXPECT_EQ(alone.code, 0);
  EXPECT_NE(alone.out, beside.out);
  // The log must have its name back before its bytes are compared below.
  fs::rename(scratch.path / "aside", wal);

  struct stat after;
  ASSERT_EQ(stat(db.c_str(), &after), 0);
  EXPECT_EQ(ReadBytes(db), db_bytes);
  EXPECT_EQ(ReadBytes(wal), wal_bytes);
  EXPECT_EQ(after.st_mtime, before.st_mtime);
  // SQLite creates this file when it opens a database in WAL mode, so finding one would mean the
  // evidence had been opened through SQLite.
  EXPECT_FALSE(fs::exists(scratch.path / "History.db-shm"));
}

TEST(CarveTool, ADatabaseWithNothingToRecoverExitsCleanly) {
  ScratchFolder scratch;
  ASSERT_NO_FATAL_FAILURE(Make("secure_delete", scratch.path));
  const Outcome run = Carve({(scratch.path / "History.db").string()});
  EXPECT_EQ(run.code, 0) << run.err;
  // Finding nothing counts as success: exit code 0 and not one line of output.
  EXPECT_EQ(Lines(run.out), 0u) << run.out;
}

}  // namespace
