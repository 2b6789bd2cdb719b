// SQL reference tables on the test cluster: whether a table can serve, the
// value lookup (every key type, validity, all values, from the last row,
// errors) and the value check in each branch (single key, fixed conditions,
// the two-key walk in each state, validity codes, levels, the error flag),
// compared by codes text and findings; then the reference lookups of the
// check run served from SQL, giving the findings of the DBF twin.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/dbf/dbf.h"
#include "core/dbf/dbfkit.h"
#include "core/findings/checkdoc.h"
#include "core/refs/refinfo.h"
#include "core/refs/reflookup.h"
#include "core/text/text.h"
#include "core/text/w1251.h"
#include "db/connect/sqlref.h"
#include "db/connect/vorndm.h"
#include "db/connect/connectinfo.h"
#include "db/connect/sqlstatement.h"
#include "tests/support/db_fixture.h"
#include "tests/support/dialect_fixture.h"
#include "tests/support/sqlmode_fixture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_paths.h"

namespace ferian::db {
namespace {

using ferian::testing::PgClusterInfo;
using ferian::testing::TSqlModeRun;

std::string U8(const char8_t* text) { return Utf8ToWin1251(reinterpret_cast<const char*>(text)); }
// A UTF-8 text of the test as a string.
std::string S(const char8_t* text) { return reinterpret_cast<const char*>(text); }

// The boxes of the document under check.
const char8_t* const kDocument =
    u8"field B1 C 2\nfield B2 C 2\nfield B3 C 10\nfield B4 C 2\nfield B5 C 10\nfield B6 C 4\nfield B7 C 6\n"
    u8"field B8 C 6\nfield B9 C 4\nfield B10 C 6\nfield B11 C 3\nfield B12 C 4\nfield B13 C 3\n"
    u8"field B14 C 10\nfield B15 C 2\n"
    u8"row 21 | | ПАСПОРТ | 99 | O'BRIEN | 7701 | 770102 | 770199 | 5029 | 502901 | 156 | 9999 | 978 | загран | 31\n";

class SqlRefOnTheCluster : public ::testing::Test {
 protected:
  void SetUp() override {
    cluster_ = PgClusterInfo(skip_);
    if (cluster_.empty()) GTEST_SKIP() << skip_;
    run_.WriteZrvIni(TSqlModeRun::ClusterLines(cluster_, "ferian_test", "ferian_trust"));
    rt().GTDSetup.SqlMode = true;
    ConnectSqlServer(rt());
    ASSERT_NE(DeclConnectionOf(rt()), nullptr) << Win1251ToUtf8(run_.Log());
    AddCatalogue(1, U8(u8"Не заполнено %S, ожидается значение из %R"), "1");
    AddCatalogue(4, U8(u8"Значение %S не найдено в %R"), "1");
    AddCatalogue(5, U8(u8"Значение %S не соответствует %R"), "1");
    AddCatalogue(87, U8(u8"Срок действия истек %D"), "1");
    AddCatalogue(88, U8(u8"Срок действия начнется %D"), "1");
    AddCatalogue(89, U8(u8"Значение не действует на дату"), "2");
    rt().ErrorStrings.ReindexCodes();
    doc_.KindCode = "DS1";  // its boxes are never merged
    std::string bytes, error;
    ASSERT_TRUE(BuildDbfFromText(reinterpret_cast<const char*>(kDocument), bytes, error)) << error;
    const std::string path = run_.dir.Write("docs/Doc.dbf", bytes);
    docTable_ = std::make_unique<TDBFFile>(rt());
    ASSERT_TRUE(docTable_->OpenTable(path, false));
    docTable_->GoToRecord(1);
    rt().CheckState.StartDocument(&doc_);
    rt().CheckState.CurrentTable = docTable_.get();
  }
  void TearDown() override {
    rt().CheckState.CurrentTable = nullptr;
    CloseSqlConnections(rt());
  }

  TRuntime& rt() { return run_.rt; }
  void AddCatalogue(int code, const std::string& text, const char* level) {
    rt().ErrorStrings.Codes.push_back(std::to_string(code));
    rt().ErrorStrings.Templates.push_back(text);
    rt().ErrorStrings.Levels.push_back(level);
    rt().ErrorStrings.Enabled.push_back("1");
  }
  int Findings() const { return doc_.Errors.DocErrorCount(); }
  const TDocError& Finding(int i) const { return doc_.Errors.DocError(i); }
  void ClearFindings() {
    doc_.Errors.ClearDocErrors();
  }
  TRefInfo& Info() { return rt().CheckState.RefInfo; }

  std::string Value(const char* table, std::vector<std::string> fields, TRefKeys values,
                    const char* column, const char* date = "", bool all = false, bool fromLast = false) {
    std::string result = "unchanged";
    GetSqlRefValue(rt(), table, fields, result, all, fromLast, date, column, values);
    return result;
  }

