#include "db/structure/minprice.h"

#include <gtest/gtest.h>

#include <memory>

#include "core/dbf/dbf.h"
#include "core/files/fileio.h"
#include "core/files/inifile.h"
#include "core/findings/checkdoc.h"
#include "core/startup/runtime.h"
#include "core/text/text.h"
#include "core/text/w1251.h"
#include "core/zorvel/errcatalog.h"
#include "db/connect/connectinfo.h"
#include "db/connect/dbconnection.h"
#include "db/connect/decldatabase.h"
#include "db/connect/sqlstatement.h"
#include "db/connect/vorndm.h"
#include "tests/support/access_fixture.h"
#include "tests/support/db_fixture.h"
#include "tests/support/dbf_fixture.h"
#include "tests/support/sqlmode_fixture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_paths.h"

using namespace ferian;
using namespace ferian::db;
using ferian::testing::TempDir;
using ferian::testing::TScratchPgDatabase;

namespace {

// A price database whose tables the program's structure file makes on the
// first lookup, then filled by each test: a SQLite file, or a database of the
// test cluster made for the test (with the collations of the declaration
// program's databases) and dropped afterwards.
class MinPriceTest : public ::testing::TestWithParam<std::uint8_t> {
 protected:
  MinPriceTest() {
    rt.WorkDir = std::string(FERIAN_SOURCE_DIR) + "/data/";
    rt.TempDir = dir.File("tmp/");
    ForceDirectories(rt.TempDir);
    // The structure update writes its script log into the user folder.
    rt.UserDir = dir.File("user/");
    ForceDirectories(rt.UserDir);
    // The run's first description is the default one, which is never updated.
    defaultInfo = std::make_unique<TConnectInfo>(rt, nullptr, false);
    info = std::make_unique<TConnectInfo>(rt, nullptr, false);
  }

  void SetUp() override {
    info->DBType = GetParam();
    if (GetParam() == dbSqlite) {
      auto file = CreateDbConnection(TDbEngine::SQLite);
      TDbOpenParams params;
      params.File = dir.File("prices.db");
      params.CreateFile = true;
      file->Open(params);
      file->Close();
      info->DBFile = params.File;
      return;
    }
    std::string skip;
    const std::string cluster = ferian::testing::PgClusterInfo(skip);
    if (cluster.empty()) GTEST_SKIP() << skip;
    scratch = std::make_unique<TScratchPgDatabase>(cluster, ferian::testing::TScratchCollation::Russian);
    info->ServerName = ferian::testing::PgInfoValue(cluster, "host") + "," + ferian::testing::PgInfoValue(cluster, "port");
    info->DBName = scratch->Name();
    info->LoginType = loginFix;
    info->UserName = "ferian_trust";
  }

  void TearDown() override {
    // The connection goes before its database.
    info.reset();
    scratch.reset();
  }

  // The first lookup connects and makes the tables; the rows follow.
  void Rows(const std::vector<std::string>& inserts) {
    double unit = 0, kg = 0;
    EXPECT_FALSE(GetMinPrices(rt, info.get(), {"ИМ"_w, "8471300000", "", "10130010", "", "CN", "156"}, unit, kg,
                              settings));
    ASSERT_NE(info->Connection, nullptr);
    ASSERT_TRUE(info->Connection->IsOpen());
    for (const std::string& sql : inserts) info->Connection->Execute(sql);
    rt.ResetStates();  // the features probed on the empty tables are forgotten
  }

  std::pair<double, double> Prices(const TMinPriceQuery& query) {
    double unit = 0, kg = 0;
    GetMinPrices(rt, info.get(), query, unit, kg, settings);
    return {kg, unit};
  }

