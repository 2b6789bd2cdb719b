// The SQL dialect layer: the PostgreSQL rewriter over every rule, compared
// as text and run on the test cluster (and, where SQLite accepts the
// original text, run unchanged on SQLite); the builders of every kind, run on
// SQLite with the system's extensions and on PostgreSQL; the hook that
// Connect installs.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/startup/runtime.h"
#include "core/text/datetime.h"
#include "core/text/w1251.h"
#include "db/connect/connectinfo.h"
#include "db/connect/dbvalues.h"
#include "db/connect/sqldialect.h"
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

// Every row as "v|v|...", NULL as "<null>".
TRows Rows(TDbConnection& c, const std::string& sql) {
  // The text goes through c.Query, so a connection that carries the dialect hook rewrites it
  // first; callers pass SQL Server wording and compare what the server returned. The order of rows
  // is kept as it comes, which is why statements expected to give several rows need an ORDER BY.
  TDbRecordSet rows = c.Query(sql);
  TRows out;
  for (rows.First(); !rows.Eof(); rows.Next()) {
    std::string line;
    for (int i = 0; i < rows.FieldCount(); ++i) {
      if (i) line += '|';
      // The NULL test comes before the text is read, so a NULL field shows as "<null>" and cannot
      // be mistaken for an empty string in the expected rows.
      line += rows.IsNull(i) ? "<null>" : rows.AsText(i);
    }
    out.push_back(line);
  }
  return out;
}

// Turns a refusal into a text that EXPECT_EQ can compare. A call that returns normally gives "(no
// error)", so a missing exception shows up as a readable mismatch. Only exceptions derived from
// std::exception are caught; another kind would pass through to the test.
std::string ErrorOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "(no error)";
}

// ---- the rewriter --------------------------------------------------------------------

struct TRewriteCase {
  // Printed with each failed comparison, since many cases share one loop and one source line.
  const char* Name;
  std::string Input;
  std::string Expected;                 // for PostgreSQL
  // The rows come from running Input, not Expected, on a connection whose hook does the rewriting.
  // With nullopt the case is compared as text only, as for statements that name no real table or
  // that no server would accept.
  std::optional<TRows> PgRows;          // rows of the rewritten text on the cluster
  // Set only where SQLite takes the SQL Server wording as it stands: bracketed names and
  // hexadecimal numbers work there, while TOP or the dbo schema do not, so those cases hold
  // nullopt.
  std::optional<TRows> SqliteRows;      // rows of the unchanged text on SQLite
};

