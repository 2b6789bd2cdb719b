#include "checks/goods/frame/mainparams.h"

#include <gtest/gtest.h>

#include "checklib/declaration/holders.h"
#include "checks/goods/header/headerboxes.h"
#include "core/startup/settings.h"
#include "tests/checks/goods/goods_fixture.h"

using namespace ferian;
using namespace ferian::testing;

namespace {

using TBoxes = std::vector<std::pair<std::string, std::string>>;

// A declaration whose header boxes the test names (text fields, Windows-1251
// values); goods and sub-tables as each test adds them.
class MainParamsTest : public GoodsFixture {
 protected:
  MainParamsTest() {
    rt.RefDir = dir.File("ref/");
    ForceDirectories(rt.RefDir);
  }
  void Header(const TBoxes& boxes) {
    std::string fields;
    std::string row = "row ";
    bool first = true;
    for (const auto& [field, value] : boxes) {
      fields += "field " + field + " C 20\n";
      row += (first ? "" : " | ") + value;
      first = false;
    }
    // The builder reads UTF-8.
    header = Win1251ToUtf8(fields + row + "\n");
  }

  // A linked customs value declaration of the kind: its header sbrhead.dbf
  // (the method, or no record) and its goods table sbrsstc.dbf (currency,
  // invoice value in roubles).
  // A value of nullptr: the declaration has no goods table.
  void AddLinked(const char* kind, const char* method, const char* currency, const char* value) {
    const std::string folder = "dts" + IntToStr(static_cast<long long>(doc.Linked.size())) + "/";
    const std::string head = Table(folder + "sbrhead.dbf", std::string("field NMet N 2\nfield NMET6 N 2\n") +
                                                              (*method ? std::string("row ") + method + " | 0\n" : ""));
    std::vector<std::string> tables{head};
    if (value)
      tables.push_back(Table(folder + "sbrsstc.dbf", std::string("field G32 N 3\nfield D11_KODV C 3\nfield D11_R N 15 2\n") +
                                                        "row 1 | " + currency + " | " + value + "\n"));
    auto linked = std::make_unique<TCheckDoc>();
    linked->KindCode = kind;
    linked->Tables = MakeOwned<TDBFBase>(rt);
    ASSERT_TRUE(linked->Tables->OpenTables(false, tables, ""));
    doc.Linked.push_back(std::move(linked));
  }

  // The fee preference of low-value goods under 200 euro at a rate of 100
  // (customs value in roubles), with no payments declared; the result.
  std::string LowValueFeePreference(double customsValue) {
    info->EurRate = 100;
    info->EurUnits = 1;
    info->InvoiceTotal = 0;
    info->CustomsValueTotal = customsValue;
    rt.GTDSetup.PrefMinEURO = 200;
    rt.GTDSetup.PrefNs22 = 1;
    rt.GTDSetup.DTS2NS = false;
    rt.GTDSetup.NSClearPay = true;
    unit.TransportDocCount = 1;
    SetFeePreferenceGTD(rt, unit);
    return info->FeePreference;
  }

  TGtdInfo& Run() {
    Open();
    info = std::make_unique<TGtdInfo>();
    unit.Info = info.get();
    unit.Doc = &doc;
    unit.SetFillBoxes(kGtdBoxes);
    MarkLog();
    SetMainParametersGTD(rt, unit);
    return *info;
  }

  std::unique_ptr<TGtdInfo> info;
};

}  // namespace

TEST_F(MainParamsTest, DirectionProcedureAndDate) {
  struct Case {
    const char* g011;
    const char* g0121;
    const char* g072;
    const char* direction;
    const char* procedure;
    const char* date;
  } cases[] = {
      {"ТТ"_w, "40", "19.01.2026", "ИМ"_w, "40", "19.01.2026"},
      {"ЭК"_w, "", "19.01.2026", "ЭК"_w, "10", "19.01.2026"},
      {"ИМ"_w, "", "31.02.2026", "ИМ"_w, "40", "20.01.2026"},  // no such day: today
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.g072);
    Header({{"G072", c.g072}, {"G011", c.g011}, {"G0121", c.g0121}, {"G07", "ВДТ"_w}});
    const TGtdInfo& result = Run();
    EXPECT_EQ(result.Direction, c.direction);
    EXPECT_EQ(result.Procedure, c.procedure);
    EXPECT_EQ(result.DeclDate, c.date);
  }
}