  TempDir dir;
  TRuntime rt;
  TIniFile settings{""};
  std::unique_ptr<TScratchPgDatabase> scratch;
  std::unique_ptr<TConnectInfo> defaultInfo;
  std::unique_ptr<TConnectInfo> info;
};

std::string KindLabel(const ::testing::TestParamInfo<std::uint8_t>& param) { return KindName(param.param); }

// A row of MinPrices; a null direction stands for both directions.
std::string PriceRow(const char* regim, const char* office, const char* code, const char* ext, const char* country,
                     const char* tm, double kg, double unit) {
  return "INSERT INTO MinPrices (Regim, CustomKod, Tnved, Tnved14, CountryKod, TM, MinPriceKG, MinPriceDop) "
         "VALUES (" + (regim ? QuotedSqlText(regim) : std::string("NULL")) + ", " + QuotedSqlText(office) + ", " +
         QuotedSqlText(code) + ", " + QuotedSqlText(ext) + ", " + QuotedSqlText(country) + ", " + QuotedSqlText(tm) +
         ", " + FloatLiteral(kg) + ", " + FloatLiteral(unit) + ")";
}

std::string Row(const char* regim, const char* office, const char* code, const char* country, const char* tm,
                double kg, double unit) {
  return PriceRow(regim, office, code, "", country, tm, kg, unit);
}

}  // namespace

TEST(MinPriceText, CustomsOfficeAndItsParents) {
  EXPECT_EQ(CustomsCodeChain("10130010"),
            (std::vector<std::string>{"10130010", "10130000", "10100000", "10000000", "00000000"}));
  EXPECT_EQ(CustomsCodeChain("1013"), (std::vector<std::string>{"10130000", "10100000", "10000000", "00000000"}));
  EXPECT_EQ(CustomsCodeChain("00000000"), (std::vector<std::string>{"10000000", "00000000"}));
  EXPECT_EQ(CustomsCodeChain("123456789"),
            (std::vector<std::string>{"123456789", "123456700", "123456000", "123450000", "123400000", "123000000",
                                      "120000000", "100000000", "000000000"}));
  EXPECT_TRUE(IsCustomsNotUsed("notused"));
  EXPECT_EQ(CustomsOrder(dbSqlite, "NotUsed", ""), "");
  EXPECT_EQ(CustomsOrder(dbSqlite, "10130010", ""),
            "InStr('10130010,10130000,10100000,10000000,00000000', [MP].[CustomKod]),");
}

TEST(MinPriceText, DeclarationValuesAreBoundNotWritten) {
  TMinPriceFeatures features;
  const TMinPriceQuery query{"ИМ"_w, "84'; DROP TABLE MinPrices; --", "", "10130010", "x' OR '1'='1", "CN", "156"};
  const TSqlStatement st = MinPriceStatement(dbSqlite, features, false, "MinPriceKG", query);
  const std::string exec = st.ExecText();
  EXPECT_EQ(exec.find("DROP"), std::string::npos);
  EXPECT_EQ(exec.find("OR '1'"), std::string::npos);
  EXPECT_NE(exec.find("LIMIT 1"), std::string::npos);
  EXPECT_NE(exec.find("LEFT JOIN MinPricesCountry AS GC ON MP.CountryKod = GC.GroupCountryCode"), std::string::npos);
  // Every prefix of the code and every office code is a value of its own.
  EXPECT_GE(st.Params().size(), 30u + 5u);
}

// PostgreSQL is given its own form: numbered placeholders, no bracketed
// names (the office order's column included), no LIMIT or TOP of the others.
TEST(MinPriceText, PostgreSqlStatementTakesItsOwnForm) {
  TMinPriceFeatures features;
  const TMinPriceQuery query{"ИМ"_w, "8471300000", "84713000000001", "10130010", "SONY", "CN", "156"};
  const TSqlStatement st = MinPriceStatement(dbPgSql, features, false, "MinPriceKG", query);
  const std::string exec = st.ExecText();
  EXPECT_EQ(exec.find('['), std::string::npos) << exec;
  EXPECT_EQ(exec.find("LIMIT"), std::string::npos);
  EXPECT_EQ(exec.find("TOP"), std::string::npos);
  EXPECT_NE(exec.find("strpos("), std::string::npos);
  EXPECT_NE(exec.find("$" + std::to_string(st.Params().size())), std::string::npos);
  EXPECT_EQ(exec.find("SONY"), std::string::npos);
}