// One table serves three tests: the comparison of texts, the run on the cluster and the run on
// SQLite. A new rule needs one entry here, and the two row fields decide where it is also
// executed.
const std::vector<TRewriteCase>& RewriteCases() {
  // Built at the first call. Some traces: 0x1F becomes 31, 0xff 255 and 0x10 16. For Id 2 the Qty
  // is NULL and the name "МОСКВА-2" has 8 characters, hence "-1|8". DATEADD moves 15.01.2024 by
  // one day to 16.01.2024 and by minus one year to 15.01.2023. The "<null>" for HOST_NAME() relies
  // on a local socket, for which inet_client_addr() returns NULL. "ISNULL (c)" stays because a
  // blank parts the name from its parenthesis.
  static const std::vector<TRewriteCase> cases = {
      {"TOP, bracketed names, the dbo schema and LIKE",
       "SELECT TOP 5 [Name] FROM dbo.[Goods] WHERE [Name] LIKE 'моск%' ORDER BY [Id]"_w,
       "SELECT \"name\" FROM public.\"goods\" WHERE \"name\" COLLATE \"default\" ILIKE 'моск%' ORDER BY \"id\" LIMIT 5"_w,
       TRows{"Москва"_w, "МОСКВА-2"_w}, std::nullopt},
      {"TOP with a parenthesised count and blanks",
       "SELECT TOP ( 1 ) [Id] FROM [Goods] ORDER BY [Id] DESC",
       "SELECT \"id\" FROM \"goods\" ORDER BY \"id\" DESC LIMIT 1", TRows{"4"}, std::nullopt},
      {"TOP with the count glued in parentheses",
       "SELECT TOP(2) [Id] FROM [Goods] ORDER BY [Id]",
       "SELECT \"id\" FROM \"goods\" ORDER BY \"id\" LIMIT 2", TRows{"1", "2"}, std::nullopt},
      {"TOP without a count stays", "SELECT TOP x FROM t", "SELECT TOP x FROM t", std::nullopt, std::nullopt},
      {"TOP that is not the second token stays", "SELECT DISTINCT TOP 1 a FROM t",
       "SELECT DISTINCT TOP 1 a FROM t", std::nullopt, std::nullopt},
      {"ISNULL and LEN",
       "SELECT ISNULL([Qty], -1), LEN([Name]) FROM [Goods] WHERE [Id]=2",
       "SELECT COALESCE(\"qty\", -1), length(\"name\") FROM \"goods\" WHERE \"id\"=2", TRows{"-1|8"},
       std::nullopt},
      {"GETDATE() glued to a comparison",
       "SELECT COUNT(*) FROM [Goods] WHERE moment<=GETDATE()",
       "SELECT COUNT(*) FROM \"goods\" WHERE moment<=LOCALTIMESTAMP(3)", TRows{"3"}, std::nullopt},
      {"DATEADD and DATEDIFF quote their part name unless quoted",
       "SELECT DATEADD(day, 1, [Day]), DATEDIFF(month, [Day], [Moment]), DATEADD('year', -1, [Day]) FROM [Goods] "
       "WHERE [Id]=1",
       "SELECT DATEADD('day', 1, \"day\"), DATEDIFF('month', \"day\", \"moment\"), DATEADD('year', -1, \"day\") "
       "FROM \"goods\" WHERE \"id\"=1",
       TRows{"16.01.2024|0|15.01.2023"}, std::nullopt},
      {"hexadecimal numbers alone, glued to '=' and before ')'",
       "SELECT [Id] FROM [Goods] WHERE [Flags] = 0x1F OR flags=0xff OR [Flags] IN (0x10) ORDER BY [Id]",
       "SELECT \"id\" FROM \"goods\" WHERE \"flags\" = 31 OR flags=255 OR \"flags\" IN (16) ORDER BY \"id\"",
       TRows{"1", "2", "4"}, TRows{"1", "2", "4"}},
      {"a hexadecimal number that does not read stays", "SELECT 0xZZ, a=0x", "SELECT 0xZZ, a=0x", std::nullopt,
       std::nullopt},
      {"NOT LIKE on a case-insensitive column",
       "SELECT [Id] FROM [Goods] WHERE [Name] NOT LIKE 'м%' ORDER BY [Id]"_w,
       "SELECT \"id\" FROM \"goods\" WHERE \"name\" COLLATE \"default\" NOT ILIKE 'м%' ORDER BY \"id\""_w,
       TRows{"3", "4"}, TRows{"3", "4"}},
      {"LIKE without regard to case (Latin)",
       "SELECT [Id] FROM [Goods] WHERE [Code] like 'B-%'",
       "SELECT \"id\" FROM \"goods\" WHERE \"code\" COLLATE \"default\" ILIKE 'B-%'", TRows{"2"}, TRows{"2"}},
      {"the function families",
       "SELECT NEWID() IS NOT NULL, SUSER_SNAME(), HOST_NAME()",
       "SELECT uuid_generate_v4() IS NOT NULL, session_user, inet_client_addr()",
       TRows{"True|ferian_trust|<null>"}, std::nullopt},
      {"comments and quoted texts are left alone",
       "SELECT [Id] /* [X] LIKE */ FROM [Goods] WHERE [Name] = 'it''s 50% [off] -- sale'",
       "SELECT \"id\" /* [X] LIKE */ FROM \"goods\" WHERE \"name\" = 'it''s 50% [off] -- sale'", TRows{"3"},
       TRows{"3"}},
      {"names after an alias and a point",
       "SELECT g.[Code], g.Qty FROM [Goods] g WHERE g.[Id] = 1",
       "SELECT g.\"code\", g.Qty FROM \"goods\" g WHERE g.\"id\" = 1", TRows{"A-100|3"}, TRows{"A-100|3"}},
      {"IS NULL and IS NOT NULL",
       "SELECT [Id] FROM [Goods] WHERE [Price] IS NULL AND [Note] IS NOT NULL",
       "SELECT \"id\" FROM \"goods\" WHERE \"price\" IS NULL AND \"note\" IS NOT NULL", TRows{"4"}, TRows{"4"}},
      {"the bracketed dbo schema", "SELECT COUNT(*) FROM [dbo].[Goods]", "SELECT COUNT(*) FROM public.\"goods\"",
       TRows{"4"}, std::nullopt},
      {"a function being declared keeps its name", "CREATE FUNCTION ISNULL(a int)", "CREATE FUNCTION ISNULL(a int)",
       std::nullopt, std::nullopt},
      {"a function name needs '(' and an operator before it",
       "SELECT DATALEN(x), a+LEN(b), ISNULL (c)",
       "SELECT DATALEN(x), a+length(b), ISNULL (c)", std::nullopt, std::nullopt},
      {"INSERT INTO stays", "INSERT INTO [T] VALUES (1)", "INSERT INTO \"t\" VALUES (1)", std::nullopt,
       std::nullopt},
      {"short brackets stay, Cyrillic names are lower-cased", "SELECT [], [Имя] FROM [Товары]"_w,
       "SELECT [], \"имя\" FROM \"товары\""_w, std::nullopt, std::nullopt},
      {"a temporary name with closing characters", "SELECT * FROM #Tmp);", "SELECT * FROM \"#tmp\");",
       std::nullopt, std::nullopt},
  };
  return cases;
}

TEST(SqlCorrectSyntax, RewritesForPostgreSqlAndLeavesOtherKindsAlone) {
  for (const TRewriteCase& c : RewriteCases()) {
    EXPECT_EQ(sqlCorrectSyntax(dbPgSql, c.Input), c.Expected) << c.Name;
    // Only dbPgSql triggers the rewriter; for the other kinds, dbNone included, the text must come
    // back byte for byte.
    for (std::uint8_t kind : {dbNone, dbMsSql, dbAccess, dbCompact, dbSqlite})
      EXPECT_EQ(sqlCorrectSyntax(kind, c.Input), c.Input) << c.Name << " kind " << int(kind);
    // Rewriting a rewritten text changes nothing (statements built by
    // TSqlStatement pass through it twice).
    EXPECT_EQ(sqlCorrectSyntax(dbPgSql, c.Expected), c.Expected) << c.Name;
  }
}

TEST(SqlCorrectSyntax, RefusesTopWithSetOperationsAndOverlappingReplacements) {
  // The start of the refusal message; the whole original statement follows it, so the expected
  // error is this text plus the input.
  const std::string top = "Необходимо универсализировать синтаксис SQL-запроса, содержащего TOP-выражение:\r\n"_w;
  // TOP becomes a LIMIT at the end of the statement. After a UNION, EXCEPT or INTERSECT that LIMIT
  // would bound the combined result instead of the first SELECT, and a plain LIMIT expresses
  // neither PERCENT nor WITH TIES, so these are refused rather than changed in meaning. The
  // lower-case "except" checks that the words are found in either case.
  for (const std::string sql : {"SELECT TOP 5 a FROM t UNION SELECT b FROM u", "SELECT TOP 5 PERCENT a FROM t",
                                "SELECT TOP 5 WITH TIES a FROM t ORDER BY a", "SELECT TOP 1 a FROM t except SELECT 1",
                                "SELECT TOP 1 a FROM t INTERSECT SELECT 1"})
    EXPECT_EQ(ErrorOf([&] { sqlCorrectSyntax(dbPgSql, sql); }), top + sql);
  // The same texts pass for the other kinds.
  EXPECT_EQ(sqlCorrectSyntax(dbMsSql, "SELECT TOP 5 PERCENT a FROM t"), "SELECT TOP 5 PERCENT a FROM t");
  // The quoted word "NOT" would be replaced a second time by NOT LIKE.
  const std::string overlap = "SELECT DATEADD(NOT LIKE x)";
  // Two rules claim the same characters here: DATEADD wants to quote its first argument, and NOT
  // LIKE wants to become NOT ILIKE. The rewriter raises an error that quotes the statement instead
  // of applying both and sending a garbled text.
  EXPECT_EQ(ErrorOf([&] { sqlCorrectSyntax(dbPgSql, overlap); }), "Ошибка sqlCorrectSyntax для:\r\n"_w + overlap);
}