  std::string skip_;
  std::string cluster_;
  TSqlModeRun run_;
  TCheckDoc doc_;
  std::unique_ptr<TDBFFile> docTable_;
};

TEST_F(SqlRefOnTheCluster, TablesPresentWithRowsServe) {
  struct Case {
    const char* table;
    bool missing;
  };
  const Case cases[] = {{"ns_dul", false}, {"NS_DUL", false}, {"sqlref_empty", true},
                        {"no_such_table", true}, {"ns_dul; DROP TABLE ns_dul", true}, {"", true}};
  for (const Case& c : cases) EXPECT_EQ(IsSqlRefMissing(rt(), c.table), c.missing) << c.table;
  // Both lines are written for every question, the remembered ones too.
  const std::string log = run_.Log();
  EXPECT_NE(log.find(TSqlModeRun::kNowText + U8(u8" Проверка наличия SQL справочника NS_DUL")), std::string::npos);
  EXPECT_NE(log.find(TSqlModeRun::kNowText + U8(u8" SQL справочник NS_DUL найден, записи есть")), std::string::npos);
  EXPECT_NE(log.find(U8(u8" SQL справочник sqlref_empty не найден, либо количестов записей = 0")), std::string::npos);
  // Without the SQL mode nothing is served.
  rt().GTDSetup.SqlMode = false;
  EXPECT_TRUE(IsSqlRefMissing(rt(), "ns_dul"));
}

TEST_F(SqlRefOnTheCluster, ValueOfEveryKeyType) {
  struct Case {
    const char* field;
    TRefKey value;
    const char8_t* want;
  };
  const Case cases[] = {
      {"N_INT", LiteralKey("2"), u8"ДВА"},
      {"n_small", LiteralKey(" 20 "), u8"ДВА"},
      {"n_big", LiteralKey("9000000001"), u8"ДВА"},
      {"n_int", LiteralKey("2.0"), u8"ДВА"},
      {"f_dbl", LiteralKey("2.5"), u8"ДВА"},
      {"f_dbl", LiteralKey("2,5"), u8"ДВА"},
      {"f_real", LiteralKey("3.5"), u8"ДВА"},
      {"d_day", LiteralKey("29.02.2024"), u8"ДВА"},
      {"t_time", LiteralKey("23:59:59"), u8"ДВА"},
      {"dt_moment", LiteralKey("29.02.2024 23:59:59"), u8"ДВА"},
      {"dt_moment", LiteralKey("15.01.2024 10:20:30"), u8"ОДИН"},
      {"s_code", LiteralKey("O'BRIEN"), u8"ДВА"},
      {"s_code", BoxKey("B5"), u8"ДВА"},  // the box's value, with its quote
      {"s_num", LiteralKey("0.10"), u8"ДВА"},
      {"s_code", LiteralKey("a-1"), u8"ОДИН"},     // text is searched as the DBF twin searches: any letter case
      {"s_code", LiteralKey("o'brien"), u8"ДВА"},
      {"s_code", LiteralKey("a-"), u8""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Win1251ToUtf8(Value("sqlref_kinds", {c.field}, {c.value}, "NAME")),
              reinterpret_cast<const char*>(c.want))
        << c.field << " " << c.value.Text;
    EXPECT_FALSE(Info().RefMissing) << c.field;
    EXPECT_EQ(Info().RefName, "SQL:sqlref_kinds");
  }
  const std::string log = run_.Log();
  // The logged statement writes the values in; the quote doubled.
  // A text key is compared in capitals on both sides (the letter maps go in
  // as values too).
  EXPECT_NE(log.find(U8(u8"Запрос для поиска Select \"name\" From \"sqlref_kinds\" Where (1=1) And "
                        u8"(TRANSLATE(RTRIM(\"s_code\"), 'abcdefghijklmnopqrstuvwxyz")),
            std::string::npos)
      << Win1251ToUtf8(log);
  EXPECT_NE(log.find(U8(u8"'ABCDEFGHIJKLMNOPQRSTUVWXYZЃЂЉЊЌЋЏЎІҐЁЄЈЅЇАБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ')='O''BRIEN')")),
            std::string::npos)
      << Win1251ToUtf8(log);
  EXPECT_NE(log.find(U8(u8"Получено значение поля NAME из справочника: ДВА")), std::string::npos);
  EXPECT_NE(log.find(U8(u8"Значение в справочнике не найдено")), std::string::npos);
}

TEST_F(SqlRefOnTheCluster, ValueErrorsAndMissingColumns) {
  // A number column with a value that is no number: the lookup ends as on a database error.
  EXPECT_EQ(Value("sqlref_kinds", {"n_int"}, {LiteralKey("abc")}, "name"), "");
  EXPECT_TRUE(Info().RefMissing);
  EXPECT_NE(run_.Log().find(U8(u8"Поиск в SQL справочнике sqlref_kinds вызвал ошибку: ")), std::string::npos);
  EXPECT_EQ(Value("sqlref_kinds", {"d_day"}, {LiteralKey("31.02.2024")}, "name"), "");
  EXPECT_TRUE(Info().RefMissing);
  // A key or result column the table lacks abandons the search.
  EXPECT_EQ(Value("sqlref_kinds", {"n_int", "no_such"}, {LiteralKey("2"), LiteralKey("x")}, "name"), "");
  EXPECT_EQ(Value("sqlref_kinds", {"n_int"}, {LiteralKey("2")}, "no_such"), "");
  EXPECT_EQ(Value("sqlref_kinds", {"n_int"}, {LiteralKey("2")}, "name]--"), "");
  EXPECT_FALSE(Info().RefMissing);
  EXPECT_NE(run_.Log().find(U8(u8"в SQL справочнике не найденыв некоторые поля поиск отменен")), std::string::npos);
  // A table that is not there: a database error.
  EXPECT_EQ(Value("no_such_table", {"code"}, {LiteralKey("1")}, "name"), "");
  EXPECT_TRUE(Info().RefMissing);
  EXPECT_NE(run_.Log().find(U8(u8" Обработка SQL справочника no_such_table завершена")), std::string::npos);
}

TEST_F(SqlRefOnTheCluster, AllValuesAndFromTheLastRow) {
  EXPECT_EQ(Win1251ToUtf8(Value("sqlref_kinds", {"n_int"}, {LiteralKey("3")}, "name")), S(u8"ТРИ А"));
  EXPECT_EQ(Win1251ToUtf8(Value("sqlref_kinds", {"n_int"}, {LiteralKey("3")}, "name", "", false, true)), S(u8"ТРИ В"));
  EXPECT_EQ(Win1251ToUtf8(Value("sqlref_kinds", {"n_int"}, {LiteralKey("3")}, "name", "", true, false)), S(u8"ТРИ А;ТРИ В"));
  EXPECT_EQ(Win1251ToUtf8(Value("sqlref_kinds", {"n_int"}, {LiteralKey("3")}, "name", "", true, true)), S(u8"ТРИ В;ТРИ А"));
  EXPECT_TRUE(Info().RowFound);
}

TEST_F(SqlRefOnTheCluster, ValueWithValidity) {
  struct Case {
    const char* date;
    const char8_t* want;
    bool outOfValidity;
  };
  const Case cases[] = {{"15.06.2024", u8"НОВЫЙ", false},
                        {"15.06.2021", u8"СТАРЫЙ", false},
                        {"15.06.2019", u8"СТАРЫЙ", true},  // the value found without the date
                        {"", u8"СТАРЫЙ", false},
                        {"31.02.2024", u8"СТАРЫЙ", false}};  // no valid date: no validity
  for (const Case& c : cases) {
    EXPECT_EQ(Win1251ToUtf8(Value("sqlref_dated", {"code"}, {LiteralKey("840")}, "name", c.date)),
              reinterpret_cast<const char*>(c.want))
        << c.date;
    EXPECT_EQ(Info().OutOfValidity, c.outOfValidity) << c.date;
  }
}

// A NULL bound is not tested, as an empty date of a DBF row: rows without
// validity dates (the SQL twins of the kit's references) are valid on every day.
TEST_F(SqlRefOnTheCluster, ValueWithAnOpenBound) {
  struct Case {
    const char* table;
    std::vector<std::string> fields;
    TRefKeys values;
    const char* column;
    const char* date;
    const char8_t* want;
    bool outOfValidity;
  };
  const Case cases[] = {
      {"sqlref_pair", {"inn", "kpp"}, {LiteralKey("7701"), LiteralKey("770101")}, "name", "15.06.2024", u8"ПЕРВЫЙ", false},  // both NULL
      {"sqlref_dated", {"code"}, {LiteralKey("978")}, "name", "01.01.2099", u8"ЕВРО", false},  // open end
      {"sqlref_dated", {"code"}, {LiteralKey("978")}, "name", "15.06.2023", u8"ЕВРО", true},   // before the start
      {"countrs", {"alfa2"}, {LiteralKey("CN")}, "descr", "20.01.2026", u8"РАЗВИВ РНБ", false}};
  for (const Case& c : cases) {
    EXPECT_EQ(Win1251ToUtf8(Value(c.table, c.fields, c.values, c.column, c.date)),
              reinterpret_cast<const char*>(c.want))
        << c.table << " " << c.date;
    EXPECT_EQ(Info().OutOfValidity, c.outOfValidity) << c.table << " " << c.date;
  }
}

struct TFindingWant {
  int code;
  const char* box;
  const char8_t* required;
  int level;
};

struct TCheckCase {
  const char* name;
  const char* table;
  std::vector<std::string> fields;
  TRefKeys values;
  const char* date;
  bool warnIfMissing;
  bool found;
  const char8_t* codes;
  std::vector<TFindingWant> findings;
  const char* dateText;  // %D of the last finding
};

TEST_F(SqlRefOnTheCluster, CheckInEveryBranch) {
  const TCheckCase cases[] = {
      {"single key found", "ns_dul", {"KOD"}, {BoxKey("B1")}, "", false, true, u8"", {}, ""},
      {"single key, empty box", "ns_dul", {"KOD"}, {BoxKey("B2")}, "", false, false, u8"[1||]", {{1, "B2", u8"", 1}}, ""},
      {"single key, no row", "ns_dul", {"KOD"}, {BoxKey("B4")}, "", false, false, u8"[4|||1]", {{4, "B4", u8"", 1}}, ""},
      {"single key, no row, as warning", "ns_dul", {"KOD"}, {BoxKey("B4")}, "", true, false, u8"[4|||1]",
       {{4, "B4", u8"", 2}}, ""},
      {"three boxes: the first is the key", "ns_dul", {"ABBREV", "KOD", "KRNAME"}, {BoxKey("B3"), BoxKey("B4"), BoxKey("B2")}, "", false,
       false, u8"[5|21|KOD|1][1|ПАСПОРТ ГРАЖДАНИНА РОССИЙСКОЙ ФЕДЕРАЦИИ|KRNAME]",
       {{5, "B4", u8"21", 1}, {1, "B2", u8"ПАСПОРТ ГРАЖДАНИНА РОССИЙСКОЙ ФЕДЕРАЦИИ", 1}}, ""},
      {"fixed condition, box differs", "ns_dul", {"KOD", "ABBREV"}, {LiteralKey("10"), BoxKey("B3")}, "", false, false,
       u8"[5|ИН.ПАСП|ABBREV|1]", {{5, "B3", u8"ИН.ПАСП", 1}}, ""},
      {"fixed condition, box empty", "ns_dul", {"KOD", "ABBREV"}, {LiteralKey("10"), BoxKey("B2")}, "", false, false,
       u8"[1|ИН.ПАСП|ABBREV]", {{1, "B2", u8"ИН.ПАСП", 1}}, ""},
      {"fixed condition, box agrees", "ns_dul", {"KOD", "ABBREV"}, {LiteralKey("21"), BoxKey("B3")}, "", false, true, u8"", {}, ""},
      {"fixed condition, no row", "ns_dul", {"KOD", "ABBREV"}, {LiteralKey("77"), BoxKey("B3")}, "", true, false, u8"[4||]",
       {{4, "B3", u8"", 2}}, ""},
      // A box the document lacks reads blank: nothing stands on it.
      {"box the document lacks reads blank", "ns_dul", {"KOD"}, {BoxKey("G999")}, "", false, false, u8"[1||]", {}, ""},
      {"key column the table lacks is skipped", "ns_dul", {"NOSUCH", "KOD", "ABBREV"}, {LiteralKey("1"), LiteralKey("21"), BoxKey("B3")}, "",
       false, true, u8"", {}, ""},
      {"quote in a literal", "sqlref_kinds", {"s_code"}, {LiteralKey("O'BRIEN")}, "", false, true, u8"", {}, ""},
      {"after the validity", "sqlref_dated", {"code"}, {BoxKey("B11")}, "01.01.2020", false, true, u8"[87|31.12.2015|]",
       {{87, "B11", u8"", 1}}, "31.12.2015"},
      {"before the validity", "sqlref_dated", {"code"}, {BoxKey("B11")}, "01.01.2005", false, true, u8"[88|01.01.2010|]",
       {{88, "B11", u8"", 1}}, "01.01.2010"},
      {"open end", "sqlref_dated", {"code"}, {BoxKey("B13")}, "01.01.2099", false, true, u8"", {}, ""},
      {"validity without a compared box", "sqlref_dated", {"code"}, {LiteralKey("156")}, "01.01.2020", false, true,
       u8"[87|31.12.2015|]", {}, ""},
      {"pair found", "sqlref_pair", {"INN", "KPP"}, {BoxKey("B6"), BoxKey("B7")}, "", false, true, u8"", {}, ""},
      {"pair: first matches, second differs", "sqlref_pair", {"INN", "KPP"}, {BoxKey("B6"), BoxKey("B8")}, "", false, false,
       u8"[5|770101|KPP|1]", {{5, "B8", u8"770101", 1}}, ""},
      {"pair: second matches, first differs", "sqlref_pair", {"INN", "KPP"}, {BoxKey("B12"), BoxKey("B10")}, "", false, false,
       u8"[5|5029|INN|1]", {{5, "B12", u8"5029", 1}}, ""},
      {"pair: neither", "sqlref_pair", {"INN", "KPP"}, {BoxKey("B4"), BoxKey("B8")}, "", true, false, u8"[4||INN|1][4||KPP|1]",
       {{4, "B4", u8"", 2}, {4, "B8", u8"", 2}}, ""},
      {"pair: first empty", "sqlref_pair", {"INN", "KPP"}, {BoxKey("B2"), BoxKey("B8")}, "", false, false, u8"[1||INN][4||KPP|1]",
       {{1, "B2", u8"", 1}, {4, "B8", u8"", 1}}, ""},
      {"pair: both empty, no query", "sqlref_pair", {"INN", "KPP"}, {BoxKey("B2"), BoxKey("B2")}, "", false, false,
       u8"[1||INN][1||KPP]", {{1, "B2", u8"", 1}, {1, "B2", u8"", 1}}, ""},
      {"pair out of validity", "sqlref_pair", {"INN", "KPP"}, {BoxKey("B9"), BoxKey("B10")}, "01.01.2021", false, true,
       u8"[87|31.12.2020|]", {{87, "B9", u8"", 1}}, "31.12.2020"},
      {"pair within validity", "sqlref_pair", {"INN", "KPP"}, {BoxKey("B9"), BoxKey("B10")}, "01.06.2020", false, true, u8"", {},
       ""},
  };
  for (const TCheckCase& c : cases) {
    ClearFindings();
    std::string codes = "old";
    const bool found = CheckSqlRefValues(rt(), true, c.table, c.fields, c.warnIfMissing, c.date, codes, c.values);
    EXPECT_EQ(found, c.found) << c.name;
    EXPECT_EQ(Win1251ToUtf8(codes), reinterpret_cast<const char*>(c.codes)) << c.name;
    ASSERT_EQ(Findings(), static_cast<int>(c.findings.size())) << c.name;
    for (std::size_t i = 0; i < c.findings.size(); ++i) {
      const TDocError& f = Finding(static_cast<int>(i));
      EXPECT_EQ(f.Code, c.findings[i].code) << c.name;
      EXPECT_EQ(f.FieldPath, c.findings[i].box) << c.name;
      EXPECT_EQ(Win1251ToUtf8(f.RequiredValue), reinterpret_cast<const char*>(c.findings[i].required)) << c.name;
      EXPECT_EQ(f.Level, c.findings[i].level) << c.name;
    }
    if (*c.dateText) {
      EXPECT_NE(Finding(Findings() - 1).Message.find(c.dateText), std::string::npos) << c.name;
    }
    EXPECT_EQ(Info().RefName, std::string("SQL:") + c.table) << c.name;
    EXPECT_FALSE(Info().RefMissing) << c.name;
  }
}

TEST_F(SqlRefOnTheCluster, CheckWithoutReportLevelsAndErrors) {
  std::string codes;
  // Without report the codes are the same and nothing is recorded.
  EXPECT_FALSE(CheckSqlRefValues(rt(), false, "ns_dul", {"KOD"}, false, "", codes, {BoxKey("B4")}));
  EXPECT_EQ(codes, "[4|||1]");
  EXPECT_EQ(Findings(), 0);
  // A warning reference: level 2 in the codes and the findings.
  rt().ErrorStrings.WarningRefs = "NS_*";
  EXPECT_FALSE(CheckSqlRefValues(rt(), true, "ns_dul", {"KOD", "ABBREV"}, false, "", codes, {LiteralKey("10"), BoxKey("B3")}));
  EXPECT_EQ(Win1251ToUtf8(codes), S(u8"[5|ИН.ПАСП|ABBREV|2]"));
  ASSERT_EQ(Findings(), 1);
  EXPECT_EQ(Finding(0).Level, 2);
  // A value that is no number for a number column: the error flag, no finding.
  ClearFindings();
  EXPECT_FALSE(CheckSqlRefValues(rt(), true, "sqlref_kinds", {"n_int", "name"}, false, "", codes, {LiteralKey("x1"), BoxKey("B3")}));
  EXPECT_TRUE(Info().RefMissing);
  EXPECT_EQ(codes, "[4||]");
  EXPECT_NE(run_.Log().find(U8(u8"Поиск в SQL справочнике sqlref_kinds вызвал ошибку: ")), std::string::npos);
  // Not connected: nothing is asked.
  CloseSqlConnections(rt());
  EXPECT_FALSE(CheckSqlRefValues(rt(), true, "ns_dul", {"KOD"}, false, "", codes, {BoxKey("B4")}));
  EXPECT_EQ(codes, "");
  EXPECT_NE(run_.Log().find(U8(u8"Проверка по SQL справочнику ns_dul невозможна. Нет подключения")), std::string::npos);
  std::string result = "x";
  GetSqlRefValue(rt(), "ns_dul", {"KOD"}, result, false, false, "", "ABBREV", {BoxKey("B1")});
  EXPECT_EQ(result, "");
}

// The check run's lookups with the reference listed in SqlRef ask the SQL
// table and give the findings and values of its DBF twin.
TEST_F(SqlRefOnTheCluster, TheReferenceLookupsServeSqlRefFromSql) {
  std::string kit;
  ASSERT_TRUE(ReadWholeFile(std::string(FERIAN_SOURCE_DIR) + "/samples/zorvel/Ref/ns_dul.dbf.txt", kit));
  std::string bytes, error;
  ASSERT_TRUE(BuildDbfFromText(kit, bytes, error)) << error;
  run_.dir.Write("ref/ns_dul.dbf", bytes);

  struct Outcome {
    bool check;
    std::vector<std::pair<int, std::string>> findings;
    std::string name;
    std::string abbrev;
  };
  auto ask = [&]() {
    ClearFindings();
    rt().LookupCache.Clear();
    Outcome o;
    o.check = CheckRefValues(rt(), "ns_dul.dbf", {"KOD", "ABBREV"}, {LiteralKey("10"), BoxKey("B3")}, "", TRefCheckOptions{});
    CheckRefValues(rt(), "ns_dul.dbf", {"KOD"}, {BoxKey("B4")}, "", TRefCheckOptions{});
    for (int i = 0; i < Findings(); ++i) o.findings.emplace_back(Finding(i).Code, Finding(i).FieldPath + "=" + Finding(i).RequiredValue);
    o.name = GetRefFieldValue(rt(), "ns_dul.dbf", {"KOD"}, {BoxKey("B1")}, "KRNAME");
    o.abbrev = GetRefFieldValue(rt(), "ns_dul.dbf", {"KOD"}, {LiteralKey("12")}, "ABBREV");
    return o;
  };
  rt().GTDSetup.SqlRef = "";
  const Outcome dbf = ask();
  EXPECT_EQ(Info().RefName, "ns_dul.dbf");
  rt().GTDSetup.SqlRef = "REG_TI,NS_DUL";
  const Outcome sql = ask();
  EXPECT_EQ(Info().RefName, "SQL:ns_dul");
  EXPECT_EQ(sql.check, dbf.check);
  EXPECT_EQ(sql.findings, dbf.findings);
  EXPECT_EQ(sql.name, dbf.name);
  EXPECT_EQ(sql.abbrev, dbf.abbrev);
  EXPECT_EQ(Win1251ToUtf8(sql.abbrev), S(u8"ВНЖ"));
  ASSERT_EQ(sql.findings.size(), 2u);
  EXPECT_NE(run_.Log().find(U8(u8" Обработка SQL справочника ns_dul завершена")), std::string::npos);
  // A repeated check is answered from the run's cache with the same findings.
  ClearFindings();
  CheckRefValues(rt(), "ns_dul.dbf", {"KOD"}, {BoxKey("B4")}, "", TRefCheckOptions{});
  ASSERT_EQ(Findings(), 1);
  EXPECT_EQ(Finding(0).Code, 4);
  EXPECT_EQ(Finding(0).FieldPath, "B4");
}

// A compared box against the row found reads one way in every reference
// check, the DBF file's and its SQL twin's: letter case and blanks at the end
// of the row's value do not count, and a row without a value for the box's
// field (empty or NULL) says nothing about the box.
TEST_F(SqlRefOnTheCluster, BoxesAgainstTheRowAsTheDbfTwinReadsThem) {
  std::string bytes, error;
  ASSERT_TRUE(BuildDbfFromText(reinterpret_cast<const char*>(
                                   u8"field KOD C 2\nfield ABBREV C 10\nrow 31 | Загран\nrow 32 | \nrow 33 | \n"
                                   u8"row 34 | ЗАГРАН\nrow 35 | ВНЖ\n"),
                               bytes, error))
      << error;
  run_.dir.Write("ref/sqlref_twin.dbf", bytes);

  struct Case {
    const char* name;
    TRefKeys values;  // of the key fields KOD and ABBREV
    bool found;
    std::vector<std::pair<int, std::string>> findings;  // code, box=required value (upper case)
    std::vector<std::string> fields = {"KOD", "ABBREV"};
  };
  const Case cases[] = {
      {"another letter case", {LiteralKey("31"), BoxKey("B14")}, true, {}},
      {"the row's value empty", {LiteralKey("32"), BoxKey("B14")}, true, {}},
      {"the row's value NULL", {LiteralKey("33"), BoxKey("B14")}, true, {}},
      {"blanks at the end of the row's value", {LiteralKey("34"), BoxKey("B14")}, true, {}},
      {"another value", {LiteralKey("35"), BoxKey("B14")}, false, {{5, "B14=" + U8(u8"ВНЖ")}}},
      {"an empty box", {LiteralKey("35"), BoxKey("B2")}, false, {{1, "B2=" + U8(u8"ВНЖ")}}},
      {"pair in another letter case", {BoxKey("B15"), BoxKey("B14")}, true, {}},
      {"pair: the second differs", {BoxKey("B15"), BoxKey("B3")}, false, {{5, "B3=" + U8(u8"ЗАГРАН")}}},
      // The rows are searched as they are compared: by the box in another
      // letter case too.
      {"pair: only the second found, in another letter case", {BoxKey("B1"), BoxKey("B14")}, false, {{5, "B1=31"}}},
      {"one key in another letter case", {BoxKey("B14")}, true, {}, {"ABBREV"}},
      {"a fixed value in another letter case", {LiteralKey(U8(u8"внж")), BoxKey("B15")}, false, {{5, "B15=35"}}, {"ABBREV", "KOD"}},
  };
  for (const char* sqlRef : {"", "SQLREF_TWIN"}) {
    rt().GTDSetup.SqlRef = sqlRef;
    for (const Case& c : cases) {
      const std::string name = std::string(c.name) + (*sqlRef ? " (SQL)" : " (DBF)");
      ClearFindings();
      rt().LookupCache.Clear();
      EXPECT_EQ(CheckRefValues(rt(), "sqlref_twin.dbf", c.fields, c.values, "", TRefCheckOptions{}), c.found)
          << name;
      EXPECT_EQ(Info().RefName, *sqlRef ? "SQL:sqlref_twin" : "sqlref_twin.dbf") << name;
      std::vector<std::pair<int, std::string>> findings;
      for (int i = 0; i < Findings(); ++i)
        findings.emplace_back(Finding(i).Code, Finding(i).FieldPath + "=" + AnsiUpperCase(Finding(i).RequiredValue));
      EXPECT_EQ(findings, c.findings) << name;
    }
  }
}

}  // namespace
}  // namespace ferian::db

