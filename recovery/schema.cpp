/*
 * Turns the text of a CREATE TABLE statement into the columns a record of that table stores, with
 * their affinities, NOT NULL flags, defaults and rowid column. A lexer hands out tokens one by one
 * and cannot step back, so each loop of the parser consumes exactly its own tokens. Columns are
 * first gathered as drafts, because a key constraint or a WITHOUT ROWID read later still decides
 * which of them is the rowid. The value comparison and the affinity rule depend on no parser
 * state.
 */
#include "recovery/schema.h"

#include <cstdlib>
#include <cstring>

#include "core/text.h"

// The kinds are compared first, so integer 1 and real 1.0 are different values here, although SQL
// would call them equal.
bool SameValue(const Value& a, const Value& b) {
  if (a.kind != b.kind) return false;
  switch (a.kind) {
    case ValueKind::Integer: return a.integer == b.integer;
    case ValueKind::Real:
      // The same bytes, not the same value: -0.0 differs from 0.0, and a NaN equals itself.
      // NOLINTNEXTLINE(bugprone-suspicious-memory-comparison)
      return std::memcmp(&a.real, &b.real, sizeof a.real) == 0;
    case ValueKind::Text:
    case ValueKind::Blob: return a.bytes == b.bytes;
    // Null and Unknown carry no contents, so two Nulls match, unlike in SQL, and so do two
    // Unknowns, which says nothing about the bytes they came from.
    default: return true;
  }
}

// The order of the tests is the rule, because the first match wins: "FLOATING POINT" contains
// "int" and is Integer, not Real. "VARCHAR(255)" is Text, and "DECIMAL(10,2)" matches nothing and
// ends as Numeric.
Affinity AffinityOf(std::string_view type) {
  if (FindNoCase(type, "int") != std::string_view::npos) return Affinity::Integer;
  if (FindNoCase(type, "char") != std::string_view::npos ||
      FindNoCase(type, "clob") != std::string_view::npos ||
      FindNoCase(type, "text") != std::string_view::npos)
    return Affinity::Text;
  // A column declared without a type converts nothing, just like a BLOB column.
  if (type.empty() || FindNoCase(type, "blob") != std::string_view::npos) return Affinity::Blob;
  if (FindNoCase(type, "real") != std::string_view::npos ||
      FindNoCase(type, "floa") != std::string_view::npos ||
      FindNoCase(type, "doub") != std::string_view::npos)
    return Affinity::Real;
  return Affinity::Numeric;
}

namespace {

enum class TokenKind { Word, Quoted, String, Number, Punct, End };

struct Token {
  TokenKind kind = TokenKind::End;
  std::string text;  // a quoted name or string without its quotes
  // Matches bare words only, so a column named "primary" in quotes is not taken for the keyword.
  bool Is(const char* word) const {
    return kind == TokenKind::Word && CompareNoCase(text, word) == 0;
  }
  bool IsPunct(char c) const {
    return kind == TokenKind::Punct && text.size() == 1 && text[0] == c;
  }
};

// SQL's tokens as SQLite's own tokenizer cuts them, comments skipped.
class Lexer {
 public:
  explicit Lexer(std::string_view sql) : m_sql(sql) {}