TEST(SqlCorrectSyntax, RewrittenTextsRunOnTheCluster) {
  std::string skip;
  // Gives a null pointer when no test cluster can be used and puts the reason into skip, so the
  // test is reported as skipped and not as failed.
  auto pg = OpenPgDialectFixture(skip, THook::Dialect);
  if (!pg) GTEST_SKIP() << skip;
  for (const TRewriteCase& c : RewriteCases())
    if (c.PgRows) {
      // Sends the SQL Server text itself. The hook rewrites it on the way, so this proves both
      // that the hook runs and that PostgreSQL accepts the result and finds the right rows.
      EXPECT_EQ(Rows(*pg, c.Input), *c.PgRows) << c.Name;
    }
}

TEST(SqlCorrectSyntax, TheOriginalTextsRunOnSqlite) {
  // Declared before the connection so that it is destroyed after it: the database file is closed
  // before its directory goes away. The other tests that open a SQLite file keep the same order.
  TempDir dir;
  auto lite = OpenSqliteDialectFixture(dir.File("dialect.db"), THook::Dialect);
  for (const TRewriteCase& c : RewriteCases())
    if (c.SqliteRows) {
      // The hook is installed here too but leaves SQLite texts unchanged. SQLite's own LIKE folds
      // only ASCII letters, so the case with NOT LIKE 'м%' finds Ids 3 and 4 only because the
      // fixture's connection folds Cyrillic letters as well.
      EXPECT_EQ(Rows(*lite, c.Input), *c.SqliteRows) << c.Name;
    }
}

TEST(SqlCorrectSyntax, TemporaryTablesAreCreatedFilledAndReadOnTheCluster) {
  std::string skip;
  auto pg = OpenPgDialectFixture(skip, THook::Dialect);
  if (!pg) GTEST_SKIP() << skip;
  // Pairs the text that is executed with the text the rewriter must make of it, so a failure tells
  // a wrong rewriting from a statement the server refused.
  struct TStep {
    const char* Sql;
    const char* Rewritten;
  };
  // The order matters: later steps fill and read tables made by earlier ones, and temporary tables
  // live only in the session that created them, so one connection runs them all. A name starting
  // with "#" or "temp_" turns CREATE TABLE into CREATE TEMP TABLE. PostgreSQL does not accept "#"
  // in a bare name, hence the quotes, and it requires the INTO that SQL Server lets one omit.
  const TStep steps[] = {
      {"CREATE TABLE #Tmp ([Id] integer, [Name] varchar(20))",
       "CREATE TEMP TABLE \"#tmp\" (\"id\" integer, \"name\" varchar(20))"},
      {"INSERT #Tmp ([Id], [Name]) VALUES (1, 'x')", "INSERT INTO \"#tmp\" (\"id\", \"name\") VALUES (1, 'x')"},
      {"CREATE TABLE temp_Dial ([Id] integer)", "CREATE TEMP TABLE temp_Dial (\"id\" integer)"},
      {"CREATE TABLE [#T2] (a int)", "CREATE TEMP TABLE \"#t2\" (a int)"},
      {"INSERT temp_Dial SELECT [Id] FROM #Tmp", "INSERT INTO temp_Dial SELECT \"id\" FROM \"#tmp\""},
      {"INSERT INTO [#T2] VALUES (2)", "INSERT INTO \"#t2\" VALUES (2)"},
  };
  for (const TStep& s : steps) {
    EXPECT_EQ(sqlCorrectSyntax(dbPgSql, s.Sql), s.Rewritten);
    pg->Execute(s.Sql);
  }
  // #Tmp holds (1, 'x'), temp_Dial received the Id 1 copied from it, and #T2 holds the single
  // value 2. The join gives one row and the cross product with #T2 keeps it one: "x|2".
  EXPECT_EQ(Rows(*pg, "SELECT t.[Name], x.a FROM #Tmp t JOIN temp_Dial d ON d.[Id] = t.[Id], [#T2] x"),
            TRows{"x|2"});
}

TEST(DialectHook, ConnectInstallsItAndKeepsTheKind) {
  std::string skip;
  const std::string cluster = ferian::testing::PgClusterInfo(skip);
  // An empty cluster description means there is nothing to connect to, and skip then says why.
  if (cluster.empty()) GTEST_SKIP() << skip;
  TempDir dir;
  TRuntime rt;
  // Both directories point into the temporary one, so whatever the connection code writes there
  // disappears with the test.
  rt.UserDir = dir.Path();
  rt.WorkDir = dir.Path();
  rt.ProgramVersion = "1.1.5.10";
  TConnectInfo info(rt, CreateDbConnection(TDbEngine::PostgreSQL));
  info.DBType = dbPgSql;
  // Server and port are joined by a comma, as SQL Server names them: a host "h" with port 5433
  // becomes "h,5433".
  info.ServerName = ferian::testing::PgInfoValue(cluster, "host") + "," + ferian::testing::PgInfoValue(cluster, "port");
  info.DBName = ferian::testing::PgInfoValue(cluster, "dbname");
  info.UserName = "ferian_trust";
  std::string text;
  info.Connect(*info.Connection, 1, text, 0);
  EXPECT_EQ(KindOfDataSet(info.Connection), dbPgSql);
  // PostgreSQL would reject TOP and the brackets, so getting a row at all proves that Connect
  // installed the hook. The name of the first row is "Москва", which matches 'МОСК%' only without
  // regard to case.
  EXPECT_EQ(Rows(*info.Connection, "SELECT TOP 1 [Code] FROM dbo.[Goods] WHERE [Name] LIKE 'МОСК%' ORDER BY [Id]"_w),
            TRows{"A-100"});
  // A connection that has a hook keeps it.
  auto other = CreateDbConnection(TDbEngine::PostgreSQL);
  int seen = 0;
  // Set before Connect, which must see it and not put the dialect hook in its place. The hook
  // takes the statement by reference, which is how the dialect hook replaces the text; this one
  // only counts.
  other->WillExecute = [&seen](std::string&) { ++seen; };
  info.Connect(*other, 1, text, 0);
  other->Query("SELECT 1");
  // Exactly one call: the Query above went through the counting hook, and Connect itself sent
  // nothing through it.
  EXPECT_EQ(seen, 1);
}

