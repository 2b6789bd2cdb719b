/*
 * Runs SQL text on an open connection and turns result rows into strings found by column name.
 * Execution and queries share one path: a statement is prepared, its parameters are bound, and it
 * is stepped until the engine reports the end. The statement is finalized when its owner leaves
 * scope, also on an exception. A failure to prepare, bind or step becomes an ESQLiteError with the
 * connection's own message. The helpers at the end prepare values and object names for such
 * statements.
 */
#include "db/sqlite/sqliteexec.h"

#include <charconv>
#include <memory>

#include "core/text/text.h"
#include "db/sqlite/sqliteapi.h"

namespace ferian {

namespace {

// Must follow the failed call directly, since a later call on the connection may replace the
// message.
[[noreturn]] void Fail(sqlite3* db) { throw ESQLiteError(Utf8ToWin1251(sqlite3_errmsg(db))); }

struct TStmtDeleter {
  void operator()(sqlite3_stmt* stmt) const { sqlite3_finalize(stmt); }
};
using TStmt = std::unique_ptr<sqlite3_stmt, TStmtDeleter>;

// Prepares the next statement of the text; empty when only blanks or comments remain.
TStmt Prepare(sqlite3* db, std::string_view& sql) {
  sqlite3_stmt* raw = nullptr;
  const char* tail = nullptr;
  if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &raw, &tail) != SQLITE_OK) Fail(db);
  // Moves the caller's view past the statement just compiled, which is how SqlExec walks through a
  // script.
  sql.remove_prefix(static_cast<std::size_t>(tail - sql.data()));
  return TStmt(raw);
}

void Bind(sqlite3* db, sqlite3_stmt* stmt, const std::vector<TSqlParam>& params) {
  const int count = sqlite3_bind_parameter_count(stmt);
  // SQLite numbers parameters from 1, hence i + 1 below. Surplus values are ignored, and
  // parameters without a value stay NULL.
  for (int i = 0; i < count && i < static_cast<int>(params.size()); ++i) {
    const TSqlParam& p = params[static_cast<std::size_t>(i)];
    int rc = SQLITE_OK;
    if (std::holds_alternative<std::nullptr_t>(p)) {
      rc = sqlite3_bind_null(stmt, i + 1);
    } else if (const auto* n = std::get_if<std::int64_t>(&p)) {
      rc = sqlite3_bind_int64(stmt, i + 1, *n);
    } else {
      const auto& s = std::get<std::string>(p);
      // SQLITE_TRANSIENT makes the engine copy the text, so the statement does not depend on the
      // lifetime of params.
      rc = sqlite3_bind_text(stmt, i + 1, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
    }
    if (rc != SQLITE_OK) Fail(db);
  }
}

bool SameAscii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
    if (x != y) return false;
  }
  return true;
}

}  // namespace

std::optional<std::string> TSqlRow::Value(std::string_view column) const {
  // With duplicate column names the first one wins.
  for (std::size_t i = 0; i < names.size(); ++i)
    if (SameAscii(names[i], column)) return values[i];
  return std::nullopt;
}

std::int64_t TSqlRow::Int(std::string_view column) const {
  const auto v = Value(column);
  if (!v) return 0;
  std::int64_t n = 0;
  // Reads the leading digits, so "12.5" gives 12; a leading blank or plus sign, or a number too
  // large for 64 bits, gives 0.
  const auto [end, ec] = std::from_chars(v->data(), v->data() + v->size(), n);
  return ec == std::errc() ? n : 0;
}

std::int64_t SqlExec(sqlite3* db, std::string_view sql, const std::vector<TSqlParam>& params) {
  // The difference of the running totals also counts rows changed by triggers.
  const auto before = sqlite3_total_changes64(db);
  while (true) {
    // Each statement is compiled only after the one before it has run, so it can use a table
    // created just before.
    TStmt stmt = Prepare(db, sql);
    if (!stmt) break;
    Bind(db, stmt.get(), params);
    int rc;
    while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) Fail(db);
  }
  return sqlite3_total_changes64(db) - before;
}

std::vector<TSqlRow> SqlQuery(sqlite3* db, std::string_view sql, const std::vector<TSqlParam>& params) {
  std::vector<TSqlRow> rows;
  TStmt stmt = Prepare(db, sql);
  if (!stmt) return rows;
  Bind(db, stmt.get(), params);
  const int columns = sqlite3_column_count(stmt.get());
  std::vector<std::string> names;
  for (int c = 0; c < columns; ++c) names.emplace_back(sqlite3_column_name(stmt.get(), c));
  int rc;
  while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW) {
    TSqlRow row;
    row.names = names;
    for (int c = 0; c < columns; ++c) {
      // The type is asked before the text, because the conversion in sqlite3_column_text may
      // change it.
      if (sqlite3_column_type(stmt.get(), c) == SQLITE_NULL) {
        row.values.emplace_back(std::nullopt);
      } else {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt.get(), c));
        row.values.emplace_back(std::string(text ? text : "", static_cast<std::size_t>(sqlite3_column_bytes(stmt.get(), c))));
      }
    }
    rows.push_back(std::move(row));
  }
  if (rc != SQLITE_DONE) Fail(db);
  return rows;
}

std::string TrimSql(std::string_view s) {
  // The casts below keep UTF-8 bytes from 0x80 up from reading as negative numbers and being
  // trimmed.
  std::size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= 32) ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= 32) --e;
  return std::string(s.substr(b, e - b));
}

TSqlParam TextOrNull(std::string_view value) {
  std::string t = TrimSql(value);
  if (t.empty()) return nullptr;
  return t;
}

std::string QuoteSqlName(std::string_view name) {
  // Inside brackets SQLite has no escape for ']', so one in the name would end it early.
  for (char ch : name)
    if (ch == ']' || static_cast<unsigned char>(ch) < 32)
      throw ESQLiteError("Invalid object name: " + Utf8ToWin1251(name));
  if (name.empty()) throw ESQLiteError("Invalid object name: empty");
  return "[" + std::string(name) + "]";
}

}  // namespace ferian