// The codes of the header are the boxes' values, in capitals as every box
// reads them: "cif" is the terms "CIF" that box 20 compares, "usd" the US
// dollar whose declared rate is taken, "вдт" the declaration type "ВДТ".
TEST_F(MainParamsTest, HeaderCodesInSmallLetters) {
  Table("ref/Currency.Dbf",
        "field VNM C 3\nfield CODE C 3\nfield DATE D\nfield NUM N 5\nfield M_RATE N 12 4\n"
        "row USD | 840 | 20.01.2026 | 1 | 78.3150\nrow EUR | 978 | 20.01.2026 | 1 | 91.0000\n"
        "row RUB | 643 | 20.01.2026 | 1 | 1.0000\n");
  Header({{"G072", "20.01.2026"}, {"G011", "ИМ"_w}, {"G07", "вдт"_w}, {"G0131", "эд"_w}, {"G202", "cif"},
          {"G221", "usd"}, {"G23", "80"}});
  const TGtdInfo& result = Run();
  EXPECT_EQ(result.DeclType, "ВДТ"_w);
  EXPECT_EQ(result.FormKind, "ЭД"_w);
  EXPECT_EQ(result.DeliveryTerms, "CIF");
  EXPECT_EQ(result.DeliveryTermsCode, "CIF");
  EXPECT_EQ(result.CurrencyCode, "USD");
  EXPECT_EQ(result.CurrencyNumCode, "840");
  EXPECT_EQ(result.UsdRate, 80);  // the declaration's rate, not the reference's
  EXPECT_EQ(result.ContractCurrency, "USD");  // box 22 compares it with G221 in capitals
  Header({{"G072", "20.01.2026"}, {"G011", "ИМ"_w}, {"G221", "rub"}, {"G23", "1.5"}});
  EXPECT_EQ(Run().CurrencyCode, "RUB");
  EXPECT_EQ(info->CurrencyRate, 1);
}

TEST_F(MainParamsTest, CompanionProgramTakesToday) {
  Header({{"G072", "19.01.2026"}, {"G011", "ИМ"_w}});
  rt.SiblingPresent = true;
  EXPECT_EQ(Run().DeclDate, "20.01.2026");
}

TEST_F(MainParamsTest, ProcedureDetailsOfBox37) {
  struct Case {
    const char* g37;
    const char* procedure;
    const char* prev;
    const char* features;
  } cases[] = {
      {"4000000", "40", "00", "000"},
      {"4031010", "00", "00", "010"},
      {"4031000", "40", "31", "000"},
      {"4010000", "40", "00", "000"},  // 10 under 40 is neutral
      {"40", "40", "00", "000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.g37);
    Header({{"G072", "20.01.2026"}, {"G011", "ИМ"_w}, {"G0121", "40"}});
    SubTable("DBRTOVAR.DBF", std::string("field G32 N 3\nfield G37 C 7\nrow 1 | ") + c.g37 + "\n");
    const TGtdInfo& result = Run();
    EXPECT_EQ(result.Procedure, c.procedure);
    EXPECT_EQ(result.PrevProcedure, c.prev);
    EXPECT_EQ(result.Features, c.features);
  }
}

TEST_F(MainParamsTest, OriginOfTheGoods) {
  struct Case {
    const char* rows;
    const char* origin;
    const char* logLine;
  } cases[] = {
      {"row 1 | CN\nrow 2 | \nrow 3 | CN\n", "CN", "   Код страны происхождения: CN\r\n"_w},
      {"row 1 | CN\nrow 2 | DE\n", "", "   Код страны происхождения: Разные\r\n"_w},
      {"row 1 | \nrow 2 | \n", "00", "   Код страны происхождения: 00\r\n"_w},
      {"row 1 | cn\nrow 2 | CN\n", "CN", "   Код страны происхождения: CN\r\n"_w},  // one origin, in capitals
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rows);
    Header({{"G072", "20.01.2026"}, {"G011", "ИМ"_w}});
    SubTable("DBRTOVAR.DBF", std::string("field G32 N 3\nfield G34 C 2\n") + c.rows);
    const TGtdInfo& result = Run();
    EXPECT_EQ(result.OriginCountry, c.origin);
    EXPECT_NE(NewLog().find(c.logLine), std::string::npos);
  }
}