TEST(DialectHook, TheKindComesFromTheConnectionText) {
  TempDir dir;
  auto lite = OpenSqliteDialectFixture(dir.File("hook.db"), THook::Dialect);
  EXPECT_EQ(KindOfDataSet(lite.get()), dbSqlite);
  std::string sql = "SELECT TOP 1 [Id] FROM [Goods]";
  // Called directly, so only the text is changed and nothing is executed. For a SQLite connection
  // the text stays as it was, which lets the same variable serve the next check.
  DialectWillExecute(*lite, sql);
  EXPECT_EQ(sql, "SELECT TOP 1 [Id] FROM [Goods]");
  // Only the connection text is exchanged; the open database behind it is still SQLite. The kind
  // is worked out from this text at each call, so the next call must already rewrite for
  // PostgreSQL.
  lite->ConnectionString = "Provider=MSDASQL.1;Extended Properties=\"DRIVER={PostgreSQL Unicode};\"";
  DialectWillExecute(*lite, sql);
  EXPECT_EQ(sql, "SELECT \"id\" FROM \"goods\" LIMIT 1");
  lite->ConnectionString.clear();
  // Without a connection text, or without a connection at all, the kind is dbNone, for which the
  // rewriter changes nothing.
  EXPECT_EQ(KindOfDataSet(lite.get()), dbNone);
  EXPECT_EQ(KindOfDataSet(nullptr), dbNone);
}

// ---- builders --------------------------------------------------------------------------

// Functions, not constants: the date arithmetic of the core is ready only
// once its own statics are.
TDateTime Date15Jan() { return EncodeDate(2024, 1, 15); }
// A moment is the sum of a date in whole days and a time as a fraction of a day: 10:20:30 is 37230
// of 86400 seconds, about 0.4309.
TDateTime Moment15Jan() { return EncodeDate(2024, 1, 15) + EncodeTime(10, 20, 30, 0); }
// Chosen for its edges: a leap day, and a quarter of a second past the last full second. A literal
// that rounded instead of cutting off or keeping the milliseconds could slip into the first of
// March.
TDateTime Moment29FebMs() { return EncodeDate(2024, 2, 29) + EncodeTime(23, 59, 59, 250); }
// A time alone lies on day zero, which is why the PostgreSQL literal made by VariantToSqlLiteral
// shows the date 1899-12-30.
TDateTime Time1020() { return EncodeTime(10, 20, 30, 0); }

// Expected is matched to kinds by position: SQL Server, Access, SQLite, PostgreSQL. The kinds
// array in GiveTheTextOfEveryKind must keep the same order, or every text would be compared with
// that of another kind.
struct TBuilderCase {
  const char* Name;
  std::function<std::string(std::uint8_t)> Build;
  // Kinds 1, 2, 4, 5; nullptr: the kind is refused with "Wrong DBType".
  std::array<const char*, 4> Expected;
};

const std::vector<TBuilderCase>& BuilderCases() {
  // Points to keep: Access gets the same literal with and without milliseconds, while SQLite
  // always has three digits, ".000" or ".250". A name such as g.Qty is bracketed part by part.
  // ReplaceExpr on PostgreSQL puts '***=' before the pattern so that it is taken literally,
  // doubles the backslashes of the replacement, which regexp_replace would otherwise treat as
  // escapes, and uses 'gi' to replace all matches without regard to case.
  static const std::vector<TBuilderCase> cases = {
      {"DateLiteral", [](std::uint8_t k) { return DateLiteral(k, Date15Jan()); },
       {"'20240115'", "#01/15/2024#", "'2024-01-15 00:00:00.000'", "'2024-01-15'"}},
      {"TimeLiteral", [](std::uint8_t k) { return TimeLiteral(k, Time1020()); },
       {"'10:20:30'", "#10:20:30#", "'10:20:30'", "'10:20:30'"}},
      {"DateTimeLiteral without milliseconds",
       [](std::uint8_t k) { return DateTimeLiteral(k, TWithMilliseconds::No, Moment29FebMs()); },
       {"'20240229 23:59:59'", "#02/29/2024 23:59:59#", "'2024-02-29 23:59:59.000'", "'2024-02-29 23:59:59'"}},
      {"DateTimeLiteral with milliseconds",
       [](std::uint8_t k) { return DateTimeLiteral(k, TWithMilliseconds::Yes, Moment29FebMs()); },
       {"'20240229 23:59:59.250'", "#02/29/2024 23:59:59#", "'2024-02-29 23:59:59.250'",
        "'2024-02-29 23:59:59.250'"}},
      {"BoolLiteral", [](std::uint8_t k) { return BoolLiteral(k, true) + "/" + BoolLiteral(k, false); },
       {"1/0", "True/False", "1/0", "True/False"}},
      {"IsNullExpr", [](std::uint8_t k) { return IsNullExpr(k, "g.Qty", "0"); },
       {"ISNULL([g].[Qty],0)", "IIf(IsNull([g].[Qty]),0,[g].[Qty])", "IFNULL([g].[Qty],0)", "COALESCE([g].[Qty],0)"}},
      {"IsNull2Expr", [](std::uint8_t k) { return IsNull2Expr(k, "Qty", "[Flags]", "-1"); },
       {"ISNULL(ISNULL([Qty],[Flags]),-1)", "SWITCH(not IsNull([Qty]), [Qty],not IsNull([Flags]), [Flags],true, -1)",
        "IFNULL(IFNULL([Qty],[Flags]),-1)", "COALESCE([Qty], [Flags], -1)"}},
      {"IsNullCompare", [](std::uint8_t k) { return IsNullCompare(k, "Qty", "=", "0"); },
       {"ISNULL([Qty],0)=0", "IIf(IsNull([Qty]),0,[Qty])=0", "IFNULL([Qty],0)=0", "COALESCE([Qty],0)=0"}},
      {"InStrExpr", [](std::uint8_t k) { return InStrExpr(k, "'lk'", "[Note]"); },
       {"CHARINDEX('lk', [Note])", "InStr(1, [Note], 'lk', 1)", "InStr([Note], 'lk')",
        "strpos(lower([Note]) COLLATE \"default\", lower('lk'))"}},
      {"CastToVarchar", [](std::uint8_t k) { return CastToVarchar(k, "[Qty]"); },
       {"convert(varchar(8000), [Qty])", "cvar([Qty])", "cast([Qty] as varchar)", "CAST([Qty] AS varchar(8000))"}},
      {"ReplaceExpr", [](std::uint8_t k) { return ReplaceExpr(k, "[Name]", "'a'", "'b\\'"); },
       {"REPLACE([Name], 'a', 'b\\')", nullptr, nullptr,
        "regexp_replace([Name] COLLATE \"default\", '***=' || 'a', replace('b\\' COLLATE \"default\", '\\', "
        "'\\\\'), 'gi')"}},
      {"CollateClause", [](std::uint8_t k) { return CollateClause(k); },
       {" COLLATE database_default ", "", " COLLATE Cyrillic_General_CI_AS ", " COLLATE Cyrillic_General_CI_AS "}},
  };
  return cases;
}

