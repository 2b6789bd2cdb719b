// Statements with bound values (executed with placeholders, logged with
// literals) and the catalogue probes, on the PostgreSQL test cluster, on
// SQLite and through the SQLite ODBC driver's catalogue.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/text/datetime.h"
#include "core/text/w1251.h"
#include "db/connect/connectinfo.h"
#include "db/connect/dbvalues.h"
#include "db/connect/sqlstatement.h"
#include "tests/support/db_fixture.h"
#include "tests/support/dialect_fixture.h"
#include "tests/support/temp_dir.h"

namespace ferian::db {
namespace {

using ferian::testing::OpenPgDialectFixture;
using ferian::testing::OpenSqliteDialectFixture;
using ferian::testing::TempDir;
using ferian::testing::THook;
using TRows = std::vector<std::string>;
using V = TSqlValue;

// Flattens a result into one string per row, with the fields joined by "|" and NULL written as
// "<null>", so that whole results compare as a list. An empty result gives an empty list.
TRows Rows(TDbRecordSet rows) {
  TRows out;
  for (rows.First(); !rows.Eof(); rows.Next()) {
    std::string line;
    for (int i = 0; i < rows.FieldCount(); ++i) {
      if (i) line += '|';
      line += rows.IsNull(i) ? "<null>" : rows.AsText(i);
    }
    out.push_back(line);
  }
  return out;
}

TDateTime Day15Jan() { return EncodeDate(2024, 1, 15); }
// The 250 ms are there to be seen: with TWithMilliseconds::Yes the literal has to end in
// "23:59:59.250".
TDateTime Moment29FebMs() { return EncodeDate(2024, 2, 29) + EncodeTime(23, 59, 59, 250); }

// Values with quotes, "%", "[" and "--": the text of the logs and the rows.
TSqlStatement TextLookup(std::uint8_t kind) {
  TSqlStatement st(kind);
  st << "SELECT [Id] FROM [Goods] WHERE [Name] = " << V::OfText("it's 50% [off] -- sale")
     << " OR [Code] = " << V::OfText("O'Brien") << " OR [Name] = " << V::OfText("москва"_w)
     << " OR [Name] LIKE " << V::OfText("%[off]%") << " ORDER BY [Id]";
  return st;
}

// Typed values: integer, float, decimal, boolean, date, moment, NULL.
TSqlStatement TypedLookup(std::uint8_t kind) {
  TSqlStatement st(kind);
  st << "SELECT [Id] FROM [Goods] WHERE [Flags] = " << V::OfInteger(255) << " OR [Price] = " << V::OfDecimal({1250, 2})
     << " OR ([Qty] > 5) = " << V::OfBoolean(true) << " OR [Day] = " << V::OfDate(Day15Jan())
     << " OR [Moment] = " << V::OfDateTime(Moment29FebMs(), TWithMilliseconds::Yes) << " OR [Price] = "
     << V::OfFloat(0.1) << " OR [Note] = " << V::Null() << " ORDER BY [Id]";
  return st;
}

TEST(SqlStatement, ExecutedAndLoggedFormsForPostgreSql) {
  const TSqlStatement text = TextLookup(dbPgSql);
  // For PostgreSQL the bracketed names become lower-case quoted ones, the values become $1 to $4
  // in the order they were streamed, and LIKE becomes ILIKE, which ignores case.
  EXPECT_EQ(text.ExecText(),
            "SELECT \"id\" FROM \"goods\" WHERE \"name\" = $1 OR \"code\" = $2 OR \"name\" = $3 OR \"name\" "
            "COLLATE \"default\" ILIKE $4 ORDER BY \"id\"");
  // Only the log form holds literals, so only here is the apostrophe doubled: O'Brien is written
  // as 'O''Brien'.
  EXPECT_EQ(text.LogText(),
            "SELECT \"id\" FROM \"goods\" WHERE \"name\" = 'it''s 50% [off] -- sale' OR \"code\" = 'O''Brien' OR "
            "\"name\" = 'москва' OR \"name\" COLLATE \"default\" ILIKE '%[off]%' ORDER BY \"id\""_w);
  // The parameters carry the raw values. Doubling an apostrophe here as well would make the server
  // compare with a different text.
  EXPECT_EQ(text.Params(), (TDbParams{"it's 50% [off] -- sale", "O'Brien", "москва"_w, "%[off]%"}));

  const TSqlStatement typed = TypedLookup(dbPgSql);
  // A date is logged without a time for this kind, and a boolean as True.
  EXPECT_EQ(typed.LogText(),
            "SELECT \"id\" FROM \"goods\" WHERE \"flags\" = 255 OR \"price\" = 12.5 OR (\"qty\" > 5) = True OR "
            "\"day\" = '2024-01-15' OR \"moment\" = '2024-02-29 23:59:59.250' OR \"price\" = 0.1 OR \"note\" = NULL "
            "ORDER BY \"id\"");
  // The bound form can differ from the logged one: the boolean logged as True is sent as "1", and
  // NULL is an empty optional instead of the word NULL.
  EXPECT_EQ(typed.Params(), (TDbParams{"255", "12.5", "1", "2024-01-15", "2024-02-29 23:59:59.250", "0.1",
                                       std::nullopt}));
  using P = TDbParamType;
  // The types stand in the same order as the parameters. A decimal is passed as Float, and a NULL,
  // which has no type of its own, as Text.
  EXPECT_EQ(typed.ParamTypes(),
            (TDbParamTypes{P::Integer, P::Float, P::Boolean, P::Date, P::DateTime, P::Float, P::Text}));
}

TEST(SqlStatement, ExecutedAndLoggedFormsForOtherKinds) {
  // SQLite takes the bracketed names and LIKE as written, so only the values are replaced, each by
  // the same "?"; their order alone ties them to the parameters.
  EXPECT_EQ(TextLookup(dbSqlite).ExecText(),
            "SELECT [Id] FROM [Goods] WHERE [Name] = ? OR [Code] = ? OR [Name] = ? OR [Name] LIKE ? ORDER BY [Id]");
  // The same date, 15 January 2024, is written with a midnight time for SQLite, and the boolean as
  // 1.
  EXPECT_EQ(TypedLookup(dbSqlite).LogText(),
            "SELECT [Id] FROM [Goods] WHERE [Flags] = 255 OR [Price] = 12.5 OR ([Qty] > 5) = 1 OR [Day] = "
            "'2024-01-15 00:00:00.000' OR [Moment] = '2024-02-29 23:59:59.250' OR [Price] = 0.1 OR [Note] = NULL "
            "ORDER BY [Id]");
  // SQL Server gets dates without dashes, as in '20240115', a form it reads the same way whatever
  // the date order of the session.
  EXPECT_EQ(TypedLookup(dbMsSql).LogText(),
            "SELECT [Id] FROM [Goods] WHERE [Flags] = 255 OR [Price] = 12.5 OR ([Qty] > 5) = 1 OR [Day] = "
            "'20240115' OR [Moment] = '20240229 23:59:59.250' OR [Price] = 0.1 OR [Note] = NULL ORDER BY [Id]");
  TSqlStatement bad(dbPgSql);
  // A variant that was never given a value is refused and not taken as NULL; V::Null() is the way
  // to bind a NULL.
  EXPECT_THROW(bad << V::OfVariant(applib::TVariant()), EConnectInfoError);
  TSqlStatement compact(dbCompact);
  // For dbCompact a date value is refused with an exception, so no statement with a guessed date
  // form comes out.
  EXPECT_THROW(compact << V::OfDate(Day15Jan()), EConnectInfoError);
}

// Runs the same lookups on whichever connection it is given and expects the same ids from each
// database. The kind has to match the connection, because it decides the SQL text. It is cast to
// int in the messages, since a std::uint8_t would print as a character.
void ExpectLookupRows(TDbConnection& c, std::uint8_t kind) {
  // Row 1 is stored as "Москва" and is found through the lower-case "москва", so this also proves
  // that the comparison of names ignores case.
  EXPECT_EQ(Rows(TextLookup(kind).Query(c)), (TRows{"1", "3"})) << int(kind);
  // Row 4 stays out: its price is NULL, which equals nothing, and its quantity is not above 5.
  EXPECT_EQ(Rows(TypedLookup(kind).Query(c)), (TRows{"1", "2", "3"})) << int(kind);
  // Each typed value on its own.
  const std::vector<std::pair<std::function<void(TSqlStatement&)>, TRows>> single = {
      {[](TSqlStatement& s) { s << "[Flags] = " << V::OfInteger(31); }, {"1"}},
      {[](TSqlStatement& s) { s << "[Price] = " << V::OfFloat(0.1); }, {"2"}},
      {[](TSqlStatement& s) { s << "[Price] > " << V::OfDecimal({5, 1}); }, {"1", "3"}},
      {[](TSqlStatement& s) { s << "([Qty] > 5) = " << V::OfBoolean(false); }, {"1", "4"}},
      {[](TSqlStatement& s) { s << "[Day] = " << V::OfDate(Day15Jan()); }, {"1"}},
      {[](TSqlStatement& s) { s << "[Moment] = " << V::OfDateTime(Moment29FebMs(), TWithMilliseconds::Yes); }, {"2"}},
      {[](TSqlStatement& s) { s << "[Moment] > " << V::OfDateTime(EncodeDate(2024, 1, 15) + EncodeTime(10, 20, 30, 0)); },
       {"2"}},
      {[](TSqlStatement& s) { s << "[Code] = " << V::OfText("a-100"); }, {"1"}},
      {[](TSqlStatement& s) { s << "[Note] = " << V::OfText("ЁЛКА"_w); }, {"2", "3"}},
      {[](TSqlStatement& s) { s << "[Qty] = " << V::OfVariant(applib::TVariant(std::int64_t{7})); }, {"3"}},
  };
  for (const auto& [build, expected] : single) {
    // A new statement for each condition, so that the values bound for one do not carry over into
    // the next.
    TSqlStatement st(kind);
    st << "SELECT [Id] FROM [Goods] WHERE ";
    build(st);
    st << " ORDER BY [Id]";
    // On a failure the log text shows the statement with its values in place.
    EXPECT_EQ(Rows(st.Query(c)), expected) << st.LogText();
  }
}

TEST(SqlStatement, ReturnsTheRightRowsOnSqlite) {
  // Declared before the connection and so destroyed after it: the database is closed before its
  // folder goes.
  TempDir dir;
  auto lite = OpenSqliteDialectFixture(dir.File("statements.db"), THook::Dialect);
  ExpectLookupRows(*lite, dbSqlite);
}

TEST(SqlStatement, ReturnsTheRightRowsOnTheCluster) {
  std::string skip;
  auto pg = OpenPgDialectFixture(skip, THook::Dialect);
  // Without a usable cluster the fixture returns null and leaves the reason in skip, so the test
  // is skipped and does not fail.
  if (!pg) GTEST_SKIP() << skip;
  ExpectLookupRows(*pg, dbPgSql);
  // Also without the hook: the executed form is rewritten already.
  auto plain = OpenPgDialectFixture(skip, THook::None);
  EXPECT_EQ(Rows(TextLookup(dbPgSql).Query(*plain)), (TRows{"1", "3"}));
  // Values written and read back through a temporary table.
  TSqlStatement create(dbPgSql);
  // A temporary table belongs to its session, so the creation, the insert and the reading back all
  // go through the same connection.
  create << "CREATE TABLE #Vals ([Txt] varchar(40), [N] integer, [At] timestamp)";
  create.Execute(*pg);
  TSqlStatement insert(dbPgSql);
  // The INTO is left out on purpose: the rewriter has to add it, as the logged text below shows.
  insert << "INSERT #Vals ([Txt], [N], [At]) VALUES (" << V::OfText("a'b--[c]%") << ", " << V::OfInteger(-5) << ", "
         << V::OfDateTime(Moment29FebMs(), TWithMilliseconds::Yes) << ")";
  EXPECT_EQ(insert.LogText(),
            "INSERT INTO \"#vals\" (\"txt\", \"n\", \"at\") VALUES ('a''b--[c]%', -5, '2024-02-29 23:59:59.250')");
  // Execute returns the number of rows affected.
  EXPECT_EQ(insert.Execute(*pg), 1);
  // This plain text goes through the hook, which turns its brackets into PostgreSQL names. The
  // moment comes back in day-first form, and its 250 ms do not appear in the text.
  EXPECT_EQ(Rows(pg->Query("SELECT [Txt], [N], [At] FROM #Vals")), (TRows{"a'b--[c]%|-5|29.02.2024 23:59:59"}));
}

// ---- probes -----------------------------------------------------------------------------

TEST(SqlProbes, FindTablesAndIndexesOnTheCluster) {
  std::string skip;
  auto pg = OpenPgDialectFixture(skip, THook::Dialect);
  if (!pg) GTEST_SKIP() << skip;
  TDbConnection& c = *pg;
  EXPECT_TRUE(TableExistsOfKind(c, dbPgSql, "Goods"));
  // The probe ignores the case of the name, in line with the lower-case names that the rewriter
  // gives to tables.
  EXPECT_TRUE(TableExistsOfKind(c, dbPgSql, "GOODS"));
  EXPECT_TRUE(TableExists(c, "goods"));
  EXPECT_FALSE(TableExistsOfKind(c, dbPgSql, "Missing"));
  // An empty name is answered with "no" and raises nothing.
  EXPECT_FALSE(TableExistsOfKind(c, dbPgSql, ""));
  // Temporary tables, created through the rewriter.
  c.Execute("CREATE TABLE #Probe (a int)");
  c.Execute("CREATE TABLE temp_Probe2 (a int)");
  EXPECT_TRUE(TableExistsOfKind(c, dbPgSql, "#Probe"));
  EXPECT_TRUE(TableExistsOfKind(c, dbPgSql, "#PROBE"));
  EXPECT_TRUE(TableExistsOfKind(c, dbPgSql, "TEMP_PROBE2"));
  EXPECT_FALSE(TableExistsOfKind(c, dbPgSql, "#Nope"));
  // Indexes: of the fixture, and of a table and index the rewriter creates.
  EXPECT_TRUE(IndexExists(c, dbPgSql, "Goods", "IX_Goods_Code"));
  EXPECT_FALSE(IndexExists(c, dbPgSql, "Goods", "IX_Goods_Name"));
  // The index exists, but on another table: the table and the index name both have to match.
  EXPECT_FALSE(IndexExists(c, dbPgSql, "Missing", "IX_Goods_Code"));
  // This is an ordinary table and not a temporary one, so one left behind would make the CREATE
  // below fail.
  c.Execute("DROP TABLE IF EXISTS [Dial_Probe]");
  c.Execute("CREATE TABLE [Dial_Probe] ([Id] int)");
  c.Execute("CREATE INDEX [IX_Dial_Probe] ON [Dial_Probe] ([Id])");
  EXPECT_TRUE(TableExistsOfKind(c, dbPgSql, "DIAL_PROBE"));
  EXPECT_TRUE(IndexExists(c, dbPgSql, "Dial_Probe", "ix_dial_probe"));
  c.Execute("DROP TABLE [Dial_Probe]");
  // PostgreSQL drops the indexes of a table together with it.
  EXPECT_FALSE(IndexExists(c, dbPgSql, "Dial_Probe", "ix_dial_probe"));
  // Queries.
  EXPECT_TRUE(IsQueryEmpty(c, "SELECT [Id] FROM [Goods] WHERE [Id] = 9"));
  // TOP is no PostgreSQL syntax; the statement works because the hook of this connection rewrites
  // it.
  EXPECT_FALSE(IsQueryEmpty(c, "SELECT TOP 1 [Id] FROM [Goods]"));
  // QueryValue gives the first value in a type that follows the column: a 64-bit integer for a
  // count, then text, a floating-point number and a boolean below.
  EXPECT_EQ(QueryValue(c, "SELECT COUNT(*) FROM [Goods]"), applib::TVariant(std::int64_t{4}));
  EXPECT_EQ(QueryValue(c, "SELECT [Name] FROM [Goods] WHERE [Id] = 1"), applib::TVariant("Москва"_w));
  EXPECT_EQ(QueryValue(c, "SELECT [Price] FROM [Goods] WHERE [Id] = 1"), applib::TVariant(12.5));
  EXPECT_EQ(QueryValue(c, "SELECT [Qty] > 5 FROM [Goods] WHERE [Id] = 3"), applib::TVariant(true));
  EXPECT_TRUE(QueryValue(c, "SELECT [Price] FROM [Goods] WHERE [Id] = 4").IsNull());
  // No row with Id 9 exists, and the answer is null just as for the NULL price of row 4. A caller
  // that has to tell the two apart needs another query.
  EXPECT_TRUE(QueryValue(c, "SELECT [Price] FROM [Goods] WHERE [Id] = 9").IsNull());
  // A failing probe raises to its caller.
  EXPECT_THROW(IsQueryEmpty(c, "SELECT * FROM [NoSuchTable]"), EDbError);
  c.Close();
  // On a closed connection the probes raise, so a lost connection cannot be mistaken for a missing
  // table.
  EXPECT_THROW(TableExistsOfKind(c, dbPgSql, "Goods"), EDbError);
  EXPECT_THROW(IndexExists(c, dbPgSql, "Goods", "IX_Goods_Code"), EDbError);
}

TEST(SqlProbes, FindTablesAndIndexesOnSqlite) {
  TempDir dir;
  auto lite = OpenSqliteDialectFixture(dir.File("probes.db"), THook::Dialect);
  TDbConnection& c = *lite;
  EXPECT_TRUE(TableExistsOfKind(c, dbSqlite, "Goods"));
  EXPECT_TRUE(TableExists(c, "GOODS"));
  EXPECT_FALSE(TableExistsOfKind(c, dbSqlite, "Missing"));
  c.Execute("CREATE TEMP TABLE Probe (a)");
  // The "temp." prefix picks the schema that is searched, and there is no falling back: Probe is
  // not found without the prefix, and the main table Goods is not found with it.
  EXPECT_TRUE(TableExistsOfKind(c, dbSqlite, "temp.Probe"));
  EXPECT_TRUE(TableExistsOfKind(c, dbSqlite, "TEMP.PROBE"));
  EXPECT_FALSE(TableExistsOfKind(c, dbSqlite, "Probe"));
  EXPECT_FALSE(TableExistsOfKind(c, dbSqlite, "temp.Goods"));
  EXPECT_TRUE(IndexExists(c, dbSqlite, "goods", "ix_goods_code"));
  EXPECT_TRUE(IndexExists(c, dbSqlite, "GOODS", "IX_GOODS_CODE"));
  EXPECT_FALSE(IndexExists(c, dbSqlite, "goods", "ix_none"));
  const TDbRecordSet rows = c.Query("SELECT [Id], [Name] AS Nm FROM [Goods]");
  EXPECT_TRUE(RecordsetHasField(rows, "id"));
  EXPECT_TRUE(RecordsetHasField(rows, "NM"));
  // The field is known by its alias Nm; the name of the column behind it no longer counts.
  EXPECT_FALSE(RecordsetHasField(rows, "Name"));
  EXPECT_EQ(QueryValue(c, "SELECT COUNT(*) FROM [Goods]"), applib::TVariant(std::int64_t{4}));
  EXPECT_TRUE(IsQueryEmpty(c, "SELECT 1 FROM [Goods] WHERE 0"));
  EXPECT_THROW(IsQueryEmpty(c, "SELECT TOP 1 * FROM [Goods]"), EDbError);  // SQLite has no TOP
}

TEST(SqlProbes, OtherKindsAskTheDriversCatalogue) {
  // Static, so the driver folder stays until the program ends and not just until the end of this
  // test.
  static TempDir drivers;
  ferian::testing::UsePrivateOdbcDrivers(drivers.Path());
  TempDir dir;
  const std::string file = dir.File("catalogue.db");
  // Opens the fixture to fill the file and closes it at once, leaving the file to the ODBC
  // connection.
  OpenSqliteDialectFixture(file).reset();
  auto odbc = CreateDbConnection(TDbEngine::Odbc);
  TDbOpenParams p;
  p.Engine = TDbEngine::Odbc;
  p.OdbcDriver = "SQLite3 ODBC Driver";
  p.File = file;
  odbc->Open(p);
  // The kind says SQL Server although the file is SQLite: for an ordinary name of this kind the
  // probe asks the driver's catalogue, so any driver with a catalogue can stand behind it.
  EXPECT_TRUE(TableExistsOfKind(*odbc, dbMsSql, "goods"));
  EXPECT_TRUE(TableExistsOfKind(*odbc, dbMsSql, "Goods"));  // asked lower-cased
  EXPECT_FALSE(TableExistsOfKind(*odbc, dbMsSql, "missing"));
  EXPECT_TRUE(IndexExists(*odbc, dbMsSql, "goods", "IX_Goods_Code"));
  EXPECT_FALSE(IndexExists(*odbc, dbMsSql, "goods", "IX_None"));
  // A connection without a catalogue says so.
  TempDir other;
  auto lite = OpenSqliteDialectFixture(other.File("x.db"));
  EXPECT_THROW(TableExistsOfKind(*lite, dbAccess, "goods"), EDbError);
}

// A connection that answers one row and remembers what it was asked.
class TRecordingConnection : public TDbConnection {
 public:
  void Open(const TDbOpenParams&) override {}
  void Close() override {}
  bool IsOpen() const override { return true; }
  void BeginTrans(TIsolationLevel) override {}
  void CommitTrans() override {}
  void RollbackTrans() override {}
  std::string Sql;
  TDbParams Params;
  // The object id to answer with: "0" stands for no such object, and another number such as 1234
  // for one that exists.
  std::string Answer = "0";

 protected:
  int DoExecute(const std::string& sql, const TDbParams& params, const TDbParamTypes&) override {
    Sql = sql;
    Params = params;
    return 0;
  }
  TDbRecordSet DoQuery(const std::string& sql, const TDbParams& params, const TDbParamTypes&) override {
    Sql = sql;
    Params = params;
    TDbRecordSet rows;
    rows.AddField("ID", adInteger);
    rows.AddRow({Answer});
    return rows;
  }
};

TEST(SqlProbes, SqlServerTemporaryNamesGoQuotedAsAValue) {
  TRecordingConnection c;
  EXPECT_FALSE(TableExistsOfKind(c, dbMsSql, "#a]b"));
  EXPECT_EQ(c.Sql, "SELECT ISNULL(OBJECT_ID(?), 0) AS [ID]");
  // The closing bracket inside the name is doubled, so "#a]b" becomes [#a]]b]. The name travels as
  // a parameter and does not appear in the SQL text.
  EXPECT_EQ(c.Params, (TDbParams{"[tempdb]..[#a]]b]"}));
  c.Answer = "1234";
  EXPECT_TRUE(TableExistsOfKind(c, dbMsSql, "#Work"));
}

}  // namespace
}  // namespace ferian::db
