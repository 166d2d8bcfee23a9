// Tables as their CREATE TABLE statements describe them: what the recovery needs to read and
// to judge a record of any table (how many columns a record holds, which may not be NULL, which
// holds the rowid, what each column's type makes of the values stored in it).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// A value as a record holds it. Text is in the database's encoding while the recovery works,
// and UTF-8 in what it hands out.
enum class ValueKind : uint8_t { Null, Integer, Real, Text, Blob, Unknown };

struct Value {
  ValueKind kind = ValueKind::Unknown;
  int64_t integer = 0;
  double real = 0;
  std::string bytes;  // text or blob

  static Value Null() { return Value{ValueKind::Null, 0, 0, {}}; }
  static Value Unknown() { return Value{}; }
  static Value Integer(int64_t v) { return Value{ValueKind::Integer, v, 0, {}}; }
  static Value Real(double v) { return Value{ValueKind::Real, 0, v, {}}; }
  static Value Text(std::string v) { return Value{ValueKind::Text, 0, 0, std::move(v)}; }
  static Value Blob(std::string v) { return Value{ValueKind::Blob, 0, 0, std::move(v)}; }
};

// Equal kinds and equal contents; reals by their bits, so that a copy equals itself.
bool SameValue(const Value& a, const Value& b);

// How a column's declared type converts the values stored in it.
enum class Affinity : uint8_t { Integer, Text, Blob, Real, Numeric };
Affinity AffinityOf(std::string_view declared_type);

struct ColumnSchema {
  std::string name;
  std::string type;  // as declared
  Affinity affinity = Affinity::Blob;
  bool not_null = false;
  Value default_value = Value::Null();  // Unknown when not a plain literal
};

struct TableSchema {
  std::string name;
  uint32_t root = 0;
  std::string sql;
  std::vector<ColumnSchema> columns;  // the columns a record stores, in its order
  int alias = -1;                     // the INTEGER PRIMARY KEY column, which holds the rowid
  bool without_rowid = false;
  bool dropped = false;  // known only from a deleted schema record
};

// Reads a CREATE TABLE statement (columns, their types and constraints, the primary key, the
// table's options). False for anything else, virtual tables included: they store nothing of
// their own.
bool ParseCreateTable(std::string_view sql, TableSchema& table);

// The schema table itself, the root of every database.
TableSchema SchemaTableSchema();