TEST(SqlBuilders, GiveTheTextOfEveryKind) {
  const std::uint8_t kinds[] = {dbMsSql, dbAccess, dbSqlite, dbPgSql};
  for (const TBuilderCase& c : BuilderCases()) {
    for (std::size_t i = 0; i < 4; ++i) {
      // A null pointer marks a refusal, and the message must then name the kind. CollateClause for
      // Access expects an empty text, which is not the same: the builder succeeds and adds
      // nothing.
      if (c.Expected[i])
        EXPECT_EQ(c.Build(kinds[i]), c.Expected[i]) << c.Name << " kind " << int(kinds[i]);
      else
        EXPECT_EQ(ErrorOf([&] { c.Build(kinds[i]); }), "Wrong DBType=\"" + KindName(kinds[i]) + "\"") << c.Name;
    }
    // SQL Server Compact and kind 0 are served by none of them (CollateClause gives nothing).
    if (std::string(c.Name) == "CollateClause") {
      EXPECT_EQ(c.Build(dbCompact), "");
      EXPECT_EQ(c.Build(dbNone), "");
    } else {
      EXPECT_EQ(ErrorOf([&] { c.Build(dbCompact); }), "Wrong DBType=\"compact\"") << c.Name;
      EXPECT_EQ(ErrorOf([&] { c.Build(dbNone); }), "Wrong DBType=\"\"") << c.Name;
    }
  }
}

// TOP where the kind knows it, LIMIT where it knows that, nothing elsewhere.
TEST(SqlBuilders, FirstRowOnlyByKind) {
  struct Case {
    std::uint8_t kind;
    const char* top;
    const char* limit;
  };
  // Limit carries its own leading blank and can be appended straight to a statement; Top has none,
  // so the caller supplies the blanks around it. At most one of the two is filled for a kind.
  const Case cases[] = {{dbMsSql, "TOP 1", ""}, {dbAccess, "TOP 1", ""}, {dbSqlite, "", " LIMIT 1"},
                        {dbPgSql, "", " LIMIT 1"}, {dbCompact, "", ""}, {dbNone, "", ""}};
  for (const Case& c : cases) {
    EXPECT_EQ(FirstRowOnly(c.kind).Top, c.top) << int(c.kind);
    EXPECT_EQ(FirstRowOnly(c.kind).Limit, c.limit) << int(c.kind);
  }
}

TEST(SqlBuilders, NamesNumbersAndTemporaryNames) {
  EXPECT_EQ(BracketName("Name"), "[Name]");
  // The name is split at its points and each part is bracketed.
  EXPECT_EQ(BracketName("dbo.Goods.Code"), "[dbo].[Goods].[Code]");
  // A name that already begins with a bracket is returned whole, so the unbracketed "Code" after
  // the point stays as it is.
  EXPECT_EQ(BracketName("[g].Code"), "[g].Code");
  EXPECT_EQ(FloatLiteral(0.1), "0.1");
  // In binary the sum is 0.30000000000000004; the literal is rounded to fewer than 17 digits, so
  // this noise does not reach the SQL text.
  EXPECT_EQ(FloatLiteral(0.1 + 0.2), "0.3");
  EXPECT_EQ(FloatLiteral(-2.5), "-2.5");
  EXPECT_EQ(FloatLiteral(1.5e20), "1.5E20");
  EXPECT_EQ(FloatLiteral(0), "0");
  EXPECT_EQ(QuotedSqlText("O'Brien"), "'O''Brien'");
  // The marks are a leading "#", "temp." or "temp_", in either case. The point or underscore is
  // part of the mark, so "tempx" is an ordinary name, and a "#" elsewhere than at the start does
  // not count.
  for (const char* name : {"#a", "TEMP.x", "Temp_y", "#"}) EXPECT_TRUE(IsTempTableName(name)) << name;
  for (const char* name : {"", "tempx", "x#", "tmp_a"}) EXPECT_FALSE(IsTempTableName(name)) << name;
}

