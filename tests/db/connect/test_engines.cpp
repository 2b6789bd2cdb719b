// The engines behind database connections: the same query gives the same
// rows and texts through libpq and psqlODBC on the test cluster, and through
// libsqlite3 and the SQLite ODBC driver on a file; one value-to-text rule.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "core/text/w1251.h"
#include "db/connect/dbconnection.h"
#include "db/connect/dbvalues.h"
#include "tests/support/db_fixture.h"
#include "tests/support/temp_dir.h"

namespace ferian::db {
namespace {

using ferian::testing::PgClusterInfo;
using ferian::testing::PgInfoValue;

// Flattens query results into plain text lines, so that one list of expected strings can be
// compared with what quite different engines return. A test creates a connection for an engine,
// fills a parameter block, opens it and then reads through it; the ODBC driver setup has to run
// before the first of these tests. Further tests cover file creation, rollback and the statement
// hook on SQLite files of their own. The value and masking tests need no database and call the
// conversion functions directly.
const char* const kQuery =
    "SELECT id, small_v, big_v, real_v, dec_v, flag, day, moment, name, note, data FROM kinds ORDER BY id";

// Every row as "v|v|...", NULL as "<null>".
std::vector<std::string> Rows(TDbConnection& c, const std::string& sql = kQuery, const TDbParams& params = {}) {
  TDbRecordSet rows = c.Query(sql, params);
  std::vector<std::string> out;
  for (rows.First(); !rows.Eof(); rows.Next()) {
    std::string line;
    for (int i = 0; i < rows.FieldCount(); ++i) {
      if (i) line += '|';
      // Asking IsNull first keeps NULL apart from an empty text: row 2 ends in "||<null>", an
      // empty note followed by NULL data.
      line += rows.IsNull(i) ? "<null>" : rows.AsText(i);
    }
    out.push_back(line);
  }
  return out;
}

// The values are picked to expose lossy conversions. 9007199254740993 is 2^53 + 1, which a double
// cannot hold, so a detour through one would end in 992. A moment at midnight shows as a bare
// date, while 13:45:07 stays.
const std::vector<std::string>& ExpectedRows() {
  static const std::vector<std::string> rows = {
      "1|7|9007199254740993|0.1|12.34|True|15.01.2024|15.01.2024|Москва|ёлка|ABC"_w,
      "2|-3|-5|1.5E20|0.0005|False|31.12.1999|29.02.2024 13:45:07|Z?rich €||<null>"_w,
      "3|<null>|<null>|<null>|<null>|<null>|<null>|<null>|<null>|<null>|<null>",
  };
  return rows;
}

// The server's place comes from the cluster's info text and the user name is fixed. Engine is set
// for libpq, so the ODBC test has to overwrite it.
TDbOpenParams PgParams(const std::string& info) {
  TDbOpenParams p;
  p.Engine = TDbEngine::PostgreSQL;
  p.Host = PgInfoValue(info, "host");
  p.Port = PgInfoValue(info, "port");
  p.Database = PgInfoValue(info, "dbname");
  p.User = "ferian_trust";
  return p;
}

class DbEngines : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Static, because the driver setup refers to this folder for the whole run, long after this
    // function has returned.
    static ferian::testing::TempDir drivers;
    ferian::testing::UsePrivateOdbcDrivers(drivers.Path());
  }
  // GoogleTest builds a new fixture object for each test, so files of one test do not meet those
  // of another.
  ferian::testing::TempDir dir_;
};

TEST_F(DbEngines, PostgreSqlThroughLibpqAndOdbcGiveTheSameRows) {
  std::string skip;
  const std::string info = PgClusterInfo(skip);
  // PgClusterInfo returns an empty text when there is no cluster to use and leaves the reason in
  // skip.
  if (info.empty()) GTEST_SKIP() << skip;

  auto pq = CreateDbConnection(TDbEngine::PostgreSQL);
  pq->Open(PgParams(info));
  EXPECT_EQ(Rows(*pq), ExpectedRows());

  auto odbc = CreateDbConnection(TDbEngine::Odbc);
  TDbOpenParams p = PgParams(info);
  p.Engine = TDbEngine::Odbc;
  p.OdbcDriver = "PostgreSQL Unicode";
  // With BoolsAsChar=0 the driver reports booleans as bits instead of characters, so the flag
  // column can be recognised as a boolean.
  p.OdbcExtra = {{"BoolsAsChar", "0"}, {"UnknownsAsLongVarchar", "1"}};
  odbc->Open(p);
  EXPECT_EQ(Rows(*odbc), ExpectedRows());

  // Bound parameters, Cyrillic text among them.
  const TDbParams params = {std::string("Москва"_w)};
  // The placeholder follows the engine: libpq takes numbered $1, ODBC takes a bare question mark.
  // One row of one field gives "1" without a separator.
  EXPECT_EQ(Rows(*pq, "SELECT id FROM kinds WHERE name = $1", params), std::vector<std::string>{"1"});
  EXPECT_EQ(Rows(*odbc, "SELECT id FROM kinds WHERE name = ?", params), std::vector<std::string>{"1"});
}