TEST_P(MinPriceTest, LookupOverPrefixesOfficesCountriesAndMarks) {
  Rows({
      Row("ИМ"_w, "10000000", "8471", "", "", 10, 100),          // a prefix, any office
      Row("ИМ"_w, "10130000", "8471", "", "", 12, 0),            // the more specific office comes first
      Row("ЭК"_w, "10000000", "8471300000", "", "", 50, 500),   // export only
      Row("", "10000000", "0101", "CN", "", 3, 0),                // both directions, one country
      Row("", "10000000", "0101", "999", "", 4, 0),               // any other country
      Row("ИМ"_w, "10000000", "", "", "", 99, 99),              // no code: never for a goods item with a code
      "INSERT INTO MinPricesCountry (GroupCountryCode, CountryCode) VALUES ('EU', 'DE')",
      Row("ИМ"_w, "10000000", "0202", "EU", "", 7, 0),
  });
  struct Case {
    const char* direction;
    const char* code;
    const char* office;
    const char* country;
    double kg, unit;
  } cases[] = {
      {"ИМ"_w, "8471300000", "10130010", "CN", 12, 100},  // the most specific office first, then the smallest
      {"ИМ"_w, "8471300000", "10216000", "CN", 10, 100},  // another office: only "any office" rows
      {"ЭК"_w, "8471300000", "10130010", "CN", 50, 500},
      {"ИМ"_w, "0101210000", "10130010", "CN", 3, 0},     // the goods' country
      {"ИМ"_w, "0101210000", "10130010", "TR", 4, 0},     // "999": no row names the goods' country
      {"ИМ"_w, "0202100000", "10130010", "DE", 7, 0},     // a country group
      {"ИМ"_w, "0202100000", "10130010", "US", 0, 0},
      {"ИМ"_w, "9999999999", "10130010", "CN", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.code) + " " + c.office + " " + c.country);
    const auto [kg, unit] = Prices({c.direction, c.code, "", c.office, "", c.country, ""});
    EXPECT_EQ(kg, c.kg);
    EXPECT_EQ(unit, c.unit);
  }
}

// Without any country group the goods' countries are compared all the same:
// a country's row applies to goods of that country only, a row for any
// country ("999", "99") only when no row names one of the goods' countries.
TEST_P(MinPriceTest, CountryRowsApplyToTheirCountryWithoutGroups) {
  Rows({
      Row("ИМ"_w, "10000000", "8471", "CN", "", 50, 0),
      Row("ИМ"_w, "10000000", "8471", "DE", "", 200, 0),
      Row("ИМ"_w, "10000000", "8471", "999", "", 10, 0),
      Row("ИМ"_w, "10000000", "8517", "99", "", 5, 0),
      Row("ИМ"_w, "10000000", "0101", "TR", "", 1, 0),  // another code's row changes nothing
  });
  const struct {
    const char* code;
    const char* country;
    const char* digital;
    double kg;
  } cases[] = {
      {"8471300000", "CN", "156", 50}, {"8471300000", "DE", "276", 200}, {"8471300000", "TR", "792", 10},
      {"8471300000", "US", "", 10},    {"8517120000", "CN", "156", 5},   {"0101210000", "CN", "156", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.code) + " " + c.country);
    EXPECT_EQ(Prices({"ИМ"_w, c.code, "", "10130010", "", c.country, c.digital}).first, c.kg);
  }
}

