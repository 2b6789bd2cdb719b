// Access databases (kind 2): the kit's registers and price database written by
// our Jet 4 writer, opened through the connection layer and libmdb, queried
// as the lookups query them.
#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "core/files/fileio.h"
#include "core/startup/runtime.h"
#include "core/text/datetime.h"
#include "core/text/text.h"
#include "db/connect/access_translate.h"
#include "db/connect/connectinfo.h"
#include "db/connect/sqldialect.h"
#include "db/connect/sqlstatement.h"
#include "tests/support/access_fixture.h"
#include "tests/support/locale_guard.h"
#include "tests/support/temp_dir.h"
#include "tools/jetwrite/jetwrite.h"
#include "tests/support/test_paths.h"

namespace ferian::db {
namespace {

using ferian::testing::TempDir;

// A runtime whose folders and settings file all lie in one temporary folder. The folder is
// declared first and so destroyed last, after the runtime that points into it.
struct TAccessRuntime {
  TempDir dir;
  TRuntime rt;
  TAccessRuntime() {
    rt.UserDir = dir.Path();
    rt.WorkDir = dir.Path();
    rt.ParvekDir = dir.Path();
    rt.SettingsFile = dir.File("Parvek.ini");
  }
};

// A description of kind 2 for the file, connected through TConnectInfo::Connect.
std::unique_ptr<TConnectInfo> OpenAccess(TRuntime& rt, const std::string& file) {
  auto info = std::make_unique<TConnectInfo>(rt, CreateDbConnection(TDbEngine::Access));
  // The kind, the file and the user must be set before Connect, which works from this description.
  info->DBType = dbAccess;
  info->DBFile = file;
  info->UserName = "admin";
  std::string text;
  info->Connect(*info->Connection, 1, text, 0);
  return info;
}

// The rows of a query as "v1|v2" lines.
std::vector<std::string> Rows(TDbConnection& c, std::string_view sql) {
  TDbRecordSet rows = c.Query(sql);
  std::vector<std::string> out;
  for (rows.First(); !rows.Eof(); rows.Next()) {
    std::string line;
    // NULL and the empty text both come out as nothing between the bars, so a test that has to
    // tell them apart asks IsNull.
    for (int i = 0; i < rows.FieldCount(); ++i) line += (i ? "|" : "") + rows.AsText(i);
    out.push_back(line);
  }
  return out;
}

// Gives the first row alone. "<no row>" keeps an empty result apart from a row whose value is
// empty.
std::string One(TDbConnection& c, std::string_view sql) {
  const std::vector<std::string> rows = Rows(c, sql);
  return rows.empty() ? "<no row>" : rows[0];
}

// The test library makes a new fixture for each test, so every test works on freshly written
// files. The connection is declared after r and is therefore closed before the runtime and the
// temporary folder go.
class AccessRegisters : public ::testing::Test {
 protected:
  void SetUp() override {
    // The files have to exist before the register among them is opened.
    ferian::testing::WriteAccessKit(r.dir.Path());
    rois = OpenAccess(r.rt, r.dir.File(ferian::testing::kRoisRegister));
  }
  TDbConnection& Rois() { return *rois->Connection; }
  TAccessRuntime r;
  std::unique_ptr<TConnectInfo> rois;
};

TEST_F(AccessRegisters, TheRegisterStatementJoinsWithIIfIsNullDistinctAndOrder) {
  // The register's statement as the mark lookup builds it (no blank before ORDER BY).
  const std::string sql =
      "SELECT Distinct NAME,NOMERLET,REGNOMER,DATEINSCR,COUNTRY FROM ROIS_TNVED AS RT INNER JOIN ROIS_MAIN AS RM ON "
      "RM.ROIS_MAIN_ID=RT.REG_OIS_ID WHERE " +
      IsNullExpr(dbAccess, "RM.NAME", "''") + "<>'' AND " + IsNullExpr(dbAccess, "RM.COMMENTS", "''") + "=''" +
      "ORDER BY NAME, DATEINSCR DESC";
  // The entry with a NULL name and the one with an empty name are both missing: IIf turns the NULL
  // into '', and the condition <>'' then drops both. A date shows its time of day only when it has
  // one, as 01.09.2022 10:30:00 does.
  const std::vector<std::string> expected = {
      "Alpenrose / Edelweiss|Письмо № 01-11/22222 от 01.09.2022|05017|01.09.2022 10:30:00|AT"_w,
      // Names equal without regard to case keep the newer entry first.
      "nordlicht|01-11/0987 от 20.02.2021|05012|20.02.2021|DE"_w,
      "Nordlicht|Письмо № 01-11/04512 от 02.07.2018|05011|02.07.2018|DE"_w,
      "ВЕТРОЛЁТ|Письмо ФТС России от 14.03.2019 № 01-11/10001|05010|14.03.2019|RU"_w,
      "ТОВАРНЫЙ ЗНАК КАМЕНКА|Письмо № 15-20/2233 от 30.11.2020|05013|30.11.2020|RU"_w,
  };
  EXPECT_EQ(Rows(Rois(), sql), expected);
}

// Runs statements in Access's own SQL against the register and compares whole result rows. Three
// of the rules are easy to miss. IsNull gives -1 for true and 0 for false. InStr counts from the
// start of the text even when it begins later: searching ВЕТРОЛЁТ for 'т' from position 7 gives 8.
// With a last argument of 0 it heeds case, so 'лёт' is found at 6 by default but gives 0 there.
TEST_F(AccessRegisters, QueriesAnswerAsJetDoes) {
  struct TCase {
    std::string sql;
    std::vector<std::string> rows;
  };
  // Date literals put the month first, and a day alone means its midnight. The range up to
  // #09/01/2022# counts 3, the entries of 14.03.2019, 30.11.2020 and 20.02.2021; the one of
  // 01.09.2022 10:30 is later than the upper limit. Switch takes the first condition that holds:
  // the numbers 6 to 8 give "late", 3 to 5 "middle", and 1 and 2 match nothing, which gives NULL,
  // shown as an empty line.
  const std::vector<TCase> cases = {
      // TOP n with ORDER BY; in a derived table and in an IN sub-query.
      {"SELECT TOP 2 NAME FROM ROIS_MAIN WHERE NAME IS NOT NULL ORDER BY DATEINSCR DESC",
       {"Alpenrose / Edelweiss", "nordlicht"}},
      {"SELECT COUNT(*) AS N FROM (SELECT TOP 3 ROIS_MAIN_ID FROM ROIS_MAIN ORDER BY ROIS_MAIN_ID)", {"3"}},
      {"SELECT NAME FROM ROIS_MAIN WHERE ROIS_MAIN_ID IN (SELECT TOP 1 REG_OIS_ID FROM ROIS_TNVED WHERE TNVED='9405' "
       "ORDER BY REG_OIS_ID DESC)",
       {"nordlicht"}},
      {"SELECT DISTINCT TOP 1 COUNTRY FROM ROIS_MAIN ORDER BY COUNTRY DESC", {"RU"}},
      // IIf(IsNull()) in the select list: NULL and the empty text differ.
      {"SELECT ROIS_MAIN_ID, IIf(IsNull(NAME),'(без имени)',NAME) AS N FROM ROIS_MAIN WHERE ROIS_MAIN_ID IN (6,7) "_w
       "ORDER BY ROIS_MAIN_ID",
       {"6|(без имени)"_w, "7|"}},
      {"SELECT IsNull(NAME) AS A, IsNull(KEYWORDS) AS B FROM ROIS_MAIN WHERE ROIS_MAIN_ID=6", {"-1|0"}},
      // Texts compare and sort without regard to case, Cyrillic too, also in expressions.
      {"SELECT COUNT(*) AS N FROM ROIS_MAIN WHERE NAME='ветролёт'"_w, {"1"}},
      {"SELECT COUNT(*) AS N FROM ROIS_MAIN WHERE NAME LIKE 'ветро%'"_w, {"1"}},
      {"SELECT COUNT(*) AS N FROM ROIS_MAIN WHERE COUNTRY = \"de\"", {"2"}},
      {"SELECT IIf(IsNull(NAME),'',NAME) AS N FROM ROIS_MAIN WHERE ROIS_MAIN_ID IN (2,3,8) "
       "ORDER BY IIf(IsNull(NAME),'',NAME) DESC, ROIS_MAIN_ID",
       {"Nordlicht", "nordlicht", "Alpenrose / Edelweiss"}},
      // Date literals of Jet: a day, a moment, a time of day alone.
      {"SELECT COUNT(*) AS N FROM ROIS_MAIN WHERE DATEINSCR >= #01/01/2019# AND DATEINSCR <= #09/01/2022#", {"3"}},
      {"SELECT ROIS_MAIN_ID FROM ROIS_MAIN WHERE DATEINSCR = #9/1/2022 10:30:00 AM#", {"8"}},
      {"SELECT COUNT(*) AS N FROM ROIS_MAIN WHERE DATEINSCR <= " + DateLiteral(dbAccess, EncodeDate(2019, 3, 14)),
       {"5"}},
      // Jet's functions.
      {"SELECT " + InStrExpr(dbAccess, "'лёт'"_w, "NAME") + " AS P, InStr(1, NAME, 'лёт', 0) AS B FROM ROIS_MAIN "_w
       "WHERE ROIS_MAIN_ID=1",
       {"6|0"}},
      {"SELECT InStr(7, NAME, 'т') AS P FROM ROIS_MAIN WHERE ROIS_MAIN_ID=1"_w, {"8"}},
      {"SELECT " + IsNull2Expr(dbAccess, "NAME", "REGNOMER", "'?'") + " AS V FROM ROIS_MAIN WHERE ROIS_MAIN_ID IN (1,6) "
       "ORDER BY ROIS_MAIN_ID",
       {"ВЕТРОЛЁТ"_w, "05015"}},
      {"SELECT Switch(ROIS_MAIN_ID > 5, 'late', ROIS_MAIN_ID > 2, 'middle') AS S FROM ROIS_MAIN ORDER BY ROIS_MAIN_ID",
       {"", "", "middle", "middle", "middle", "late", "late", "late"}},
      {"SELECT CVar(ROIS_MAIN_ID) AS V, IIf(True, 'да', 'нет') AS T, IIf(False, 1, 0) AS F FROM ROIS_MAIN "_w
       "WHERE ROIS_MAIN_ID=1",
       {"1|да|0"_w}},
      // Memo columns whole, in the one value rule.
      {"SELECT KEYWORDS FROM ROIS_MAIN WHERE REGNOMER='05011'", {"NORDLICHT; северное сияние"_w}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.sql);
    // An EDbError is recorded as a failure of its own statement, and the loop goes on with the
    // next one.
    try {
      EXPECT_EQ(Rows(Rois(), c.sql), c.rows);
    } catch (const EDbError& e) {
      ADD_FAILURE() << e.what();
    }
  }
}

TEST_F(AccessRegisters, NowAndGenGuidGiveFreshValues) {
  const std::string now = One(Rois(), "SELECT Now() AS T");
  ASSERT_GE(now.size(), 10u) << now;
  // Now() comes back with the year first, unlike the dates of the tables. The expected year is
  // taken from the local clock, and tm_year counts from 1900.
  EXPECT_EQ(now.substr(0, 4), std::to_string(1900 + [] {
              std::time_t t = std::time(nullptr);
              std::tm local{};
              localtime_r(&t, &local);
              return local.tm_year;
            }()));
  const std::string a = One(Rois(), "SELECT GenGUID() AS G");
  const std::string b = One(Rois(), "SELECT GenGUID() AS G");
  // Two braces, 32 hexadecimal digits and 4 hyphens make 38. The first hyphen follows the brace
  // and 8 digits, at index 9.
  EXPECT_EQ(a.size(), 38u);
  EXPECT_EQ(a.front(), '{');
  EXPECT_EQ(a[9], '-');
  // The function must be evaluated anew for each query; a remembered result would give the same
  // text twice.
  EXPECT_NE(a, b);
}

TEST_F(AccessRegisters, BoundValuesTakeJetsForms) {
  TSqlStatement st(dbAccess);
  // Two entries have the country DE, numbers 2 and 3. Number 2 dates from 2018 and falls out, so 3
  // remains. The value "de" is in small letters on purpose: bound texts must compare without
  // regard to case, as literals do.
  st << "SELECT ROIS_MAIN_ID FROM ROIS_MAIN WHERE DATEINSCR > " << TSqlValue::OfDate(EncodeDate(2020, 11, 30))
     << " AND COUNTRY = " << TSqlValue::OfText("de") << " ORDER BY ROIS_MAIN_ID";
  TDbRecordSet rows = st.Query(Rois());
  ASSERT_FALSE(rows.Eof());
  EXPECT_EQ(rows.AsText(0), "3");
  rows.Next();
  EXPECT_TRUE(rows.Eof());
  TSqlStatement moment(dbAccess);
  // Matches an entry with a time of day. The bound value must carry the time, since the day alone
  // would mean midnight and find nothing.
  moment << "SELECT COUNT(*) AS N FROM ROIS_MAIN WHERE DATEINSCR = "
         << TSqlValue::OfDateTime(EncodeDate(2022, 9, 1) + EncodeTime(10, 30, 0, 0));
  EXPECT_EQ(moment.Query(Rois()).AsText(0), "1");
}

TEST_F(AccessRegisters, ProbesReadTheFilesCatalogue) {
  // The names are given in mixed case throughout this test, and the probes must find them
  // regardless.
  EXPECT_TRUE(TableExists(Rois(), "rois_main"));
  EXPECT_TRUE(TableExists(Rois(), "ROIS_TNVED"));
  EXPECT_FALSE(TableExists(Rois(), "FSB"));
  EXPECT_TRUE(IndexExists(Rois(), dbAccess, "ROIS_MAIN", "PK_ROIS_MAIN"));
  EXPECT_TRUE(IndexExists(Rois(), dbAccess, "rois_main", "ix_rois_regnomer"));
  // An index is looked for under the table named, and an unknown table answers false instead of
  // raising an error.
  EXPECT_FALSE(IndexExists(Rois(), dbAccess, "ROIS_MAIN", "IX_ROIS_TNVED_ID"));
  EXPECT_FALSE(IndexExists(Rois(), dbAccess, "NoSuchTable", "PK_ROIS_MAIN"));
  auto prices = OpenAccess(r.rt, r.dir.File(ferian::testing::kLocalPriceDb));
  EXPECT_TRUE(TableExists(*prices->Connection, "MinPricesCountry"));
  EXPECT_TRUE(TableExists(*prices->Connection, "MinPricesTM"));
  EXPECT_TRUE(IndexExists(*prices->Connection, dbAccess, "MINPRICES", "IX_MINPRICES_TNVED"));
  EXPECT_FALSE(IsQueryEmpty(*prices->Connection, "select TOP 1 * from MinPrices where regim is null "));
}

TEST_F(AccessRegisters, TheMinimumPriceStatementsRun) {
  // The prices are in a file of their own, so they need a second connection beside the register's.
  auto prices = OpenAccess(r.rt, r.dir.File(ferian::testing::kLocalPriceDb));
  // The shape of the price statement: both joins in parentheses, TOP 1, LIKE
  // over a switch of the two trade-mark columns.
  const std::string sql =
      "SELECT TOP 1 MinPriceKG as PriceKG \r\nFROM (MinPrices AS MP \r\nLEFT JOIN MinPricesCountry AS GC ON "
      "MP.CountryKod = GC.GroupCountryCode) \r\nLEFT JOIN MinPricesTM AS GT ON MP.TM = GT.GroupTM \r\nWHERE "
      "MP.Tnved = '0702' AND (" +
      IsNullExpr(dbAccess, "GC.CountryCode", "MP.CountryKod") + " IN ('276', '156') OR " +
      IsNullExpr(dbAccess, "GC.CountryCode", "MP.CountryKod") + " IN ('999', '99')) AND ('' LIKE " +
      IsNull2Expr(dbAccess, "GT.TM", "MP.TM", "''") + " OR " + IsNull2Expr(dbAccess, "GT.TM", "MP.TM", "''") +
      " = '') ORDER BY MinPriceKG DESC";
  EXPECT_EQ(One(*prices->Connection, sql), "1.1");
  // Here the text stands to the left of LIKE and the pattern comes from the column.
  EXPECT_EQ(One(*prices->Connection,
                "SELECT TOP 1 MinPriceDop as PriceDop FROM MinPrices AS MP LEFT JOIN MinPricesTM AS GT ON "
                "MP.TM = GT.GroupTM WHERE 'nordlicht' LIKE " +
                    IsNull2Expr(dbAccess, "GT.TM", "MP.TM", "''") + " ORDER BY MinPriceDop"),
            "30");
}

TEST_F(AccessRegisters, WritesAreRefusedAndTheFileStaysUntouched) {
  const std::string file = r.dir.File(ferian::testing::kRoisRegister);
  std::string before;
  // The bytes are kept from before the first statement, to be compared with the file at the end.
  ASSERT_TRUE(ReadWholeFile(file, before));
  One(Rois(), "SELECT COUNT(*) FROM ROIS_MAIN");  // the table is copied already
  // Besides the plain writes there are some in disguise: SELECT ... INTO creates a table, a DELETE
  // follows a harmless SELECT after a semicolon, and the last one begins with blanks and small
  // letters. A check of the first word for SELECT would let two of them through.
  const std::vector<std::string> statements = {
      "INSERT INTO ROIS_MAIN (ROIS_MAIN_ID, NAME) VALUES (9, 'x')",
      "UPDATE ROIS_MAIN SET NAME = 'x'",
      "DELETE FROM ROIS_TNVED",
      "DELETE * FROM ROIS_MAIN WHERE ROIS_MAIN_ID = 1",
      "CREATE TABLE T (A INTEGER)",
      "DROP TABLE ROIS_MAIN",
      "ALTER TABLE ROIS_MAIN ADD COLUMN X TEXT",
      "SELECT * INTO RoisCopy FROM ROIS_MAIN",
      "SELECT 1 AS A; DELETE FROM ROIS_MAIN",
      "  update [ROIS_MAIN] set [NAME]=''",
  };
  for (const std::string& sql : statements) {
    SCOPED_TRACE(sql);
    // Both ways into the connection must refuse, since a write can be passed to Query as well as
    // to Execute.
    for (const bool viaExecute : {true, false}) {
      try {
        if (viaExecute) Rois().Execute(sql);
        else Rois().Query(sql);
        ADD_FAILURE() << "not refused";
      } catch (const EDbError& e) {
        // The message must be the one about read-only access. A statement that failed for another
        // reason, such as its syntax, would not count as refused.
        EXPECT_NE(std::string(e.what()).find("только для чтения"_w), std::string::npos) << e.what();
      }
    }
  }
  // The rows are counted again through the same connection, so a write that had changed only the
  // copied tables would be seen here as well.
  EXPECT_EQ(One(Rois(), "SELECT COUNT(*) AS N FROM ROIS_MAIN"), "8");
  EXPECT_EQ(One(Rois(), "SELECT COUNT(*) AS N FROM ROIS_TNVED"), "9");
  std::string after;
  ASSERT_TRUE(ReadWholeFile(file, after));
  // Compared inside EXPECT_TRUE, so that a difference does not print the whole binary file twice.
  EXPECT_TRUE(after == before);
}

TEST_F(AccessRegisters, TheBuiltKitOpensToo) {
  const std::string kit = std::string(FERIAN_BINARY_DIR) + "/accesskit/zorvel/";
  // The kit comes from a separate build target. Without it the test is skipped and does not fail.
  if (!FileExists(kit + ferian::testing::kNotifRegister)) GTEST_SKIP() << "the accesskit target was not built";
  auto notif = OpenAccess(r.rt, kit + ferian::testing::kNotifRegister);
  // The second row has no end date, so nothing stands between its two bars.
  EXPECT_EQ(Rows(*notif->Connection,
                 "SELECT NUM, STATUS, TODATE, DATEREG FROM FSB WHERE NUM='RU0000000004' OR NUM='RU0000000002' "
                 "ORDER BY NUM"),
            (std::vector<std::string>{"RU0000000002|АННУЛИРОВАНА|31.12.2030|10.01.2020"_w,
                                      "RU0000000004|действует||01.02.2022"_w}));
}

// ---- long memos, damaged files ------------------------------------------------------

jet::TJetTable MemoTable() {
  jet::TJetTable t;
  t.Name = "Notes";
  t.Columns = {{"Id", jet::TJetType::Integer, 0}, {"Body", jet::TJetType::Memo, 0}, {"Price", jet::TJetType::Double, 0}};
  std::string longText;
  // Grows by whole pieces until it has at least 20000 characters, so the text spans several pages
  // of 4096 bytes. The running numbers make a lost or exchanged piece visible.
  for (int i = 0; longText.size() < 20000; ++i) longText += "Строка "_w + std::to_string(i) + ". ";
  // The memo lengths run from 5 characters over 1500 and 3001 to more than 20000, with a NULL
  // among them. The prices are written in the form in which they are expected back, such as
  // "1E20".
  t.Rows = {{"1", std::string("short"), "0.1"},
            {"2", std::string(3000, 'a') + "Я"_w, "1E20"},
            {"3", longText, "-12.5"},
            {"4", std::nullopt, std::nullopt},
            {"5", std::string(1500, 'b'), "2"}};
  return t;
}

TEST(AccessFiles, MemosOfEveryLengthComeBackWhole) {
  TAccessRuntime r;
  const jet::TJetTable table = MemoTable();
  jet::WriteJetDatabase(r.dir.File("memo.mdb"), {table});
  auto info = OpenAccess(r.rt, r.dir.File("memo.mdb"));
  TDbRecordSet rows = info->Connection->Query("SELECT Id, Body, Price FROM Notes ORDER BY Id");
  // The rows advance together with i, and ORDER BY Id keeps both in the order of table.Rows. The
  // assertion stops the test before a value is read past the end.
  for (std::size_t i = 0; i < table.Rows.size(); ++i, rows.Next()) {
    ASSERT_FALSE(rows.Eof());
    EXPECT_EQ(rows.AsText(1), table.Rows[i][1].value_or("")) << i;
    // Needed beside the text comparison, because a NULL memo also reads as an empty text.
    EXPECT_EQ(rows.IsNull(1), !table.Rows[i][1].has_value()) << i;
  }
  EXPECT_EQ(Rows(*info->Connection, "SELECT Price FROM Notes ORDER BY Id"),
            (std::vector<std::string>{"0.1", "1E20", "-12.5", "", "2"}));
}

// Under the user's numeric locale (a window toolkit sets it) the reals of a
// table still come back whole, and a real of a statement's text is read with
// its point.
TEST(AccessFiles, RealsKeepThePointUnderARussianNumericLocale) {
  TAccessRuntime r;
  // The file is written before the locale is changed, so the checks concern the reading side.
  jet::WriteJetDatabase(r.dir.File("memo.mdb"), {MemoTable()});
  ferian::testing::TNumericLocale russian(ferian::testing::kRussianLocale);
  // Without the locale on the machine the checks would prove nothing, so the test is skipped.
  if (!russian.Active()) GTEST_SKIP() << "no Russian locale installed";
  auto info = OpenAccess(r.rt, r.dir.File("memo.mdb"));
  EXPECT_EQ(Rows(*info->Connection, "SELECT Price FROM Notes ORDER BY Id"),
            (std::vector<std::string>{"0.1", "1E20", "-12.5", "", "2"}));
  // Only the price 0.1 lies between the limits. If the point were not understood, the limits would
  // be read as other numbers and the row would be missed.
  EXPECT_EQ(One(*info->Connection, "SELECT Id FROM Notes WHERE Price > 0.05 AND Price < 0.15"), "1");
  TSqlStatement st(dbAccess);
  // A bound real goes another way than one in the statement's text, and must keep its point too.
  st << "SELECT Id FROM Notes WHERE Price = " << TSqlValue::OfFloat(-12.5);
  TDbRecordSet rows = st.Query(*info->Connection);
  ASSERT_FALSE(rows.Eof());
  EXPECT_EQ(rows.AsText(0), "3");
}

// Opens the file and reads every table: either it works or it fails with EDbError.
std::string TryRead(TRuntime& rt, const std::string& file) {
  try {
    auto info = OpenAccess(rt, file);
    // Both tables are queried, so damage that lies in either of them can show, and not just damage
    // that is met on opening.
    for (const char* table : {"ROIS_MAIN", "ROIS_TNVED"}) info->Connection->Query(std::string("SELECT * FROM ") + table);
    return "read";
  } catch (const EDbError& e) {
    return e.what();
  } catch (const EConnectInfoError& e) {
    // Errors of the connection layer count as clear ones too. An exception of another type leaves
    // this function and fails the test.
    return e.what();
  }
}

TEST(AccessFiles, DamagedFilesGiveAClearError) {
  TAccessRuntime r;
  const std::string good = ferian::testing::WriteAccessDatabase(r.dir.Path(), ferian::testing::kRoisRegister);
  std::string bytes;
  ASSERT_TRUE(ReadWholeFile(good, bytes));
  // The undamaged file must be readable, or the errors below could not be put down to the damage.
  ASSERT_EQ(TryRead(r.rt, good), "read");
  // Overwrites bytes in place and keeps the length, so the pages behind the change stay where they
  // were.
  const auto patched = [&](std::size_t at, std::string_view with) {
    std::string copy = bytes;
    copy.replace(at, with.size(), with);
    return copy;
  };
  struct TCase {
    const char* name;
    std::string content;
    std::string message;  // a part of the error
  };
  // Pages are 4096 bytes long, so 3 * 4096 + 45 is byte 45 of page 3. The bytes 2C 01 are a number
  // with its low byte first, 0x012C = 300, which the message has to name. The strings with zero
  // bytes are given their length, since a zero would otherwise end them. The 8192 letters are long
  // enough to pass the length check and fail on the content.
  const std::vector<TCase> cases = {
      {"empty", "", "повреждена (too short)"_w},
      {"text", "Not a database at all", "повреждена (too short)"_w},
      {"other", std::string(8192, 'x'), "не является базой данных Microsoft Access"_w},
      {"two pages", bytes.substr(0, 8192), "повреждена (too short)"_w},
      {"catalogue cut", bytes.substr(0, 3 * 4096), "the file is cut short"},
      {"no catalogue definition", patched(2 * 4096, std::string(1, '\x01')), "MSysObjects"},
      {"table definition", patched(3 * 4096, std::string(1, '\x07')), "ROIS_MAIN"},
      {"300 columns", patched(3 * 4096 + 45, std::string("\x2c\x01", 2)), "300 columns"},
      {"map beyond the file", patched(3 * 4096 + 55, std::string("\x00\x00\xff\x00", 4)), "page map"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = r.dir.Write(std::string(c.name) + ".mdb", c.content);
    const std::string error = TryRead(r.rt, file);
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
  }
}

TEST(AccessFiles, CutAndScrambledFilesNeverCrash) {
  TAccessRuntime r;
  const std::string good = ferian::testing::WriteAccessDatabase(r.dir.Path(), ferian::testing::kRoisRegister);
  std::string bytes;
  ASSERT_TRUE(ReadWholeFile(good, bytes));
  int failures = 0, reads = 0;
  // Each outcome raises one of the two counters. The file name is the same every time, so each
  // content replaces the one before.
  const auto attempt = [&](const std::string& content) {
    const std::string file = r.dir.Write("damaged.mdb", content);
    (TryRead(r.rt, file) == "read" ? reads : failures)++;
  };
  // Starts with an empty file. The step is no divisor of the page size, so the cuts fall at
  // changing places within the pages: 2039, 4078, 6117 and so on.
  for (std::size_t size = 0; size < bytes.size(); size += 2039) attempt(bytes.substr(0, size));
  // A fixed seed: the generator gives the same sequence on every run, so a failure can be
  // repeated.
  std::mt19937 random(35);
  for (int i = 0; i < 100; ++i) {
    std::string copy = bytes;
    // From 1 to 8 bytes are overwritten in each copy.
    const int flips = 1 + static_cast<int>(random() % 8);
    for (int k = 0; k < flips; ++k) copy[random() % copy.size()] = static_cast<char>(random() % 256);
    attempt(copy);
  }
  // Both counts must be above zero, which shows that the attempts reached the error paths as well
  // as a complete reading. Exact numbers are not demanded, since harmless changes are possible.
  EXPECT_GT(failures, 0);
  EXPECT_GT(reads, 0);
}

// ---- the translation ------------------------------------------------------------------

TEST(AccessTranslate, StatementsTakeSqlitesForm) {
  // Added to each sort key, also to a column given by number, so that sorting ignores case as Jet
  // does.
  const std::string ci = " COLLATE Cyrillic_General_CI_AS";
  struct TCase {
    std::string in;
    std::string out;
  };
  // TOP n moves to the end of its own SELECT as LIMIT n, inside the parentheses for a derived
  // table. Dates become year-first texts: #1/2/2024 1:05:00 PM# is 2 January, 13:05:00, and a time
  // alone falls on 1899-12-30. True and False become -1 and 0. Quoted texts and bracketed names
  // are left alone, hence 'Top 3' and [top]. The function IsNull is renamed, while the operator
  // ISNULL stays.
  const std::vector<TCase> cases = {
      {"SELECT TOP 5 * FROM T", "SELECT * FROM T LIMIT 5"},
      {"select distinct top 1 A from T order by A desc", "select distinct A from T order by A" + ci + " desc LIMIT 1"},
      {"SELECT * FROM (SELECT TOP 2 A FROM T ORDER BY A) AS X ORDER BY 1",
       "SELECT * FROM (SELECT A FROM T ORDER BY A" + ci + " LIMIT 2) AS X ORDER BY 1" + ci},
      {"SELECT A FROM T WHERE D > #12/31/2024# AND E = #1/2/2024 1:05:00 PM# AND F = #10:30:00#",
       "SELECT A FROM T WHERE D > '2024-12-31' AND E = '2024-01-02 13:05:00' AND F = '1899-12-30 10:30:00'"},
      {"SELECT \"it's\", 'a''b', \"x\"\"y\" FROM T", "SELECT 'it''s', 'a''b', 'x\"y' FROM T"},
      {"SELECT IIf(A = True, 'Top 3', [top]) FROM T WHERE B <> False",
       "SELECT IIf(A = -1, 'Top 3', [top]) FROM T WHERE B <> 0"},
      {"SELECT A FROM T ORDER BY IIf(IsNull(A),'',A), B ASC, C",
       "SELECT A FROM T ORDER BY IIf(JetIsNull(A),'',A)" + ci + ", B" + ci + " ASC, C" + ci},
      {"SELECT A FROM T WHERE A ISNULL OR not IsNull ([B])", "SELECT A FROM T WHERE A ISNULL OR not JetIsNull ([B])"},
  };
  for (const TCase& c : cases) EXPECT_EQ(TranslateAccessSql(c.in).Sql, c.out) << c.in;
  const TAccessStatement names = TranslateAccessSql("SELECT x.[Name], y FROM [My Table] AS x, Other WHERE 'Hidden'=1");
  // Each name is listed once and without its brackets. Words of the language are among them, but
  // the content of a quoted text is not: 'Hidden' is missing.
  EXPECT_EQ(names.Names, (std::vector<std::string>{"SELECT", "x", "Name", "y", "FROM", "My Table", "AS", "Other", "WHERE"}));
  EXPECT_FALSE(names.Writes);
  // Each of these must be refused and not passed on half translated: a share in percent, a month
  // 13, a text or a bracket left open, and a TOP without a number.
  for (const char* bad : {"SELECT TOP 10 PERCENT * FROM T", "SELECT * FROM T WHERE D = #13/45/2024#",
                          "SELECT 'open FROM T", "SELECT TOP x * FROM T", "SELECT [A FROM T"}) {
    EXPECT_THROW(TranslateAccessSql(bad), EDbError) << bad;
  }
}

TEST(AccessTranslate, DateTextsSortAsDates) {
  struct TCase {
    const char* in;
    const char* out;
  };
  // With slashes the month comes first, with points the day. Midnight is left out, so 3/4/2019
  // 00:00:00 becomes "2019-03-04", and fractions of a second are cut off. In this form the order
  // of the texts is the order of the dates.
  const TCase cases[] = {
      {"03/14/2019", "2019-03-14"},          {"3/4/2019 00:00:00", "2019-03-04"},  {"2019-03-14 10:30", "2019-03-14 10:30:00"},
      {"14.03.2019 23:59:59", "2019-03-14 23:59:59"}, {"12:00:00 AM", "1899-12-30"}, {"2024-02-29T08:00:00.125", "2024-02-29 08:00:00"},
  };
  for (const TCase& c : cases) {
    std::string out;
    EXPECT_TRUE(AccessDateText(c.in, out)) << c.in;
    EXPECT_EQ(out, c.out) << c.in;
  }
  // 2023 has no 29 February; the others have a month 13, an hour 25, a letter after the date and a
  // minute 60. None of them may be rolled over into a neighbouring date.
  for (const char* bad : {"", "2023-02-29", "13/01/2024", "1/1/2024 25:00", "01.01.2024x", "12:60"}) {
    std::string out;
    EXPECT_FALSE(AccessDateText(bad, out)) << bad;
  }
}

}  // namespace
}  // namespace ferian::db