TEST(SqlBuilders, TranslateFunctionByFamilies) {
  using F = TSqlFunctionFamily;
  struct TCase {
    std::uint8_t Kind;
    std::string Text;
    // TCase has to stay an aggregate: the lists in the table live as long as the table only
    // because they are initialised in place. With a constructor they would refer to arrays already
    // gone.
    std::initializer_list<F> Families;
    bool Replaced;
    std::string Result;
  };
  // The call may be spelled in the manner of another engine and in any case: "Now$()" on SQLite
  // and "LOCALTIMESTAMP(3)" on Access are both recognised as the current time. HOST_NAME() is
  // found through the second family of its list. A text outside the families asked for, or without
  // an entry for the kind, is left untouched and reported as false.
  const TCase cases[] = {
      {dbPgSql, "getdate()", {F::CurrentTime}, true, "LOCALTIMESTAMP(3)"},
      {dbSqlite, "Now$()", {F::CurrentTime}, true, "strftime('%Y-%m-%d %H:%M:%f','now','localtime')"},
      {dbMsSql, "now()", {F::CurrentTime}, true, "GETDATE()"},
      {dbAccess, "LOCALTIMESTAMP(3)", {F::CurrentTime}, true, "Now()"},
      {dbPgSql, "gen_random_uuid()", {F::CurrentTime, F::NewGuid}, true, "uuid_generate_v4()"},
      {dbMsSql, "GenGUID()", {F::NewGuid}, true, "NEWID()"},
      {dbSqlite, "NEWID()", {F::NewGuid}, false, "NEWID()"},            // SQLite has no entry
      {dbPgSql, "NEWID()", {F::CurrentTime}, false, "NEWID()"},         // not in the family asked
      {dbPgSql, "suser_sname()", {F::CurrentUser}, true, "session_user"},
      {dbPgSql, "HOST_NAME()", {F::CurrentUser, F::ClientHost}, true, "inet_client_addr()"},
      {dbAccess, "SUSER_SNAME()", {F::CurrentUser}, false, "SUSER_SNAME()"},
      {dbPgSql, "", {F::CurrentTime}, false, ""},
      {dbNone, "GETDATE()", {F::CurrentTime}, false, "GETDATE()"},
  };
  for (const TCase& c : cases) {
    // A copy, because TranslateFunction replaces the text in place and the table is const. The
    // result says whether it did so, and both are checked.
    std::string text = c.Text;
    EXPECT_EQ(TranslateFunction(c.Kind, text, c.Families), c.Replaced) << c.Text << " kind " << int(c.Kind);
    EXPECT_EQ(text, c.Result) << c.Text << " kind " << int(c.Kind);
  }
}

TEST(SqlBuilders, VariantToSqlLiteralByType) {
  struct TCase {
    std::uint8_t Kind;
    TSqlValue Value;
    std::string Expected;
  };
  // A decimal is a whole number with a scale: {-5, 4} is -5 / 10000 = -0.0005, {1250, 2} is 12.50
  // with the trailing zero dropped, and a negative scale multiplies, so {3, -2} is 300. Booleans
  // follow the kind: 1 for SQL Server, False for PostgreSQL.
  const TCase cases[] = {
      {dbPgSql, TSqlValue::Null(), "NULL"},
      {dbPgSql, TSqlValue::OfText("O'Brien"), "'O''Brien'"},
      {dbMsSql, TSqlValue::OfInteger(-12), "-12"},
      {dbMsSql, TSqlValue::OfBoolean(true), "1"},
      {dbPgSql, TSqlValue::OfBoolean(false), "False"},
      {dbSqlite, TSqlValue::OfFloat(1.5e20), "1.5E20"},
      {dbPgSql, TSqlValue::OfDecimal({-5, 4}), "-0.0005"},
      {dbPgSql, TSqlValue::OfDecimal({1250, 2}), "12.5"},
      {dbPgSql, TSqlValue::OfDecimal({3, -2}), "300"},
      {dbSqlite, TSqlValue::OfDate(Date15Jan()), "'2024-01-15 00:00:00.000'"},
      {dbPgSql, TSqlValue::OfTime(Time1020()), "'1899-12-30 10:20:30'"},
      {dbMsSql, TSqlValue::OfDateTime(Moment29FebMs(), TWithMilliseconds::Yes), "'20240229 23:59:59'"},
  };
  for (const TCase& c : cases) EXPECT_EQ(VariantToSqlLiteral(c.Kind, c.Value), c.Expected) << c.Expected;
  using V = applib::TVariant;
  // The overload for the general variant must choose the same literal from the type it holds,
  // including the doubled quote.
  EXPECT_EQ(VariantToSqlLiteral(dbPgSql, V("a'b")), "'a''b'");
  EXPECT_EQ(VariantToSqlLiteral(dbPgSql, V(std::int64_t{7})), "7");
  EXPECT_EQ(VariantToSqlLiteral(dbPgSql, V(true)), "True");
  EXPECT_EQ(VariantToSqlLiteral(dbSqlite, V(true)), "1");
  EXPECT_EQ(VariantToSqlLiteral(dbPgSql, V(0.25)), "0.25");
  // A variant holding Null is a value and becomes NULL. One that was never set has no type, and
  // the next check expects an error for it instead of a silent NULL.
  EXPECT_EQ(VariantToSqlLiteral(dbPgSql, V(V::Null{})), "NULL");
  EXPECT_EQ(ErrorOf([] { VariantToSqlLiteral(dbPgSql, V()); }),
            "Неизвестный тип данных (ftUnknown) в переменной типа Variant!"_w);
}

TEST(SqlBuilders, SortableFields) {
  // No field at all counts as not sortable, so a caller may pass on the result of a failed lookup.
  EXPECT_FALSE(IsSqlSortableField(nullptr));
  // The binary field and the calculated one are refused; long texts, narrow and wide, are
  // accepted, and so is a lookup field whose last member is true.
  const TSqlFieldInfo blob{adLongVarBinary, TFieldKind::Data, false};
  const TSqlFieldInfo memo{adLongVarChar, TFieldKind::Data, false};
  const TSqlFieldInfo wideMemo{adLongVarWChar, TFieldKind::Data, false};
  const TSqlFieldInfo calculated{adInteger, TFieldKind::Calculated, false};
  const TSqlFieldInfo lookup{adVarChar, TFieldKind::Lookup, true};
  EXPECT_FALSE(IsSqlSortableField(&blob));
  EXPECT_TRUE(IsSqlSortableField(&memo));
  EXPECT_TRUE(IsSqlSortableField(&wideMemo));
  EXPECT_FALSE(IsSqlSortableField(&calculated));
  EXPECT_TRUE(IsSqlSortableField(&lookup));
}