// Without any trade-mark group the goods' mark is compared all the same: a
// mark's row applies to goods of that mark only, a row without a mark only
// when no row names the goods' mark.
TEST_P(MinPriceTest, MarkRowsApplyToTheirMarkWithoutGroups) {
  Rows({
      Row("ИМ"_w, "10000000", "8528", "", "SONY", 5, 0),
      Row("ИМ"_w, "10000000", "8528", "", "", 8, 0),
      Row("ИМ"_w, "10000000", "8517", "", "LG", 3, 0),
  });
  const struct {
    const char* code;
    const char* mark;
    double kg;
  } cases[] = {
      {"8528100000", "Sony", 5}, {"8528100000", "", 8}, {"8528100000", "LG", 8},
      {"8517120000", "LG", 3},   {"8517120000", "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.code) + " " + c.mark);
    EXPECT_EQ(Prices({"ИМ"_w, c.code, "", "10130010", c.mark, "CN", "156"}).first, c.kg);
  }
}

// Trade marks and their groups (LIKE patterns, without regard to case, in
// Cyrillic too), extended goods codes and rows for both directions.
TEST_P(MinPriceTest, LookupOverMarksExtendedCodesAndBothDirections) {
  Rows({
      PriceRow(nullptr, "10000000", "8528", "", "999", "", 8, 0),          // both directions, no mark
      PriceRow("ИМ"_w, "10000000", "8528", "", "999", "SONY", 20, 200),    // the goods' mark wins
      PriceRow("ИМ"_w, "10000000", "8516", "", "999", "ELEC", 30, 0),      // a mark group
      "INSERT INTO MinPricesTM (GroupTM, TM) VALUES ('ELEC', 'PHIL%')",
      std::string("INSERT INTO MinPricesTM (GroupTM, TM) VALUES ('ELEC', '") + "ФИЛ%"_w + "')",
      PriceRow("ЭК"_w, "10000000", "9403", "94031000000001", "999", "", 40, 0),
      PriceRow("ЭК"_w, "10000000", "9403", "", "999", "", 35, 0),
  });
  struct Case {
    const char* direction;
    const char* code;
    const char* ext;
    const char* mark;
    double kg, unit;
  } cases[] = {
      {"ИМ"_w, "8528100000", "", "Sony", 20, 200},
      {"ИМ"_w, "8528100000", "", "", 8, 0},     // no mark: the row without one
      {"ИМ"_w, "8528100000", "", "LG", 8, 0},   // no row for the mark: the row without one
      {"ЭК"_w, "8528100000", "", "", 8, 0},     // the row for both directions
      {"ИМ"_w, "8516100000", "", "Philips", 30, 0},
      {"ИМ"_w, "8516100000", "", "филипс"_w, 30, 0},
      {"ИМ"_w, "8516100000", "", "BOSCH", 0, 0},
      {"ЭК"_w, "9403100000", "94031000000001", "", 40, 0},  // the extended code's row only
      {"ЭК"_w, "9403100000", "", "", 35, 0},
      {"ЭК"_w, "9403100000", "94039999999999", "", 0, 0},
      {"ИМ"_w, "9403100000", "", "", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.direction) + " " + c.code + " " + c.ext + " " + c.mark);
    const auto [kg, unit] = Prices({c.direction, c.code, c.ext, "10130010", c.mark, "JP", ""});
    EXPECT_EQ(kg, c.kg);
    EXPECT_EQ(unit, c.unit);
  }
}

// A price database made before the index and the extra-unit price: the
// first lookup brings its tables up to the structure file and keeps the rows.
TEST_P(MinPriceTest, OlderPriceTablesAreBroughtUpToDateWithTheirRows) {
  ASSERT_TRUE(EnsurePriceConnection(rt, info.get()));
  TDbConnection& c = *info->Connection;
  c.Execute("CREATE TABLE MinPrices (Regim varchar(2), CustomKod varchar(8), Tnved varchar(10), Tnved14 varchar(14),"
            " CountryKod varchar(3), TM varchar(250), MinPriceKG decimal(17, 4))");
  c.Execute("INSERT INTO MinPrices VALUES ('" + std::string("ИМ"_w) + "', '10000000', '8471', '', '', '', 10)");
  ASSERT_FALSE(IndexExists(c, info->DBType, "MINPRICES", "IX_MINPRICES_TNVED"));
  const auto [kg, unit] = Prices({"ИМ"_w, "8471300000", "", "10130010", "", "CN", ""});
  EXPECT_EQ(kg, 10);
  EXPECT_EQ(unit, 0);
  EXPECT_TRUE(IndexExists(c, info->DBType, "MINPRICES", "IX_MINPRICES_TNVED"));
  EXPECT_TRUE(TableExistsOfKind(c, info->DBType, "MinPricesCountry"));
  EXPECT_TRUE(TableExistsOfKind(c, info->DBType, "MinPricesTM"));
}