  // At the end of the text this returns End, and does so again on every further call, which the
  // parser's loops rely on to stop. A quote that is never closed yields a token holding the rest
  // of the text.
  Token Next() {
    SkipSpace();
    Token t;
    if (m_at >= m_sql.size()) return t;
    const char c = m_sql[m_at];
    if (c == '"' || c == '`' || c == '[' || c == '\'') {
      const char close = c == '[' ? ']' : c;
      t.kind = c == '\'' ? TokenKind::String : TokenKind::Quoted;
      ++m_at;
      while (m_at < m_sql.size()) {
        if (m_sql[m_at] == close) {
          // A doubled quote stands for itself (not inside brackets).
          if (close != ']' && m_at + 1 < m_sql.size() && m_sql[m_at + 1] == close) {
            // 'it''s' becomes it's: one quote is kept, both are passed over.
            t.text += close;
            m_at += 2;
            continue;
          }
          ++m_at;
          break;
        }
        t.text += m_sql[m_at++];
      }
      return t;
    }
    if (IsWordByte(c)) {
      const size_t start = m_at;
      // Only a token that begins with a digit may take in a dot or an exponent's sign, so 1e-5 is
      // one token while a-5 is three.
      const bool number = (c >= '0' && c <= '9');
      while (m_at < m_sql.size() &&
             (IsWordByte(m_sql[m_at]) ||
              (number &&
               (m_sql[m_at] == '.' || ((m_sql[m_at] == '+' || m_sql[m_at] == '-') &&
                                       (m_sql[m_at - 1] == 'e' || m_sql[m_at - 1] == 'E'))))))
        ++m_at;
      t.kind = number ? TokenKind::Number : TokenKind::Word;
      t.text.assign(m_sql.substr(start, m_at - start));
      // X'..' is a blob literal.
      if (!number && t.text.size() == 1 && (c == 'x' || c == 'X') && m_at < m_sql.size() &&
          m_sql[m_at] == '\'') {
        // The position is on the opening quote, so this call reads just the quoted digits: X'4142'
        // comes back as the marker byte followed by 4142.
        Token blob = Next();
        blob.kind = TokenKind::String;
        blob.text = "\x01" + blob.text;  // told apart from a text literal by its first byte
        return blob;
      }
      return t;
    }
    // A dot with a digit after it begins a number such as .5; any other dot stays punctuation,
    // which the parser needs for schema.table.
    if (c == '.' && m_at + 1 < m_sql.size() && m_sql[m_at + 1] >= '0' && m_sql[m_at + 1] <= '9') {
      const size_t start = m_at++;
      while (m_at < m_sql.size() && (IsWordByte(m_sql[m_at]) || m_sql[m_at] == '.')) ++m_at;
      t.kind = TokenKind::Number;
      t.text.assign(m_sql.substr(start, m_at - start));
      return t;
    }
    // Every other byte is a token of its own, so "<=" comes out as two. That is enough for a
    // parser that looks only for brackets, commas, dots and signs.
    t.kind = TokenKind::Punct;
    t.text.assign(1, c);
    ++m_at;
    return t;
  }

 private:
  // Bytes from 0x80 up count as letters, which keeps a UTF-8 name in one piece.
  static bool IsWordByte(char c) {
    const unsigned char u = static_cast<unsigned char>(c);
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_' ||
           u == '$' || u >= 0x80;
  }

  // Loops because spaces and comments can follow each other in any mix. A comment that is never
  // closed takes the rest of the text.
  void SkipSpace() {
    while (m_at < m_sql.size()) {
      const unsigned char c = static_cast<unsigned char>(m_sql[m_at]);
      if (IsAsciiSpace(c)) {
        ++m_at;
      } else if (m_sql.compare(m_at, 2, "--") == 0) {
        const size_t end = m_sql.find('\n', m_at);
        m_at = end == std::string_view::npos ? m_sql.size() : end + 1;
      } else if (m_sql.compare(m_at, 2, "/*") == 0) {
        const size_t end = m_sql.find("*/", m_at + 2);
        m_at = end == std::string_view::npos ? m_sql.size() : end + 2;
      } else {
        break;
      }
    }
  }

