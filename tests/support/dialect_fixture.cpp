/*
 * Opens a test database of one of two engines and gives the connection, already open, a connection
 * text of its kind. The PostgreSQL path uses a database that must already exist, while the SQLite
 * path creates the goods table, its index and its rows itself. Both end in the same last step,
 * which may install the dialect hook.
 */
#include "tests/support/dialect_fixture.h"

#include <sqlite3.h>

#include "core/text/w1251.h"
#include "db/connect/sqldialect.h"
#include "db/sqlite/sqlitemeta.h"
#include "tests/support/db_fixture.h"

namespace ferian::testing {

namespace {

// Runs after Open and any set-up statements, so the CREATE and INSERT statements above it in the
// SQLite path never pass through the dialect hook.
void Finish(db::TDbConnection& c, const std::string& connectionText, THook hook) {
  c.ConnectionString = connectionText;
  if (hook == THook::Dialect) db::InstallDialectHook(c);
}

}  // namespace

std::unique_ptr<db::TDbConnection> OpenPgDialectFixture(std::string& skipReason, THook hook) {
  // An empty info means no cluster; skipReason is then for the caller to report, along with the
  // null result.
  const std::string info = PgClusterInfo(skipReason);
  if (info.empty()) return nullptr;
  auto c = db::CreateDbConnection(db::TDbEngine::PostgreSQL);
  db::TDbOpenParams p;
  p.Engine = db::TDbEngine::PostgreSQL;
  p.Host = PgInfoValue(info, "host");
  p.Port = PgInfoValue(info, "port");
  p.Database = PgInfoValue(info, "dbname");
  p.User = "ferian_trust";
  c->Open(p);
  Finish(*c, "Provider=MSDASQL.1;Extended Properties=\"DRIVER={PostgreSQL Unicode};SERVER=test\"", hook);
  return c;
}

std::unique_ptr<db::TDbConnection> OpenSqliteDialectFixture(const std::string& file, THook hook) {
  auto c = db::CreateDbConnection(db::TDbEngine::SQLite);
  db::TDbOpenParams p;
  p.File = file;
  p.CreateFile = true;
  c->Open(p);
  // Must come before the CREATE statements: the collation Cyrillic_General_CI_AS is not built into
  // SQLite, and the index on code has to sort by it.
  ferian::PrepareSQLiteConnection(static_cast<sqlite3*>(c->NativeHandle()));
  c->Execute(
      "CREATE TABLE goods (id integer PRIMARY KEY, code varchar(20) COLLATE Cyrillic_General_CI_AS,"
      " name varchar(100) COLLATE Cyrillic_General_CI_AS, price numeric(12, 2), qty integer, day datetime,"
      " moment datetime, flags integer, note text COLLATE Cyrillic_General_CI_AS)");
  c->Execute("CREATE INDEX IX_Goods_Code ON goods (code)");
  // The notes keep NULL (row 1) apart from an empty string (row 4), and a doubled quote stores
  // one: O''Brien becomes O'Brien.
  const std::string rows[] = {
      "(1, 'A-100', 'Москва', 12.50, 3, '2024-01-15 00:00:00.000', '2024-01-15 10:20:30.000', 31, NULL)"_w,
      "(2, 'b-200', 'МОСКВА-2', 0.10, NULL, '2024-02-29 00:00:00.000', '2024-02-29 23:59:59.250', 255, 'ёлка')"_w,
      "(3, 'O''Brien', 'it''s 50% [off] -- sale', 100.00, 7, '1999-12-31 00:00:00.000', '1999-12-31 00:00:00.000', 0, 'Ёлка')"_w,
      "(4, 'c_300', 'Zurich', NULL, 0, NULL, NULL, 16, '')",
  };
  for (const std::string& row : rows) c->Execute("INSERT INTO goods VALUES " + row);
  Finish(*c, "Provider=MSDASQL.1;Persist Security Info=True;Extended Properties=\"Driver={SQLite3 ODBC Driver};Database=" +
                 file + "\"",
         hook);
  return c;
}

}  // namespace ferian::testing