TEST_P(MinPriceTest, ClosedConnectionOrNoneFindsNothing) {
  double unit = 1, kg = 1;
  EXPECT_FALSE(GetMinPrices(rt, nullptr, {}, unit, kg, settings));
  EXPECT_EQ(kg, 0);
  Rows({Row("ИМ"_w, "10000000", "8471", "", "", 10, 100)});
  info->Connection->Close();
  EXPECT_FALSE(GetMinPrices(rt, info.get(), {"ИМ"_w, "8471300000", "", "10130010", "", "CN", ""}, unit, kg, settings));
}

namespace {

// A goods record as the current table, the catalogue and the price database
// as the runtime's price connection.
class CheckMinPriceTest : public MinPriceTest {
 protected:
  CheckMinPriceTest() {
    dir.Write("Parvek/Errors.Chk", "[ErrText]\r\n735=KG %S %TXT\r\n736=UNIT %S %TXT\r\n");
    rt.ParvekDir = dir.File("Parvek/");
    ReadUserErrorTexts(rt);
    rt.GTDSetup.UseMinPrices = true;
    rt.Service<TSqlConnections>().PriceConnection = info.get();
  }
  void TearDown() override {
    rt.DropService<TSqlConnections>();
    MinPriceTest::TearDown();
  }

  void Goods(const char* g45, const char* g46) {
    doc = std::make_unique<TCheckDoc>();
    doc->KindCode = "GTD";
    rt.CheckState.StartDocument(doc.get());
    table = std::make_unique<TDBFFile>(rt);
    const std::string text = std::string("field G45 N 15 2\nfield G46 N 15 2\nrow ") + g45 + " | " + g46 + "\n";
    ASSERT_TRUE(table->OpenTable(ferian::testing::WriteDbf(dir, "DBRTOVAR.DBF", text), false));
    ASSERT_TRUE(table->GoToRecord(1));
    rt.CheckState.CurrentTable = table.get();
  }
  // Box, code, message and required value of each finding.
  std::vector<std::string> Findings() const {
    std::vector<std::string> out;
    for (const auto& e : doc->Errors.DocErrors())
      out.push_back(e->FieldPath + ":" + std::to_string(e->Code) + ":" + e->Message + ":" +
                    e->RequiredValue);
    return out;
  }

  std::unique_ptr<TCheckDoc> doc;
  std::unique_ptr<TDBFFile> table;
};

}  // namespace

TEST_P(CheckMinPriceTest, PricePerKilogramThenPerUnit) {
  Rows({Row("ИМ"_w, "10000000", "8471", "", "", 10, 100)});
  struct Case {
    const char* g45;
    const char* g46;
    const char* mass;
    const char* quantity;
    double rate;
    std::vector<std::string> findings;
  } cases[] = {
      // 8,000 roubles at 80 = 100 $ for 20 kg: 5 $/kg below 10 $/kg; 20 kg at 10 $ at 80 = 16,000 roubles.
      {"8000", "100", "20", "1", 80, {"G45:735:KG G45 10.00$/кг:16000.00"_w}},
      // 20 $/kg is fine; 50 $ a unit is not: 2 units at 100 $ at 80.
      {"8000", "100", "5", "2", 80, {"G45:736:UNIT G45 100.00$ за ед.:16000.00"_w}},
      {"8000", "100", "5", "1", 80, {}},
      // No customs value: the statistical value in dollars, on its own box.
      {"0", "100", "20", "1", 80, {"G46:735:KG G46 10.00$/кг:200.00"_w}},
      // A rate of at most 0.01: the statistical value; no mass, so per unit.
      {"8000", "100", "0", "2", 0.01, {"G46:736:UNIT G46 100.00$ за ед.:200.00"_w}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.g45) + " " + c.mass + " " + c.quantity);
    Goods(c.g45, c.g46);
    TMinPriceItem item{"ИМ"_w, "8471300000", "", c.rate, "G46", "G45", c.quantity, c.mass, "10130010", "CN", ""};
    EXPECT_TRUE(CheckMinPrice(rt, item));
    EXPECT_EQ(Findings(), c.findings);
  }
  // Values given as texts, not boxes: a price is found, nothing is recorded.
  Goods("0", "0");
  EXPECT_TRUE(CheckMinPrice(rt, {"ИМ"_w, "8471300000", "", 80, "100", "8000", "1", "20", "10130010", "CN", ""}));
  EXPECT_TRUE(Findings().empty());
  // Off in the declaration program: no lookup.
  rt.GTDSetup.UseMinPrices = false;
  EXPECT_FALSE(CheckMinPrice(rt, {"ИМ"_w, "8471300000", "", 80, "G46", "G45", "1", "20", "10130010", "CN", ""}));
}