  std::string_view m_sql;
  size_t m_at = 0;
};

// SQLite also accepts a name in single quotes, as in CREATE TABLE 'visits', hence String.
bool IsName(const Token& t) {
  return t.kind == TokenKind::Word || t.kind == TokenKind::Quoted || t.kind == TokenKind::String;
}

// Words that end a column's type and begin its constraints.
bool StartsConstraint(const Token& t) {
  // A type may have several words, as in UNSIGNED BIG INT, so its end is known only by the first
  // of these words.
  static const char* const kWords[] = {"constraint", "primary",   "not",     "null",
                                       "unique",     "check",     "default", "collate",
                                       "references", "generated", "as"};
  for (const char* w : kWords)
    if (t.Is(w)) return true;
  return false;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A literal DEFAULT as SQLite stores it; Unknown for expressions and the time keywords.
Value LiteralValue(const Token& t, bool negative) {
  if (t.kind == TokenKind::Number) {
    // The sign is joined before the conversion, so that -9223372036854775808 fits: its digits
    // alone would overflow.
    const std::string text = (negative ? "-" : "") + t.text;
    if (text.find_first_of(".eE") == std::string::npos) {
      char* end = nullptr;
      errno = 0;
      const long long v = std::strtoll(text.c_str(), &end, 0);
      // An integer beyond 64 bits sets errno and falls through to be read as a real, as SQLite
      // does with it.
      if (end && *end == 0 && errno == 0) return Value::Integer(v);
    }
    char* end = nullptr;
    const double d = std::strtod(text.c_str(), &end);
    if (end && *end == 0) return Value::Real(d);
    return Value::Unknown();
  }
  if (t.kind == TokenKind::String) {
    if (!t.text.empty() && t.text[0] == '\x01') {
      std::string blob;
      // Starts at 1 to pass the marker byte, then takes two digits at a time: 4142 gives the bytes
      // 0x41 0x42.
      for (size_t i = 1; i + 1 < t.text.size(); i += 2) {
        const int hi = HexDigit(t.text[i]), lo = HexDigit(t.text[i + 1]);
        if (hi < 0 || lo < 0) return Value::Unknown();
        blob += static_cast<char>(hi << 4 | lo);
      }
      return Value::Blob(blob);
    }
    return Value::Text(t.text);
  }
  // These are keywords only as bare words; 'true' in single quotes was already returned as text
  // above.
  if (t.Is("null")) return Value::Null();
  if (t.Is("true")) return Value::Integer(1);
  if (t.Is("false")) return Value::Integer(0);
  return Value::Unknown();
}

// A column while its definition is being read. The flags are settled once all columns and
// constraints are known, and do not go into the schema themselves.
struct ColumnDraft {
  ColumnSchema column;
  bool primary = false, descending = false, stored = true;
};

// Skips a parenthesised group whose "(" was just read.
void SkipGroup(Lexer& lex) {
  // If the text ends before the group closes, the caller's next token is End and the statement is
  // rejected.
  int depth = 1;
  for (Token t = lex.Next(); t.kind != TokenKind::End; t = lex.Next()) {
    if (t.IsPunct('(')) ++depth;
    if (t.IsPunct(')') && --depth == 0) return;
  }
}

}  // namespace

// Expects a fresh table: without_rowid is only ever set here, not cleared, and root and dropped
// are left to the caller. The name, SQL and columns are written only after the whole statement was
// read.
bool ParseCreateTable(std::string_view sql, TableSchema& table) {
  Lexer lex(sql);
  Token t = lex.Next();
  if (!t.Is("create")) return false;
  t = lex.Next();
  if (t.Is("temp") || t.Is("temporary")) t = lex.Next();
  if (!t.Is("table")) return false;
  t = lex.Next();
  if (t.Is("if")) {
    lex.Next();  // not
    lex.Next();  // exists
    t = lex.Next();
  }
  if (!IsName(t)) return false;
  // One token of lookahead tells "main.visits" from "visits". From here on t keeps the table's
  // name until the end, so the loops below use tokens of their own.
  Token after = lex.Next();
  if (after.IsPunct('.')) {  // schema.table
    t = lex.Next();
    after = lex.Next();
  }
  // CREATE TABLE ... AS SELECT stops here, since it lists no columns.
  if (!after.IsPunct('(')) return false;

  std::vector<ColumnDraft> drafts;
  std::vector<std::string> key_columns;  // of a table PRIMARY KEY constraint
  bool done = false;
  while (!done) {
    Token first = lex.Next();
    if (first.kind == TokenKind::End) return false;
    const bool table_constraint = first.kind == TokenKind::Word &&
                                  (first.Is("constraint") || first.Is("primary") ||
                                   first.Is("unique") || first.Is("check") || first.Is("foreign"));
    if (!table_constraint && !IsName(first)) return false;
    ColumnDraft draft;
    if (!table_constraint) draft.column.name = first.text;
    bool in_type = !table_constraint;
    bool after_primary = false;
    // A table constraint's first word is itself examined, or PRIMARY in "PRIMARY KEY (id)" would
    // be missed; a column's first word is its name and is passed over.
    for (Token u = table_constraint ? first : lex.Next();; u = lex.Next()) {
      if (u.kind == TokenKind::End) return false;
      if (u.IsPunct(',')) break;
      if (u.IsPunct(')')) {
        done = true;
        break;
      }
      if (in_type && !StartsConstraint(u)) {
        if (u.IsPunct('(')) {
          // The size of a type, as in VARCHAR(255): kept with the type.
          draft.column.type += '(';
          for (Token v = lex.Next(); v.kind != TokenKind::End && !v.IsPunct(')'); v = lex.Next())
            draft.column.type += v.text;
          draft.column.type += ')';
        } else {
          // Words are joined by one space whatever the statement had between them, so the later
          // comparison with "integer" sees a uniform text.
          if (!draft.column.type.empty()) draft.column.type += ' ';
          draft.column.type += u.text;
        }
        continue;
      }
      in_type = false;
      if (u.IsPunct('(')) {
        if (table_constraint && after_primary) {
          // PRIMARY KEY (a, b ...): the columns named at the top level of the group.
          bool expect_name = true;
          int depth = 1;
          for (Token v = lex.Next(); v.kind != TokenKind::End; v = lex.Next()) {
            if (v.IsPunct('(')) ++depth;
            if (v.IsPunct(')') && --depth == 0) break;
            // After a column's name, COLLATE or DESC and the like are ignored until the next
            // comma.
            if (depth == 1 && v.IsPunct(',')) {
              expect_name = true;
            } else if (depth == 1 && expect_name && IsName(v)) {
              key_columns.push_back(v.text);
              expect_name = false;
            }
          }
          after_primary = false;
        } else {
          // Commas and brackets inside CHECK (...) or REFERENCES t(a, b) must not be seen by the
          // loop above, which would end the column at them.
          SkipGroup(lex);
        }
        continue;
      }
      if (u.Is("primary")) {
        after_primary = true;
        if (!table_constraint) draft.primary = true;
      } else if (u.Is("desc") && !table_constraint && draft.primary) {
        draft.descending = true;
      } else if (u.Is("not")) {
        Token v = lex.Next();
        if (v.Is("null")) draft.column.not_null = true;
        // The token after NOT is already consumed; were it a comma or bracket, the column's end
        // would be lost, so the statement is refused.
        if (v.IsPunct(',') || v.IsPunct(')')) return false;
      } else if (u.Is("default")) {
        Token v = lex.Next();
        bool negative = false;
        if (v.IsPunct('-') || v.IsPunct('+')) {
          negative = v.IsPunct('-');
          v = lex.Next();
        }
        if (v.IsPunct('(')) {
          // An expression is not evaluated; Unknown keeps it apart from the Null of a column
          // without a default.
          draft.column.default_value = Value::Unknown();
          SkipGroup(lex);
        } else if (v.IsPunct(',') || v.IsPunct(')')) {
          return false;
        } else {
          draft.column.default_value = LiteralValue(v, negative);
        }
      } else if (u.Is("as") && !table_constraint) {
        // A generated column: stored only when it says so.
        draft.stored = false;
      } else if (u.Is("stored") && !table_constraint) {
        draft.stored = true;
      }
    }
    if (!table_constraint) drafts.push_back(std::move(draft));
  }
  // The table's options follow the closing bracket; others, such as STRICT, are passed over.
  for (Token o = lex.Next(); o.kind != TokenKind::End; o = lex.Next()) {
    if (o.Is("without")) {
      if (lex.Next().Is("rowid")) table.without_rowid = true;
    }
  }
  if (drafts.empty()) return false;

  table.name = t.text;
  table.sql.assign(sql);
  table.columns.clear();
  table.alias = -1;
  int primary_count = 0;
  for (const ColumnDraft& d : drafts) primary_count += d.primary;
  for (const ColumnDraft& d : drafts) {
    // A generated column that is not stored takes no place in a record; keeping it would shift
    // every column after it.
    if (!d.stored) continue;
    ColumnSchema c = d.column;
    c.affinity = AffinityOf(c.type);
    // Compares the declared type, not the affinity: INT PRIMARY KEY has Integer affinity too, but
    // is an ordinary column.
    const bool integer_type = CompareNoCase(c.type, "integer") == 0;
    // Only a column typed exactly INTEGER is the rowid, and a column-level DESC key is not.
    const bool alias = !table.without_rowid && integer_type &&
                       ((d.primary && !d.descending && primary_count == 1 && key_columns.empty()) ||
                        (key_columns.size() == 1 && primary_count == 0 &&
                         CompareNoCase(key_columns[0], c.name) == 0));
    // The index counts stored columns only, so it matches a record's values.
    if (alias) table.alias = static_cast<int>(table.columns.size());
    table.columns.push_back(std::move(c));
  }
  return !table.columns.empty();
}

// The schema table has no row describing itself, so its statement is given here; its root is
// always page 1.
TableSchema SchemaTableSchema() {
  TableSchema t;
  ParseCreateTable(
      "CREATE TABLE sqlite_schema(type text, name text, tbl_name text, rootpage integer, sql text)",
      t);
  t.root = 1;
  return t;
}