namespace ferian::db {
namespace {

// The search of a text key finds the rows as the reference checks compare
// them, on every kind: letter case and blanks at the end of the column's
// value do not count, Russian letters (Ё too) included, also on SQLite,
// whose own UPPER knows only Latin letters, and on a PostgreSQL database of
// the "C" locale.
TEST(SqlRefTextCondition, FindsTheValueInAnyLetterCaseOnEveryKind) {
  struct Case {
    const char8_t* value;
    const char* kods;
  };
  const Case cases[] = {{u8"ЗАГРАН", "31,34"}, {u8"загран", "31,34"}, {u8"ЁЛКА", "35"}, {u8"ёлка", "35"},
                        {u8"внж", "36"},       {u8"ВН", ""},           {u8"it's", "37"}};
  auto run = [&](ferian::db::TDbConnection& connection, std::uint8_t kind, const char* name) {
    connection.Execute(U8(u8"INSERT INTO twin VALUES ('31', 'Загран'), ('34', 'ЗАГРАН   '), ('35', 'Ёлка'), "
                          u8"('36', 'ВНЖ'), ('37', 'IT''S'), ('38', NULL)"));
    for (const Case& c : cases) {
      TSqlStatement st(kind);
      st << "Select [kod] From [twin] Where ";
      AppendSameRefTextCondition(st, "abbrev", U8(c.value));
      st << " Order by [kod]";
      TDbRecordSet rows = st.Query(connection);
      std::string kods;
      for (rows.First(); !rows.Eof(); rows.Next()) kods += (kods.empty() ? "" : ",") + rows.AsText(0);
      EXPECT_EQ(kods, c.kods) << name << " " << S(c.value);
    }
  };
  ferian::testing::TempDir dir;
  auto lite = ferian::testing::OpenSqliteDialectFixture(dir.File("twin.db"), ferian::testing::THook::Dialect);
  lite->Execute("CREATE TABLE twin (kod varchar(2), abbrev varchar(10))");
  run(*lite, dbSqlite, "SQLite");
  std::string skip;
  auto pg = ferian::testing::OpenPgDialectFixture(skip, ferian::testing::THook::Dialect);
  if (!pg) GTEST_SKIP() << skip;
  pg->Execute("CREATE TEMP TABLE twin (kod varchar(2), abbrev varchar(10))");
  run(*pg, dbPgSql, "PostgreSQL");
}

// Whether a table serves and which columns it has are asked once per run: a
// change of the table shows only in the next run.
TEST(SqlRefRunMemory, PresenceAndColumnsAreRememberedUntilTheRunEnds) {
  std::string skip;
  const std::string cluster = PgClusterInfo(skip);
  if (cluster.empty()) GTEST_SKIP() << skip;
  ferian::testing::TScratchPgDatabase scratch(cluster);
  scratch.Execute("CREATE TABLE memo_ref (code varchar(3), name varchar(10)); INSERT INTO memo_ref VALUES ('1', 'A')");
  TSqlModeRun run;
  run.WriteZrvIni(TSqlModeRun::ClusterLines(cluster, scratch.Name(), "ferian_trust"));
  run.rt.GTDSetup.SqlMode = true;
  ConnectSqlServer(run.rt);
  ASSERT_NE(DeclConnectionOf(run.rt), nullptr) << Win1251ToUtf8(run.Log());
  auto value = [&] {
    std::string result;
    GetSqlRefValue(run.rt, "memo_ref", {"code"}, result, false, false, "", "name", {LiteralKey("1")});
    return result;
  };
  EXPECT_FALSE(IsSqlRefMissing(run.rt, "memo_ref"));
  EXPECT_EQ(value(), "A");
  scratch.Execute("DELETE FROM memo_ref; ALTER TABLE memo_ref RENAME COLUMN name TO title");
  // Remembered: still present, and the old column is asked for (a database error now).
  EXPECT_FALSE(IsSqlRefMissing(run.rt, "memo_ref"));
  EXPECT_EQ(value(), "");
  EXPECT_TRUE(run.rt.CheckState.RefInfo.RefMissing);
  // Both lines of the presence question are written each time.
  const std::string log = run.Log();
  std::size_t asked = 0;
  for (std::size_t at = log.find(U8(u8" Проверка наличия SQL справочника memo_ref")); at != std::string::npos;
       at = log.find(U8(u8" Проверка наличия SQL справочника memo_ref"), at + 1))
    ++asked;
  EXPECT_EQ(asked, 2u);
  // A new run asks again.
  run.rt.ResetStates();
  EXPECT_TRUE(IsSqlRefMissing(run.rt, "memo_ref"));
  EXPECT_EQ(value(), "");
  EXPECT_FALSE(run.rt.CheckState.RefInfo.RefMissing);
  EXPECT_NE(run.Log().find(U8(u8"в SQL справочнике не найденыв некоторые поля поиск отменен")), std::string::npos);
  CloseSqlConnections(run.rt);
}

// A reference kept in a fixed-width text column: the server pads its values
// with blanks to the column's width, the DBF twin gives them without; the
// lookups give the same value from either, one and all matches alike.
TEST(SqlRefFixedWidthColumns, ValuesAsTheDbfTwinGivesThem) {
  std::string skip;
  const std::string cluster = PgClusterInfo(skip);
  if (cluster.empty()) GTEST_SKIP() << skip;
  ferian::testing::TScratchPgDatabase scratch(cluster);
  scratch.Execute("CREATE TABLE units (code char(3), name10 char(13)); "
                  "INSERT INTO units VALUES ('796', 'PCS'), ('112', 'L'), ('112', ''), ('112', 'LITRE')");
  TSqlModeRun run;
  run.WriteZrvIni(TSqlModeRun::ClusterLines(cluster, scratch.Name(), "ferian_trust"));
  run.rt.GTDSetup.SqlMode = true;
  ConnectSqlServer(run.rt);
  ASSERT_NE(DeclConnectionOf(run.rt), nullptr) << Win1251ToUtf8(run.Log());
  std::string bytes, error;
  ASSERT_TRUE(BuildDbfFromText("field CODE C 3\nfield NAME10 C 13\nrow 796 | PCS\nrow 112 | L\nrow 112 | \n"
                               "row 112 | LITRE\n",
                               bytes, error))
      << error;
  run.dir.Write("ref/Units.Dbf", bytes);
  struct Case {
    const char* code;
    TRefMatches matches;
    const char* want;
  };
  const Case cases[] = {{"796", TRefMatches::First, "PCS"},
                        {"112", TRefMatches::First, "L"},
                        {"112", TRefMatches::All, "L;LITRE"},
                        {"999", TRefMatches::First, ""}};
  for (const char* sqlRef : {"", "UNITS"}) {
    run.rt.GTDSetup.SqlRef = sqlRef;
    run.rt.LookupCache.Clear();
    for (const Case& c : cases) {
      for (int asked = 0; asked < 2; ++asked)  // the second answer from the run's cache
        EXPECT_EQ(GetRefFieldValue(run.rt, "Units.Dbf", {"CODE"}, {LiteralKey(c.code)}, "NAME10", {}, TRefDirection::Forward,
                                   c.matches),
                  c.want)
            << (*sqlRef ? "SQL " : "DBF ") << c.code << " " << asked;
      EXPECT_EQ(run.rt.CheckState.RefInfo.RefName, *sqlRef ? "SQL:Units" : "Units.Dbf");
    }
  }
  CloseSqlConnections(run.rt);
}

}  // namespace
}  // namespace ferian::db