// The builders' texts in SQL Server statements, run on both engines.
struct TRunCase {
  const char* Name;
  // Takes the kind and gives the whole statement. The frame around the builder's text keeps the
  // bracketed names, which SQLite accepts and the hook rewrites for PostgreSQL, so the builder's
  // output has to survive the rewriter as well.
  std::function<std::string(std::uint8_t)> Sql;
  TRows Expected;
  // Defaults to false, so a case names it only when SQLite cannot run it.
  bool PgOnly = false;
};

void RunBuilderCases(TDbConnection& c, std::uint8_t kind) {
  const bool pg = kind == dbPgSql;
  // Not static, unlike the tables above: one lambda captures pg, and a static table would keep the
  // value of the first engine for the second. The expected rows follow from the fixture's Qty,
  // which is 3, NULL, 7 and 0 for Ids 1 to 4. So IsNullCompare with 0 finds Ids 2 and 4, and
  // IsNull2Expr falls back to Flags, 255, for Id 2.
  const std::vector<TRunCase> cases = {
      {"a date literal finds the stored day",
       [](std::uint8_t k) { return "SELECT [Id] FROM [Goods] WHERE [Day] = " + DateLiteral(k, Date15Jan()); }, {"1"}},
      {"a moment without milliseconds",
       [](std::uint8_t k) {
         return "SELECT [Id] FROM [Goods] WHERE [Moment] = " + DateTimeLiteral(k, TWithMilliseconds::No, Moment15Jan());
       },
       {"1"}},
      {"a moment with milliseconds",
       [](std::uint8_t k) {
         return "SELECT [Id] FROM [Goods] WHERE [Moment] = " + DateTimeLiteral(k, TWithMilliseconds::Yes, Moment29FebMs());
       },
       {"2"}},
      {"a time literal",
       [pg](std::uint8_t k) {
         // SQLite keeps the moment as text, so the time is cut out of it: in "2024-01-15 10:20:30"
         // the date and the blank take 11 characters, and the 8 from position 12 are "10:20:30".
         // PostgreSQL has a real timestamp and needs the cast.
         return std::string("SELECT [Id] FROM [Goods] WHERE ") +
                (pg ? "CAST([Moment] AS time)" : "substr([Moment], 12, 8)") + " = " + TimeLiteral(k, Time1020());
       },
       {"1"}},
      {"a boolean literal",
       [](std::uint8_t k) { return "SELECT [Id] FROM [Goods] WHERE ([Qty] > 5) = " + BoolLiteral(k, true); }, {"3"}},
      {"IsNullExpr", [](std::uint8_t k) { return "SELECT " + IsNullExpr(k, "Qty", "-1") + " FROM [Goods] ORDER BY [Id]"; },
       {"3", "-1", "7", "0"}},
      {"IsNull2Expr",
       [](std::uint8_t k) { return "SELECT " + IsNull2Expr(k, "Qty", "Flags", "-1") + " FROM [Goods] ORDER BY [Id]"; },
       {"3", "255", "7", "0"}},
      {"IsNullCompare",
       [](std::uint8_t k) { return "SELECT [Id] FROM [Goods] WHERE " + IsNullCompare(k, "Qty", "=", "0") + " ORDER BY [Id]"; },
       {"2", "4"}},
      {"InStrExpr without regard to case",
       [](std::uint8_t k) { return "SELECT " + InStrExpr(k, "'ЛК'"_w, "[Note]") + " FROM [Goods] ORDER BY [Id]"; },
       {"<null>", "2", "2", "0"}},
      {"CastToVarchar",
       [](std::uint8_t k) { return "SELECT " + CastToVarchar(k, "[Qty]") + " || 'x' FROM [Goods] WHERE [Id] = 1"; },
       {"3x"}},
      {"CollateClause compares without regard to case",
       [](std::uint8_t k) { return "SELECT [Id] FROM [Goods] WHERE [Code]" + CollateClause(k) + "= 'a-100'"; }, {"1"}},
      {"ReplaceExpr without regard to case, backslashes kept",
       [](std::uint8_t k) {
         // The lower-case pattern must match both "Москва" and "МОСКВА-2". The replacement ends in
         // one backslash, and exactly one must arrive in each result. It runs on PostgreSQL only,
         // as the builder refuses SQLite.
         return "SELECT " + ReplaceExpr(k, "[Name]", "'москва'"_w, "'Тверь\\'"_w) + " FROM [Goods] WHERE [Id] < 3 ORDER BY [Id]";
       },
       {"Тверь\\"_w, "Тверь\\-2"_w}, true},
      {"the current time",
       [](std::uint8_t k) {
         std::string now = "GETDATE()";
         // On PostgreSQL the hook would rewrite GETDATE() anyway; on SQLite it does not, so there
         // the statement depends on this translation.
         TranslateFunction(k, now, {TSqlFunctionFamily::CurrentTime});
         return "SELECT COUNT(*) FROM [Goods] WHERE [Moment] < " + now;
       },
       {"3"}},
      {"a new GUID",
       [](std::uint8_t k) {
         // A GUID as text has 32 hexadecimal digits and 4 hyphens, 36 characters. SQLite has no
         // entry in this family, so the case is for PostgreSQL only.
         std::string guid = "NEWID()";
         TranslateFunction(k, guid, {TSqlFunctionFamily::NewGuid});
         return "SELECT length(CAST(" + guid + " AS varchar(40)))";
       },
       {"36"}, true},
      {"a text value with quotes, % and brackets",
       [](std::uint8_t k) {
         // The apostrophe must be doubled, and the brackets and "--" inside the quotes must pass
         // the rewriter untouched; otherwise the text would not equal the stored name of Id 3.
         return "SELECT [Id] FROM [Goods] WHERE [Name] = " +
                VariantToSqlLiteral(k, TSqlValue::OfText("it's 50% [off] -- sale"));
       },
       {"3"}},
      {"integer, float and decimal values",
       [](std::uint8_t k) {
         // Mixes both overloads in one statement: two TSqlValue and one general variant. The
         // decimal {1250, 2} is written as 12.5 and must still equal the stored price.
         return "SELECT [Id] FROM [Goods] WHERE [Flags] = " + VariantToSqlLiteral(k, TSqlValue::OfInteger(255)) +
                " OR [Price] = " + VariantToSqlLiteral(k, TSqlValue::OfDecimal({1250, 2})) +
                " OR [Price] = " + VariantToSqlLiteral(k, applib::TVariant(100.0)) + " ORDER BY [Id]";
       },
       {"1", "2", "3"}},
      {"a boolean and a date value",
       [](std::uint8_t k) {
         // Qty > 5 is false for Ids 1 and 4 and unknown for Id 2, whose Qty is NULL; the date then
         // leaves Id 1.
         return "SELECT [Id] FROM [Goods] WHERE ([Qty] > 5) = " + VariantToSqlLiteral(k, TSqlValue::OfBoolean(false)) +
                " AND [Day] = " + VariantToSqlLiteral(k, TSqlValue::OfDate(Date15Jan()));
       },
       {"1"}},
      {"a NULL value compares to nothing",
       [](std::uint8_t k) {
         // Comparing with NULL by "=" is never true, so the count is 0 although the price of Id 4
         // is NULL.
         return "SELECT COUNT(*) FROM [Goods] WHERE [Price] = " + VariantToSqlLiteral(k, TSqlValue::Null());
       },
       {"0"}},
      {"FirstRowOnly: the first row alone",
       [](std::uint8_t k) {
         // Descending order makes Id 4 the first row. Both engines run here leave Top empty, so it
         // is Limit that cuts the four rows to one.
         const TFirstRowOnly first = FirstRowOnly(k);
         return "SELECT " + std::string(first.Top) + " [Id] FROM [Goods] ORDER BY [Id] DESC" + std::string(first.Limit);
       },
       {"4"}},
  };
  for (const TRunCase& r : cases) {
    if (r.PgOnly && !pg) continue;
    EXPECT_EQ(Rows(c, r.Sql(kind)), r.Expected) << r.Name << " kind " << int(kind);
  }
}