// The checks ask the declaration database, which answers with the price
// database's test once the program has made it the one to use.
TEST_P(CheckMinPriceTest, ThroughTheDeclarationDatabase) {
  Rows({Row("ИМ"_w, "10000000", "8471", "", "", 10, 100)});
  Goods("8000", "100");
  const TMinPriceItem item{"ИМ"_w, "8471300000", "", 80, "G46", "G45", "1", "20", "10130010", "CN", ""};
  EXPECT_FALSE(DeclDatabaseOf(rt).CheckMinPrice(rt, item));
  rt.DeclDatabase = std::make_unique<TSqlDeclDatabase>();
  EXPECT_FALSE(DeclDatabaseOf(rt).CheckMinPrice(rt, item));
  EXPECT_TRUE(Findings().empty());
  InstallMinPriceCheck(rt);
  EXPECT_TRUE(DeclDatabaseOf(rt).CheckMinPrice(rt, item));
  EXPECT_EQ(Findings(), (std::vector<std::string>{"G45:735:KG G45 10.00$/кг:16000.00"_w}));
  rt.DeclDatabase.reset();
}

// The program's local price database, an Access file (the kit's Rolvex.mdb),
// made the price database by the start-up connections: a goods item below its
// minimum price per kilogram gets 735 through the declaration database.
TEST(CheckMinPriceAccess, TheLocalPriceDatabaseOfTheProgramFolder) {
  ferian::testing::TSqlModeRun run;
  TRuntime& rt = run.rt;
  run.WriteZrvIni({"SqlMode=No"});
  rt.GTDSetup.SqlMode = false;
  ferian::testing::WriteAccessKit(rt.ZrvPath);
  run.dir.Write("prog/Errors.Chk", "[ErrText]\r\n735=KG %S %TXT\r\n736=UNIT %S %TXT\r\n");
  ReadUserErrorTexts(rt);
  ConnectSqlServer(rt);
  InstallMinPriceCheck(rt);
  ASSERT_NE(SqlConnectionsOf(rt), nullptr);
  ASSERT_NE(OpenConnectionOf(SqlConnectionsOf(rt)->PriceConnection), nullptr) << Win1251ToUtf8(run.Log());
  rt.GTDSetup.UseMinPrices = true;
  struct Case {
    const char* country1;
    const char* country2;
    const char* mass;
    std::vector<std::string> findings;
  } cases[] = {
      // 4,000 roubles at 80 = 50 $ for 100 kg: 0.50 $/kg below the 0.85 of any country.
      {"CN", "156", "100", {"G45:735:KG G45 0.85$/кг:6800.00"_w}},
      // Germany is of the group "ЕС", whose row asks 1.10 $/kg.
      {"DE", "276", "100", {"G45:735:KG G45 1.10$/кг:8800.00"_w}},
      {"CN", "156", "10", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.country1) + " " + c.mass);
    TCheckDoc doc;
    doc.KindCode = "GTD";
    rt.CheckState.StartDocument(&doc);
    TDBFFile table(rt);
    ASSERT_TRUE(table.OpenTable(
        ferian::testing::WriteDbf(run.dir, "DBRTOVAR.DBF", "field G45 N 15 2\nfield G46 N 15 2\nrow 4000 | 50\n"),
        false));
    ASSERT_TRUE(table.GoToRecord(1));
    rt.CheckState.CurrentTable = &table;
    const TMinPriceItem item{"ИМ"_w, "0702000000", "", 80, "G46", "G45", "1", c.mass, "10130010", c.country1,
                             c.country2};
    EXPECT_TRUE(DeclDatabaseOf(rt).CheckMinPrice(rt, item));
    std::vector<std::string> found;
    for (const auto& e : doc.Errors.DocErrors())
      found.push_back(e->FieldPath + ":" + std::to_string(e->Code) + ":" + e->Message + ":" + e->RequiredValue);
    EXPECT_EQ(found, c.findings);
    rt.CheckState.CurrentTable = nullptr;
    rt.CheckState.StartDocument(nullptr);
  }
  CloseSqlConnections(rt);
}