TEST_F(MainParamsTest, DeliveryTermsOfTheRows) {
  struct Case {
    const char* rows;
    std::string terms;
    const char* code;
  } cases[] = {
      {"row 1 | FCA | A\nrow 2 | FCA | A\n", "FCA", "CPT"},
      {"row 1 | FCA | A\nrow 2 | DAP | A\n", "РАЗНЫЕ"_w, "---"},
      {"row 1 | FCA | A\nrow 2 | FCA | B\n", "РАЗНЫЕ"_w, "FCA"},
      {"row 1 | fca | A\nrow 2 | FCA | A\n", "FCA", "CPT"},  // one code, in capitals
      {"row 1 | cfr | A\nrow 2 | CFR | B\n", "РАЗНЫЕ"_w, "CFR"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rows);
    Header({{"G072", "20.01.2026"}, {"G011", "ИМ"_w}, {"G202", "CPT"}});
    SubTable("DBRTERMS.DBF", std::string("field G32 N 3\nfield TERMS C 3\nfield TERMSPOINT C 10\n") + c.rows);
    const TGtdInfo& result = Run();
    EXPECT_EQ(result.DeliveryTerms, c.terms);
    EXPECT_EQ(result.DeliveryTermsCode, c.code);
  }
}

TEST_F(MainParamsTest, ManyTermsRowsStopAtTheFirstDifference) {
  std::string rows = "field TERMS C 3\n";
  for (int n = 0; n < 10000; ++n) rows += n == 5000 ? "row DAP\n" : "row FCA\n";
  Header({{"G072", "20.01.2026"}, {"G011", "ИМ"_w}});
  SubTable("DBRTERMS.DBF", rows);
  const TGtdInfo& result = Run();
  EXPECT_EQ(result.DeliveryTerms, std::string("РАЗНЫЕ"_w));
  EXPECT_EQ(result.DeliveryTermsCode, "---");
}

TEST_F(MainParamsTest, RoubleDeclarationHasUnitRates) {
  Header({{"G072", "20.01.2026"}, {"G011", "ИМ"_w}, {"G221", "RUB"}, {"G23", "abc"}});
  const TGtdInfo& result = Run();
  EXPECT_EQ(result.CurrencyCode, "RUB");
  EXPECT_EQ(result.CurrencyRate, 1);
  EXPECT_EQ(result.RefCurrencyRate, 1);
  EXPECT_EQ(result.RefRateDate, result.RateDate);
  EXPECT_EQ(result.UsdRate, 1);  // no reference: 1
  EXPECT_EQ(result.EurUnits, 1);
}

TEST_F(MainParamsTest, RateRowOfNoUnitsCountsAsOne) {
  Table("ref/Currency.Dbf",
        "field VNM C 3\nfield CODE C 3\nfield DATE D\nfield NUM N 5\nfield M_RATE N 12 4\n"
        "row USD | 840 | 20.01.2026 | 1 | 78.3150\n"
        "row JPY | 392 | 20.01.2026 | 0 | 0.5000\n"
        "row EUR | 978 | 20.01.2026 | 1 | 91.0000\n");
  Header({{"G072", "20.01.2026"}, {"G011", "ИМ"_w}, {"G221", "JPY"}, {"G23", "0.5"}, {"G222", "1000"}});
  const TGtdInfo& result = Run();
  EXPECT_EQ(result.CurrencyCode, "JPY");
  EXPECT_EQ(result.RefCurrencyRate, 0.5);
  EXPECT_EQ(result.CurrencyUnits, 1);  // not 0: no amount divided by it becomes infinite
  EXPECT_EQ(result.UsdRate, 78.315);
  EXPECT_EQ(result.EurRate, 91);
}

TEST_F(MainParamsTest, BallFileOverridesTheRatesWithTheCompanionProgram) {
  Table("ref/Currency.Dbf",
        "field VNM C 3\nfield CODE C 3\nfield DATE D\nfield NUM N 5\nfield M_RATE N 12 4\n"
        "row USD | 840 | 20.01.2026 | 1 | 78.3150\nrow EUR | 978 | 20.01.2026 | 1 | 91.0000\n");
  rt.ParvekDir = dir.File("Parvek/");
  ForceDirectories(rt.ParvekDir);
  dir.Write("Parvek/ball.chk", "[GTD]\r\nValKurs=80.5\r\nUsdKurs=79.25\r\nEurKurs=abc\r\n");
  struct Case {
    bool sibling;
    double currency, usd, eur;
    const char* usdText;
  } cases[] = {
      {false, 78.315, 78.315, 91, "78.315"},  // without the companion program the file is not read
      {true, 80.5, 79.25, 91, "79.25"},       // no number keeps the reference's rate
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sibling);
    rt.SiblingPresent = c.sibling;
    Header({{"G072", "20.01.2026"}, {"G011", "ИМ"_w}, {"G221", "USD"}, {"G23", "78.315"}});
    const TGtdInfo& result = Run();
    EXPECT_EQ(result.CurrencyRate, c.currency);
    EXPECT_EQ(result.UsdRate, c.usd);
    EXPECT_EQ(result.EurRate, c.eur);
    EXPECT_EQ(rt.CheckState.UsdText, c.usdText);
  }
}

