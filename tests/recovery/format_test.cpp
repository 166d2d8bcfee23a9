// The parts of the recovery that stand alone: CREATE TABLE statements read for their columns,
// records written as JSON, and the inputs kept from fuzzing read again.
#include <dirent.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "recovery/carve.h"
#include "recovery/schema.h"
#include "tests/recovery/fuzz_split.h"

namespace {

// Checks the schema parser and the JSON writer against literal expectations, then carves kept fuzz
// inputs from memory. Each TableCase pairs a statement with what ParseCreateTable must fill in:
// alias is the index of the column that holds the rowid, or -1 for none, and the two vectors have
// one entry per stored column. The fuzz test cuts each input with SplitFuzzInput, passes the parts
// to CarveDatabase and writes every record it gets as JSON.
struct TableCase {
  const char* sql;
  size_t columns;
  int alias;
  std::vector<Affinity> affinities;
  std::vector<bool> not_null;
};

TEST(Schema, CreateTableStatementsGiveTheirStoredColumns) {
  const Affinity I = Affinity::Integer, T = Affinity::Text, B = Affinity::Blob, R = Affinity::Real,
                 N = Affinity::Numeric;
  // Indexes count stored columns only. In the generated-column case b and d are virtual and drop
  // out, so of a, b, c, d just a and c remain, and c, having no type, expects Blob.
  const TableCase cases[] = {
      {"CREATE TABLE t (id INTEGER PRIMARY KEY AUTOINCREMENT, url TEXT NOT NULL UNIQUE, n)",
       3,
       0,
       {I, T, B},
       {false, true, false}},
      // Only a column typed exactly INTEGER holds the rowid; INT does not, nor DESC on it.
      {"create table t ('id' INT PRIMARY KEY, v FLOAT)", 2, -1, {I, R}, {false, false}},
      {"CREATE TABLE t (id INTEGER PRIMARY KEY DESC, v)", 2, -1, {I, B}, {false, false}},
      {"CREATE TABLE t (a TEXT, id integer, PRIMARY KEY (id DESC))", 2, 1, {T, I}, {false, false}},
      {"CREATE TABLE t (a, b, PRIMARY KEY (a, b))", 2, -1, {B, B}, {false, false}},
      // Quoted names, comments, a type with its size, a default with parentheses, a CHECK.
      {"CREATE TABLE [odd table] (\"a, b\" VARCHAR(255) -- note, here\n NOT NULL, "
       "`c` DOUBLE PRECISION DEFAULT (1 + 2), /* x, y */ d BOOLEAN CHECK (d IN (0, 1)))",
       3,
       -1,
       {T, R, N},
       {true, false, false}},
      // Generated columns are stored only when they say so.
      {"CREATE TABLE t (a INT, b INT GENERATED ALWAYS AS (a * 2) VIRTUAL, c AS (a) STORED, "
       "d TEXT AS (a))",
       2,
       -1,
       {I, B},
       {false, false}},
      {"CREATE TABLE IF NOT EXISTS main.t (x CLOB, y BLOB NOT NULL)", 2, -1, {T, B}, {false, true}},
  };
  for (const TableCase& c : cases) {
    SCOPED_TRACE(c.sql);
    TableSchema t;
    ASSERT_TRUE(ParseCreateTable(c.sql, t));
    // Must stop the test on a mismatch, because the loop below indexes t.columns up to c.columns.
    ASSERT_EQ(t.columns.size(), c.columns);
    EXPECT_EQ(t.alias, c.alias);
    for (size_t i = 0; i < c.columns; ++i) {
      EXPECT_EQ(t.columns[i].affinity, c.affinities[i]) << i;
      EXPECT_EQ(t.columns[i].not_null, c.not_null[i]) << i;
    }
  }
  TableSchema t;
  ASSERT_TRUE(ParseCreateTable("CREATE TABLE t (k TEXT PRIMARY KEY, v) WITHOUT ROWID", t));
  EXPECT_TRUE(t.without_rowid);
  ASSERT_TRUE(ParseCreateTable("CREATE TABLE \"a\"\"b\" (x DEFAULT -5, y DEFAULT 'it''s')", t));
  // A doubled quote inside a quoted name stands for one quote, as the doubled apostrophe does in
  // the default of y.
  EXPECT_EQ(t.name, "a\"b");
  // t still held k and v from the parse before; x at index 0 shows that a parse replaces the
  // earlier columns instead of adding to them.
  EXPECT_TRUE(SameValue(t.columns[0].default_value, Value::Integer(-5)));
  EXPECT_TRUE(SameValue(t.columns[1].default_value, Value::Text("it's")));
  // The last three break off before a column list is complete: after the name, after the opening
  // parenthesis, and before anything at all.
  for (const char* refused : {"CREATE VIRTUAL TABLE f USING fts5(a)", "CREATE INDEX i ON t(a)",
                              "CREATE TABLE t", "CREATE TABLE t (", ""})
    EXPECT_FALSE(ParseCreateTable(refused, t)) << refused;
}

TEST(RecordJson, ValuesAreWrittenAsTheToolPromises) {
  RecoveredRecord r;
  r.table = "a \"quoted\"\\name";
  r.rowid = -7;
  // Covers the values JSON has no direct form for. Infinity becomes 9e999, a numeral too large for
  // a double, which strtod reads back as infinity; NaN becomes null, just like a real null.
  // 700001210.0 keeps its fraction so that it still reads as a real. The blob is built with an
  // explicit length because its first byte is zero.
  r.values = {Value::Null(),
              Value::Integer(std::numeric_limits<int64_t>::min()),
              Value::Real(0.1),
              Value::Real(700001210.0),
              Value::Real(1e300),
              Value::Real(std::numeric_limits<double>::infinity()),
              Value::Real(std::nan("")),
              Value::Text("caf\xc3\xa9 \x01\t\n"),
              Value::Blob(std::string("\x00\xff\x10", 3)),
              Value::Unknown()};
  r.status = RecordStatus::Superseded;
  r.place.file = RecordFile::Wal;
  r.place.page = 5;
  r.place.offset = 3012;
  r.place.frame = 12;
  EXPECT_EQ(RecordJson(r),
            "{\"table\": \"a \\\"quoted\\\"\\\\name\", \"rowid\": -7, \"values\": [null, "
            "-9223372036854775808, 0.1, 700001210.0, 1e+300, 9e999, null, "
            "\"caf\xc3\xa9 \\u0001\\t\\n\", {\"blob\": \"00ff10\"}, {\"unknown\": true}], "
            "\"status\": \"superseded\", \"source\": \"wal\", \"page\": 5, \"offset\": 3012, "
            "\"frame\": 12}");
  // Every double reads back as itself.
  for (const double d : {1.0 / 3, -2.5e-7, 4.9e-324, 1.7976931348623157e308, 123456789.125}) {
    r.values = {Value::Real(d)};
    const std::string json = RecordJson(r);
    // The table name holds no bracket, so the first one opens the values; strtod then reads the
    // number and stops at the closing bracket.
    const size_t at = json.find('[') + 1;
    // Exact equality is meant: the loop includes the smallest and the largest finite double, and
    // each must survive the trip through text.
    EXPECT_EQ(std::strtod(json.c_str() + at, nullptr), d) << json;
  }
  r.table.reset();
  r.rowid.reset();
  r.values.clear();
  r.status = RecordStatus::Deleted;
  // Clears the log's file, offset and frame left from above, so the frame is written as null and
  // not as 12.
  r.place = RecordPlace();
  r.place.kind = PageKind::Free;
  r.place.page = 9;
  EXPECT_EQ(RecordJson(r),
            "{\"table\": null, \"rowid\": null, \"values\": [], \"status\": \"deleted\", "
            "\"source\": \"freelist\", \"page\": 9, \"offset\": 0, \"frame\": null}");
  EXPECT_EQ(DescribePlace(r.place), "database page 9 on the free list, cell at offset 0");
}

// Inputs kept from fuzzing (tests/recovery/regressions): each is cut into a database, a log
// and a journal as the fuzz target cuts it and carved again here, under the address and
// undefined-behaviour sanitizers.
TEST(FuzzRegressions, EveryKeptInputIsCarvedCleanly) {
  const char* source = std::getenv("WG_SOURCE_DIR");
  // Stops here when the variable is unset, since building a std::string from a null pointer is
  // undefined.
  ASSERT_NE(source, nullptr) << "run through ctest";
  const std::string folder = std::string(source) + "/tests/recovery/regressions";
  std::vector<std::string> names;
  if (DIR* d = opendir(folder.c_str())) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') names.emplace_back(e->d_name);
    closedir(d);
  }
  // readdir gives no fixed order; sorting makes each run take the inputs in the same sequence.
  std::sort(names.begin(), names.end());
  if (names.empty()) GTEST_SKIP() << "no inputs kept from fuzzing";
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    std::ifstream in(folder + "/" + name, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The parts are views into bytes and own nothing, so bytes has to outlive them and the carving
    // below.
    const FuzzParts parts =
        SplitFuzzInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    const MemoryBytes db(parts.db.data(), parts.db.size()), wal(parts.wal.data(), parts.wal.size()),
        journal(parts.journal.data(), parts.journal.size());
    // A missing log or journal is passed as a null pointer, which keeps it distinct from one that
    // is present.
    const CarveResult r =
        CarveDatabase(db, parts.has_wal ? &wal : nullptr, parts.has_journal ? &journal : nullptr);
    // An input may be refused as unreadable, but then the result must say why.
    if (!r.readable) {
      EXPECT_FALSE(r.error.empty());
    }
    // Writing each record also takes the JSON code through whatever values the damaged input
    // produced.
    for (const RecoveredRecord& record : r.records) EXPECT_FALSE(RecordJson(record).empty());
  }
}

}  // namespace