TEST(SqlBuilders, LikeEscapedOfEveryKind) {
  EXPECT_EQ(LikeEscaped(dbPgSql, "a%b_c\\d[e]"), "a\\%b\\_c\\\\d[e]");
  EXPECT_EQ(LikeEscaped(dbSqlite, "a%b_c\\d[e]"), "a\\%b\\_c\\\\d[e]");
  // In SQL Server and Compact patterns "[" opens a set of characters, so it is escaped there as
  // well; "]" alone has no meaning and stays. The escape character itself is doubled for all
  // kinds.
  EXPECT_EQ(LikeEscaped(dbMsSql, "a%b_c\\d[e]"), "a\\%b\\_c\\\\d\\[e]");
  EXPECT_EQ(LikeEscaped(dbCompact, "[x]"), "\\[x]");
  // Letters are not folded: ignoring case is left to the comparison.
  EXPECT_EQ(LikeEscaped(dbPgSql, "ABC"), "ABC");
}

// A value escaped for LIKE and bound matches only the rows that begin with it.
void RunLikeCases(TDbConnection& c, std::uint8_t kind) {
  struct Case {
    const char* column;
    std::string prefix;
    TRows ids;
  };
  // Most prefixes here would match too much if a wildcard kept its meaning. "it's 5_%" would find
  // Id 3, since "_" would stand for the 0 of "50%", while "c_" must still find the code that
  // really begins so.
  const Case cases[] = {
      {"Code", "A-1", {"1"}},
      {"Code", "%", {}},        // unescaped: every row
      {"Code", "_-", {}},       // unescaped: "A-100" and "b-200"
      {"Code", "c_", {"4"}},
      {"Code", "c\\", {}},      // the escape character itself
      {"Name", "it's 50% [", {"3"}},
      {"Name", "it's 5_%", {}},
  };
  for (const Case& k : cases) {
    TSqlStatement st(kind);
    // The closing "%" is added after the escaping, otherwise it would be escaped too and match
    // only a literal percent sign. kLikeEscape has to follow the value, as it belongs to the LIKE
    // expression and tells the server which character escapes.
    st << "SELECT [Id] FROM [Goods] WHERE [" << k.column << "] LIKE "
       << TSqlValue::OfText(LikeEscaped(kind, k.prefix) + "%") << kLikeEscape << " ORDER BY [Id]";
    TDbRecordSet rows = st.Query(c);
    TRows ids;
    for (rows.First(); !rows.Eof(); rows.Next()) ids.push_back(rows.AsText(0));
    EXPECT_EQ(ids, k.ids) << k.prefix << " kind " << int(kind);
  }
}

TEST(SqlBuilders, RunOnSqliteWithTheExtensions) {
  TempDir dir;
  auto lite = OpenSqliteDialectFixture(dir.File("builders.db"), THook::Dialect);
  // Both helpers take the kind apart from the connection; it must agree with the engine behind it,
  // since it chooses the texts the builders give.
  RunBuilderCases(*lite, dbSqlite);
  RunLikeCases(*lite, dbSqlite);
}

TEST(SqlBuilders, RunOnTheCluster) {
  std::string skip;
  auto pg = OpenPgDialectFixture(skip, THook::Dialect);
  if (!pg) GTEST_SKIP() << skip;
  RunBuilderCases(*pg, dbPgSql);
  RunLikeCases(*pg, dbPgSql);
  // The server would read a value up to its NUL and match "A-1" on a prefix:
  // such a value is refused.
  TSqlStatement st(dbPgSql);
  // The length 7 is given because the constructor would otherwise stop at the NUL and make the
  // ordinary value "A-100", which matches a row. Counted are five characters, the NUL and the X.
  st << "SELECT [Id] FROM [Goods] WHERE [Code] = " << TSqlValue::OfText(std::string("A-100\0X", 7));
  // The refusal comes from Query; adding the value to the statement above must not throw.
  EXPECT_THROW(st.Query(*pg), EDbError);
}

}  // namespace
}  // namespace ferian::db
