// Running statements on a native SQLite handle: the few calls the SQLite
// support needs (execute, query with bound parameters, rows by column name).
// Statement texts and values here are UTF-8, as SQLite keeps them; the
// routines that face the rest of the system convert at their edge.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

struct sqlite3;

namespace ferian {

// A statement error of a SQLite connection, or a failure of the SQLite
// support's own parsers. The text is Windows-1251.
class ESQLiteError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A bound parameter: SQL NULL, an integer or a UTF-8 text.
using TSqlParam = std::variant<std::nullptr_t, std::int64_t, std::string>;

// One row of a result: column names and values (nullopt for NULL), UTF-8.
class TSqlRow {
 public:
  std::vector<std::string> names;
  std::vector<std::optional<std::string>> values;
  // The value of a column (found without regard to ASCII case); nullopt for
  // NULL or a column the row lacks.
  std::optional<std::string> Value(std::string_view column) const;
  std::string Text(std::string_view column) const { return Value(column).value_or(std::string()); }
  // The value as a whole number; 0 for NULL or a text that is none.
  std::int64_t Int(std::string_view column) const;
};

// Runs every statement of the text in turn; returns the rows changed.
std::int64_t SqlExec(sqlite3* db, std::string_view sql, const std::vector<TSqlParam>& params = {});
// Runs one statement and returns its rows.
std::vector<TSqlRow> SqlQuery(sqlite3* db, std::string_view sql, const std::vector<TSqlParam>& params = {});

// Delphi's Trim: leading and trailing characters with codes up to 32 removed.
std::string TrimSql(std::string_view s);
// A text parameter after SqlQuotedOrNull's rule: trimmed, NULL when empty.
TSqlParam TextOrNull(std::string_view value);
// A table or column name in brackets; a name holding ']' or a control
// character is refused with ESQLiteError (names never come from documents,
// but a bad one must not change the statement).
std::string QuoteSqlName(std::string_view name);

}  // namespace ferian