INSTANTIATE_TEST_SUITE_P(Kinds, MinPriceTest, ::testing::Values(dbSqlite, dbPgSql), KindLabel);
INSTANTIATE_TEST_SUITE_P(Kinds, CheckMinPriceTest, ::testing::Values(dbSqlite, dbPgSql), KindLabel);

namespace ferian::db {
namespace {

// With the declaration database holding the price tables (SQL mode), the
// minimum-price lookup uses them as they are: a MINPRICES without the index
// IX_MINPRICES_TNVED is not brought up to date, although the run's first
// description (the register's) is another one.
TEST(CheckMinPriceDecl, TheDeclarationDatabaseIsNotRestructured) {
  std::string skip;
  const std::string cluster = ferian::testing::PgClusterInfo(skip);
  if (cluster.empty()) GTEST_SKIP() << skip;
  ferian::testing::TScratchPgDatabase scratch(cluster, ferian::testing::TScratchCollation::Russian);
  scratch.Execute(
      "CREATE TABLE MinPrices (Regim varchar(2), CustomKod varchar(8), Tnved varchar(10), Tnved14 varchar(14),"
      " CountryKod varchar(3), TM varchar(250), MinPriceKG decimal(17, 4), MinPriceDop decimal(17, 4));"
      " CREATE TABLE MinPricesCountry (GroupCountryCode varchar(3), CountryCode varchar(3));"
      " CREATE TABLE MinPricesTM (GroupTM varchar(250), TM varchar(250));"
      " INSERT INTO MinPrices VALUES ('', '10000000', '8471', '', '', '', 10, 0)");
  ferian::testing::TSqlModeRun run;
  TRuntime& rt = run.rt;
  rt.WorkDir = std::string(FERIAN_SOURCE_DIR) + "/data/";
  run.WriteZrvIni(ferian::testing::TSqlModeRun::ClusterLines(cluster, scratch.Name(), "ferian_trust"));
  rt.GTDSetup.SqlMode = true;
  ConnectSqlServer(rt);
  ASSERT_NE(DeclConnectionOf(rt), nullptr) << Win1251ToUtf8(run.Log());
  ASSERT_EQ(SqlConnectionsOf(rt)->PriceConnection, SqlConnectionsOf(rt)->DeclConnection.get())
      << Win1251ToUtf8(run.Log());
  InstallMinPriceCheck(rt);
  rt.GTDSetup.UseMinPrices = true;
  TCheckDoc doc;
  doc.KindCode = "GTD";
  rt.CheckState.StartDocument(&doc);
  const TMinPriceItem item{"ИМ"_w, "8471300000", "", 80, "1000", "8000", "1", "20", "10130010", "CN", "156"};
  EXPECT_TRUE(DeclDatabaseOf(rt).CheckMinPrice(rt, item)) << Win1251ToUtf8(run.Log());
  TDbConnection& c = *DeclConnectionOf(rt);
  EXPECT_FALSE(IndexExists(c, dbPgSql, "MINPRICES", "IX_MINPRICES_TNVED"));
  rt.CheckState.StartDocument(nullptr);
  CloseSqlConnections(rt);
}

}  // namespace
}  // namespace ferian::db