TEST_F(MainParamsTest, InternationalCarriageAndBorderTransit) {
  struct Case {
    const char* direction;
    const char* g37;
    const char* transport;  // rows "NGR | VIDTRANS"
    bool carriage;
    bool transit;
    const char* g210 = nullptr;  // with G15, G15A and G212 blank and G210 a number field of this text
  } cases[] = {
      {"ИМ"_w, "4000000", "", true, false},            // neutral previous procedure
      {"ИМ"_w, "4070000", "", false, false},           // 70 before 40
      {"ИМ"_w, "4031000", "row 25 | 30\nrow 26 | 31\n", true, false},  // the same kind inside
      {"ИМ"_w, "4031000", "row 25 | 10\nrow 26 | 30\n", true, true},
      {"ЭК"_w, "1021000", "", false, false},
      {"ЭК"_w, "1010000", "row 18 | 30\n", true, true},  // 10 under 10 is neutral
      // The boxes of carriage decide: a blank number of G210 is no carriage.
      {"ИМ"_w, "4051000", "", false, false, ""},
      {"ИМ"_w, "4051000", "", true, false, "2"},
      {"ИМ"_w, "4051000", "row 21 | 30\n", true, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.g37) + " " + c.transport + " " + (c.g210 ? c.g210 : "-"));
    Header({{"G072", "20.01.2026"}, {"G011", c.direction}});
    if (c.g210)
      header = Win1251ToUtf8(std::string("field G072 C 20\nfield G011 C 20\nfield G15 C 20\nfield G15A C 2\n"
                                         "field G210 N 2\nfield G212 C 2\nrow 20.01.2026 | ") +
                             c.direction + " | | | " + c.g210 + " |\n");
    SubTable("DBRTOVAR.DBF", std::string("field G32 N 3\nfield G37 C 7\nrow 1 | ") + c.g37 + "\n");
    SubTable("DBRTRANS.DBF", std::string("field NGR C 2\nfield VIDTRANS C 2\n") + c.transport);
    const TGtdInfo& result = Run();
    EXPECT_EQ(result.InternationalCarriage, c.carriage);
    EXPECT_EQ(result.BorderTransit, c.transit);
    EXPECT_NE(NewLog().find(std::string("международная перевозка: "_w) + (c.carriage ? "Да"_w : "Нет"_w)), std::string::npos);
  }
}

// The transport kind of the first row (box 25's, else box 26's), read alike
// by the border-transit flag and by box 29, whatever the order of the rows:
// each case runs both members over the rows in both orders.
TEST_F(MainParamsTest, BorderTransitTakesTheTransportKindAsTheBoxesDo) {
  // Border and location offices differ: the transport kind decides; a kind
  // "10" leaves it to the transit rule, which finds no inland kind; a kind
  // "71" also frees box 29 from being declared.
  struct TCase {
    const char* rows[2];  // "NGR | VIDTRANS | G29", the same rows in two orders
    bool transit;
  };
  const TCase cases[] = {
      {{"row 26 | |\nrow 25 | 10 |\nrow 29 | | 10005020\n", "row 25 | 10 |\nrow 26 | |\nrow 29 | | 10005020\n"},
       false},
      {{"row 26 | 30 |\nrow 25 | |\nrow 29 | | 10005020\n", "row 25 | |\nrow 26 | 30 |\nrow 29 | | 10005020\n"},
       true},
      {{"row 26 | 71 |\nrow 25 | |\nrow 29 | | 10005020\n", "row 25 | |\nrow 26 | 71 |\nrow 29 | | 10005020\n"},
       false},
  };
  std::vector<std::vector<std::string>> box29;  // per case and order: box 29's findings
  for (const TCase& c : cases)
    for (const char* rows : c.rows) {
      SCOPED_TRACE(rows);
      Header({{"G072", "20.01.2026"}, {"G011", "ИМ"_w}, {"G3012", "10130010"}});
      SubTable("DBRTOVAR.DBF", "field G32 N 3\nfield G37 C 7\nrow 1 | 4031000\n");
      SubTable("DBRTRANS.DBF", std::string("field NGR C 2\nfield VIDTRANS C 2\nfield G29 C 8\n") + rows);
      doc.Errors.ClearDocErrors();
      const TGtdInfo& result = Run();
      ASSERT_TRUE(result.InternationalCarriage);
      EXPECT_EQ(result.BorderTransit, c.transit);
      CheckBorderOfficeBox29GTD(rt, unit);
      std::vector<std::string> found;
      for (int i = 0; i < Findings(); ++i)
        found.push_back(Finding(i).FieldPath + " " + Finding(i).BoxLabel + " " + IntToStr(Finding(i).Code));
      box29.push_back(found);
    }
  // Box 29 answers alike in both orders; the kind "71" frees it, the others do not.
  ASSERT_EQ(box29.size(), 6u);
  for (std::size_t i = 0; i < box29.size(); i += 2) EXPECT_EQ(box29[i], box29[i + 1]) << cases[i / 2].rows[0];
  EXPECT_NE(box29[4], box29[2]);
}