TEST_F(DbEngines, SqliteThroughTheLibraryAndOdbcGiveTheSameRows) {
  const std::string file = dir_.Path() + "fixture.db";
  ferian::testing::MakeSqliteFixture(file);

  auto lite = CreateDbConnection(TDbEngine::SQLite);
  TDbOpenParams p;
  p.File = file;
  lite->Open(p);
  EXPECT_EQ(Rows(*lite), ExpectedRows());

  auto odbc = CreateDbConnection(TDbEngine::Odbc);
  TDbOpenParams o;
  o.Engine = TDbEngine::Odbc;
  o.OdbcDriver = "SQLite3 ODBC Driver";
  o.File = file;
  // NoCreat keeps the driver from making an empty database when the path is wrong.
  o.OdbcExtra = {{"NoCreat", "1"}};
  odbc->Open(o);
  EXPECT_EQ(Rows(*odbc), ExpectedRows());
}

TEST_F(DbEngines, AMissingSqliteFileIsNotCreatedUnlessAsked) {
  const std::string file = dir_.Path() + "missing.db";
  auto lite = CreateDbConnection(TDbEngine::SQLite);
  TDbOpenParams p;
  p.File = file;
  EXPECT_THROW(lite->Open(p), EDbError);
  // Has to be checked before the second Open, which does create the file. Opening an ifstream
  // never creates one.
  EXPECT_FALSE(std::ifstream(file).good());
  p.CreateFile = true;
  lite->Open(p);
  EXPECT_TRUE(lite->IsOpen());
  lite->Execute("CREATE TABLE t (a INTEGER)");
  // Execute returns the number of affected rows, here one for each bracketed group; std::nullopt
  // binds a NULL.
  EXPECT_EQ(lite->Execute("INSERT INTO t VALUES (?), (?)", {std::string("1"), std::nullopt}), 2);
}

TEST_F(DbEngines, TransactionsRollBackAndTheHookSeesEveryStatement) {
  auto lite = CreateDbConnection(TDbEngine::SQLite);
  TDbOpenParams p;
  p.File = dir_.Path() + "t.db";
  p.CreateFile = true;
  lite->Open(p);
  std::vector<std::string> seen;
  lite->WillExecute = [&](std::string& sql) {
    // The text is stored before the replacement below, so seen holds what the caller passed; the
    // change to sql reaches the engine through the reference.
    seen.push_back(sql);
    if (sql == "SELECT [a] FROM t") sql = "SELECT a FROM t";
  };
  lite->Execute("CREATE TABLE t (a INTEGER)");
  lite->BeginTrans();
  lite->Execute("INSERT INTO t VALUES (1)");
  lite->RollbackTrans();
  // The table was created before BeginTrans and survives the rollback; the inserted row does not.
  EXPECT_TRUE(Rows(*lite, "SELECT [a] FROM t").empty());
  // CREATE, INSERT and SELECT make three: starting and rolling back the transaction do not pass
  // through the hook. The failing statement comes after this count so as not to disturb it.
  EXPECT_EQ(seen.size(), 3u);
  EXPECT_THROW(lite->Execute("SELECT * FROM nowhere"), EDbError);
}

struct TValueCase {
  int Type;
  const char* Native;
  const char* Text;
};

// Numbers lose signs and zeros that carry no value, yet 100 keeps its zeros. Seconds are cut, not
// rounded: 07:08:09.5 stays at 09. A timestamp at midnight becomes a bare date.
TEST(DbValues, OneRuleForEveryKind) {
  const TValueCase cases[] = {
      {adInteger, "+007", "7"},        {adBigInt, "-0", "0"},
      {adDouble, "0.30000000000000004", "0.3"}, {adNumeric, "12.3400", "12.34"},
      {adNumeric, "100", "100"},       {adDouble, "1e-5", "1E-5"},
      {adBoolean, "t", "True"},        {adBoolean, "0", "False"},
      {adDBDate, "2024-03-05", "05.03.2024"},
      {adDBTimeStamp, "2024-03-05 00:00:00", "05.03.2024"},
      {adDBTimeStamp, "2024-03-05 07:08:09.123", "05.03.2024 07:08:09"},
      {adDBTimeStamp, "2024-03-05T07:08:09", "05.03.2024 07:08:09"},
      {adDBTime, "07:08:09.5", "07:08:09"},
  };
  for (const TValueCase& c : cases) EXPECT_EQ(FormatDbValue(c.Type, c.Native), c.Text) << c.Native;
  // Text arrives in UTF-8 ("Привет ✓"); a character 1251 lacks becomes "?".
  EXPECT_EQ(FormatDbValue(adVarWChar, "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 \xE2\x9C\x93"), "Привет ?"_w);
}

TEST(DbValues, PasswordsNeverReachTheLog) {
  // Inside braces a doubled "}}" is a literal brace, so the password runs on past it, and past the
  // quote, up to the single "}".
  const std::string masked = MaskConnectionText(
      "Provider=MSDASQL.1;Extended Properties=\"DRIVER={PostgreSQL Unicode};SERVER=h\";User ID=u;"
      "Password={p}}w\"1};Persist Security Info=True");
  EXPECT_EQ(masked.find("p}}w"), std::string::npos) << masked;
  // The mask must end exactly at the value's end, leaving the next key readable.
  EXPECT_NE(masked.find("Password=***;Persist"), std::string::npos) << masked;
  // In a quoted value a doubled quote does not close it; stopping there would leave "cret" in the
  // text.
  EXPECT_EQ(MaskConnectionText("UID=u;PWD=\"se\"\"cret\";X=1"), "UID=u;PWD=***;X=1");
  EXPECT_EQ(MaskConnectionText("PWD=plain;x"), "PWD=***;x");
}

}  // namespace
}  // namespace ferian::db
