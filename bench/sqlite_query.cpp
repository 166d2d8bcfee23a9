// A stand-in for the sqlite3 command where there is none (under Wine): runs one query over a
// database opened read-only and writes every row as the command's default list mode does (each
// value as text, '|' between columns, NULL as nothing, one row a line).
//
//   sqlite_query DATABASE QUERY OUTPUT      (OUTPUT: a file, NUL or /dev/null)
//
// It is built from the same SQLite files and options as the program (sorting in memory, where
// the command would sort through temporary files once its cache is full), so it does no more
// than the command: the least any reader of the query's rows does.
#include <sqlite3.h>

#include <cstdio>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: sqlite_query DATABASE QUERY OUTPUT\n");
    return 2;
  }
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(argv[1], &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    std::fprintf(stderr, "sqlite_query: %s\n", db ? sqlite3_errmsg(db) : "cannot open");
    return 1;
  }
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db, argv[2], -1, &statement, nullptr) != SQLITE_OK) {
    std::fprintf(stderr, "sqlite_query: %s\n", sqlite3_errmsg(db));
    return 1;
  }
  std::FILE* out = std::fopen(argv[3], "wb");
  if (!out) {
    std::fprintf(stderr, "sqlite_query: cannot write %s\n", argv[3]);
    return 1;
  }
  std::vector<char> buffer(1 << 20);
  std::setvbuf(out, buffer.data(), _IOFBF, buffer.size());
  const int columns = sqlite3_column_count(statement);
  long long rows = 0;
  int step;
  while ((step = sqlite3_step(statement)) == SQLITE_ROW) {
    for (int c = 0; c < columns; ++c) {
      if (c) std::fputc('|', out);
      const unsigned char* text = sqlite3_column_text(statement, c);
      if (text) std::fwrite(text, 1, static_cast<size_t>(sqlite3_column_bytes(statement, c)), out);
    }
    std::fputc('\n', out);
    ++rows;
  }
  const bool ok = step == SQLITE_DONE;
  if (!ok) std::fprintf(stderr, "sqlite_query: %s\n", sqlite3_errmsg(db));
  sqlite3_finalize(statement);
  sqlite3_close(db);
  std::fclose(out);
  std::fprintf(stderr, "rows=%lld\n", rows);
  return ok ? 0 : 1;
}