TEST_F(MainParamsTest, ListDeclaringTotals) {
  Header({{"G072", "20.01.2026"}, {"G011", "ИМ"_w}});
  SubTable("DBRTOVAR.DBF",
           "field G32 N 3\nfield G330 C 1\nfield G42 N 15 2\nfield G45 N 15 2\nfield G35 N 15 3\n"
           "row 1 | 1 | 300 | 3000 | 30\nrow 2 | | 100 | 1000 | 10\nrow 3 | | 200 | 2000 | 25\n");
  const TGtdInfo& result = Run();
  EXPECT_TRUE(result.ListDeclaring);
  EXPECT_TRUE(rt.CheckState.GoodsAsList);
  EXPECT_EQ(result.InvoiceTotal, 300);       // the summary item left out
  EXPECT_EQ(result.CustomsValueTotal, 3000);
  EXPECT_EQ(result.GrossMassTotal, 35);      // the summary differs from the items: left out
}

TEST_F(MainParamsTest, ContractOfBox44WithoutElectronicContract) {
  Header({{"G072", "20.01.2026"}, {"G011", "ИМ"_w}, {"G221", "RUB"}});
  SubTable("DBRTECHD.DBF", "field G32 N 3\nfield G441 C 5\nfield G443 D\nrow 1 | 03011 | 01.02.2020\n");
  const TGtdInfo& result = Run();
  EXPECT_EQ(result.ContractDate, "01.02.2020");
  EXPECT_EQ(result.AmountChangeDate, "01.02.2020");
  EXPECT_EQ(result.ContractCurrency, "RUB");
  EXPECT_NE(NewLog().find("   Дата контракта: 01.02.2020\r\n"_w), std::string::npos);
}

TEST_F(MainParamsTest, HeaderWithoutRecords) {
  header = "field G011 C 2\nfield G072 D\n";
  const TGtdInfo& result = Run();
  EXPECT_EQ(result.Direction, std::string("ИМ"_w));
  EXPECT_EQ(result.Procedure, "40");
  EXPECT_EQ(result.DeclDate, "20.01.2026");
}

TEST_F(MainParamsTest, FeePreference) {
  struct Case {
    double value;
    bool clearPay;
    const char* date;
    const char* preference;
    int roundMethod = 1;
  } cases[] = {
      {19000, true, "20.01.2026", "--"},
      {20001, true, "20.01.2026", "ОО"_w},
      {19000, false, "15.06.2019", "НС"_w},
      {19000, false, "16.06.2019", "ЭС"_w},
      // The value is rounded as the declaration program rounds: half up it
      // is above the limit, cut off it is not.
      {20000.006, true, "20.01.2026", "ОО"_w, 1},
      {20000.006, true, "20.01.2026", "--", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    Header({{"G072", c.date}, {"G011", "ИМ"_w}, {"G221", "RUB"}});
    Run();
    info->EurRate = 100;
    info->EurUnits = 1;
    info->InvoiceTotal = info->CustomsValueTotal = c.value;
    rt.GTDSetup.PrefMinEURO = 200;
    rt.GTDSetup.PrefNs22 = 1;
    rt.GTDSetup.DTS2NS = true;
    rt.GTDSetup.NSClearPay = c.clearPay;
    rt.GTDSetup.RoundMethod = c.roundMethod;
    unit.TransportDocCount = 1;
    SetFeePreferenceGTD(rt, unit);
    EXPECT_EQ(info->FeePreference, c.preference);
  }
}

// The linked value declarations: the invoice currency takes the first one
// of DS1/DS3, else of DS2/DS4, that holds a record; the fee preference the
// later one of DS2/DS4 (else the first), then of DS1/DS3.
TEST_F(MainParamsTest, LinkedValueDeclarations) {
  Table("ref/Currency.Dbf",
        "field VNM C 3\nfield CODE C 3\nfield DATE D\nfield NUM N 5\nfield M_RATE N 12 4\n"
        "row USD | 840 | 20.01.2026 | 1 | 78.3150\nrow EUR | 978 | 20.01.2026 | 1 | 100.0000\n"
        "row CNY | 156 | 20.01.2026 | 1 | 11.0000\n");
  struct TLinked {
    const char* kind;
    const char* method;  // empty: the header holds no record
    const char* currency;
    const char* value;
  };
  struct Case {
    const char* name;
    std::vector<TLinked> linked;
    const char* currency;
    const char* preference;
  } cases[] = {
      {"none", {}, "RUB", "--"},
      {"one DS1 of method 1", {{"DS1", "1", "USD", "25000"}}, "USD", "ОО"_w},
      {"a DS1 without record, then one with", {{"DS1", "", "CNY", "25000"}, {"DS1", "1", "USD", "25000"}}, "USD", "ОО"_w},
      {"only DS2 and DS4", {{"DS2", "1", "EUR", "25000"}, {"DS4", "2", "CNY", "0"}}, "EUR", "--"},
      {"two DS2: the later one", {{"DS2", "1", "USD", "25000"}, {"DS2", "2", "USD", "0"}}, "USD", "--"},
      {"a DS2 without record, a DS1", {{"DS2", "", "CNY", "0"}, {"DS1", "1", "USD", "25000"}}, "USD", "ОО"_w},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    doc.Linked.clear();
    for (const TLinked& linked : c.linked) AddLinked(linked.kind, linked.method, linked.currency, linked.value);
    Header({{"G072", "20.01.2026"}, {"G011", "ИМ"_w}, {"G221", ""}});
    Run();
    EXPECT_EQ(info->CurrencyCode, c.currency);
    // Customs value 19,000 roubles under the limit of 200 euro at 100; the
    // value declaration's invoice value of method 1 replaces it.
    EXPECT_EQ(LowValueFeePreference(19000), c.preference);
  }
}

// Goods under a delivery term of the seller's country, with no payments and
// no fee preference declared, take the low-value basis only when no value
// declaration of the first method gives the invoice values; one without its
// goods table gives none.
TEST_F(MainParamsTest, FeePreferenceOfAValueDeclarationWithoutGoods) {
  for (const bool linked : {false, true}) {
    SCOPED_TRACE(linked);
    doc.Linked.clear();
    if (linked) AddLinked("DS1", "1", "USD", nullptr);
    Header({{"G072", "20.01.2026"}, {"G011", "ИМ"_w}, {"G221", "RUB"}});
    SubTable("DBRTOVAR.DBF", "field G32 N 3\nfield G36 C 7\nrow 1 | -------\n");
    Run();
    info->DeliveryTermsCode = "EXW";
    EXPECT_EQ(LowValueFeePreference(25000), linked ? "ОО"_w : "--");
  }
}

TEST_F(MainParamsTest, ElectronicContractAndItsSpecifications) {
  Header({{"G072", "20.01.2026"}, {"G011", "ИМ"_w}, {"G221", "RUB"}});
  SubTable("DBRTECHD.DBF",
           "field G32 N 3\nfield G441 C 5\nfield G442 C 20\nfield G443 D\nfield ED_ID C 60\n"
           "row 1 | 03011 | K-1 | 01.02.2020 | contract.xml\n"
           "row 1 | 03012 | S-3 | 01.04.2021 | spec3.SCH\n"
           "row 1 | 03012 | S-2 | 01.03.2021 | spec2.SCH\n"
           "row 1 | 03012 | S-1 | 01.03.2020 | spec1.sch@\n"
           "row 2 | 03012 | S-9 | 01.05.2021 | spec9.SCH\n");
  rt.DocBaseDir = dir.File("docs/");
  dir.Write("docs/contract.xml",
            "<Contract><ContractTerms_Amount>1000</ContractTerms_Amount>"
            "<ContractTerms_CurrencyCode>USD</ContractTerms_CurrencyCode>"
            "<ContractTerms_ContractTime>31.12.2021</ContractTerms_ContractTime>"
            "<ContractTerms_AdditionalContractTime>31.12.2022</ContractTerms_AdditionalContractTime>"
            "<TXT><Code>03031</Code><Doc>12345678/1234/1234/1/1</Doc></TXT></Contract>");
  auto spec = [&](const char* name, const char* amount, const char* currency, const char* term, bool adds) {
    dir.Write(std::string("docs/") + name,
              std::string("<Spec><ContractDescription_Amount>") + amount + "</ContractDescription_Amount>" +
                  "<ContractDescription_CurrencyCode>" + currency + "</ContractDescription_CurrencyCode>" +
                  "<ContractDescription_ContractTime>" + term + "</ContractDescription_ContractTime>" +
                  (adds ? "<ContractSpecification><AddSpecificationGoods>1</AddSpecificationGoods>"
                          "</ContractSpecification>"
                        : "") +
                  "</Spec>");
  };
  spec("spec1.sch@", "2000", "USD", "31.12.2023", false);  // a larger amount in the contract's currency
  spec("spec2.SCH", "500", "EUR", "", false);             // another currency takes over
  spec("spec3.SCH", "100", "EUR", "31.12.2030", true);    // adds goods within the amount: skipped
  spec("spec9.SCH", "9999", "USD", "31.12.2040", false);  // not of goods item 1
  rt.GTDSetup.SqlMode = true;
  const TGtdInfo& result = Run();
  EXPECT_EQ(result.ContractNumber, "12345678/1234/1234/1/1");
  EXPECT_EQ(result.ContractDate, "01.02.2020");
  EXPECT_EQ(result.ContractTerm, "31.12.2023");
  EXPECT_EQ(result.ContractCurrency, "EUR");
  EXPECT_EQ(result.ContractAmount, 500);
  EXPECT_EQ(result.AmountChangeDate, "01.03.2021");

  rt.settings.NotUseEd2Doc = true;  // electronic documents switched off: box 44 alone
  const TGtdInfo& plain = Run();
  EXPECT_TRUE(plain.ContractNumber.empty());
  EXPECT_EQ(plain.ContractCurrency, "RUB");
  EXPECT_EQ(plain.AmountChangeDate, "01.02.2020");
}

// A specification's amount is rounded as the declaration program rounds its
// money: cut off, a specification that adds goods stays within the contract.
TEST_F(MainParamsTest, SpecificationAmountRoundedAsTheProgramRounds) {
  Header({{"G072", "20.01.2026"}, {"G011", "ИМ"_w}, {"G221", "RUB"}});
  SubTable("DBRTECHD.DBF",
           "field G32 N 3\nfield G441 C 5\nfield G442 C 20\nfield G443 D\nfield ED_ID C 60\n"
           "row 1 | 03011 | K-1 | 01.02.2020 | contract.xml\n"
           "row 1 | 03012 | S-1 | 01.03.2021 | spec1.SCH\n");
  rt.DocBaseDir = dir.File("docs/");
  dir.Write("docs/contract.xml",
            "<Contract><ContractTerms_Amount>1000</ContractTerms_Amount>"
            "<ContractTerms_CurrencyCode>USD</ContractTerms_CurrencyCode></Contract>");
  dir.Write("docs/spec1.SCH",
            "<Spec><ContractDescription_Amount>1000.005</ContractDescription_Amount>"
            "<ContractDescription_CurrencyCode>USD</ContractDescription_CurrencyCode>"
            "<ContractSpecification><AddSpecificationGoods>1</AddSpecificationGoods></ContractSpecification></Spec>");
  rt.GTDSetup.SqlMode = true;
  rt.GTDSetup.RoundMethod = 1;
  EXPECT_EQ(Run().AmountChangeDate, "01.03.2021");
  EXPECT_DOUBLE_EQ(info->ContractAmount, 1000.01);
  rt.GTDSetup.RoundMethod = 0;
  EXPECT_EQ(Run().AmountChangeDate, "01.02.2020");
  EXPECT_DOUBLE_EQ(info->ContractAmount, 1000);
}
