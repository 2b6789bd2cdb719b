// Box 36 of a goods item: the goods loop builds the items from a kit-built
// goods table, the test gives them their rates, and the box-36 pass body
// checks each item against a kit-built Pref.dbf.
#include <gtest/gtest.h>

#include "checklib/declaration/holders.h"
#include "checks/goods/frame/driver.h"
#include "checks/goods/tariff/box33.h"
#include "checks/goods/tariff/box36.h"
#include "core/files/fileio.h"
#include "core/findings/adderror.h"
#include "core/run/progress.h"
#include "core/zorvel/zrvsetup.h"
#include "tests/checks/goods/goodsloop_fixture.h"

using namespace ferian;
using namespace ferian::testing;

namespace {

using TLines = std::vector<std::string>;

// The preferences of the kit: every element's no-preference value, the
// duty preferences by origin, a preference of another country, one of
// procedure 53 only, one under a condition, the fee preferences of export.
const char8_t* const kPref =
    u8"field Type C 1\nfield Code C 2\nfield Name C 60\nfield 37_1 C 60\nfield MYCOUNTRY C 40\n"
    u8"field Cond C 100\nfield 44_71 C 200\nfield _date1 D\nfield _date2 D\n"
    u8"row 1 | ОО | Без льгот | | | | | 01.01.2010 |\n"
    u8"row 1 | ЭС | Сбор за электронное декларирование | | | | | 01.01.2010 |\n"
    u8"row 1 | НС | Сбор прежних лет | | | | | 01.01.2010 |\n"
    u8"row 2 | ОО | Без льгот | | | | | 01.01.2010 |\n"
    u8"row 2 | ГГ | Развивающиеся страны | | | | | 01.01.2010 |\n"
    u8"row 2 | ВТ | Вьетнам | | | | | 01.01.2010 |\n"
    u8"row 2 | ОЧ | Пошлина Казахстана | | KZ | | | 01.01.2010 |\n"
    u8"row 2 | ВА | Временный ввоз | 53????? | RU | | | 01.01.2010 |\n"
    u8"row 3 | О | Без льгот | | | | | 01.01.2010 |\n"
    u8"row 4 | ОО | Без льгот | | | | | 01.01.2010 |\n"
    u8"row 4 | ЛК | Медицинские изделия | | | | 07011 Перечень\\\\07012 | 01.01.2010 |\n";

class Box36Test : public GoodsLoopFixture {
 protected:
  Box36Test() {
    for (int code : {3, 178, 185, 268, 271, 272, 291, 426, 490, 648, 700, 782}) AddCatalogue(code, "%TXT");
    rt.ErrorStrings.ReindexCodes();
    dir.Write("zrv/Taxinfo.dat", AnsiToOemText("[NewCodes]\r\n1010=1;Fee\r\n2010=3;Duty\r\n2040=3;Special\r\n"
                                               "4010=5;Excise\r\n5010=7;VAT\r\n"));
    RefTable("Pref.dbf", U8(kPref));
    RefTable("Countrs.dbf", U8(u8"field CODE C 3\nfield ALFA2 C 2\nfield DESCR C 40\n"
                               u8"row 156 | CN | РАЗВИВ\nrow 112 | BY | ТС ЕЭК СНГ\nrow 704 | VN | РАЗВИВ\n"
                               u8"row 643 | RU | ТС ЕЭК\nrow 688 | RS |\n"));
    unit.FillPayments = "10/ИУ 20/ИУ 30/ИУ"_w;
    rt.GTDSetup.NSClearPay = true;
    rt.GTDSetup.PrefZerOO = true;
    rt.GTDSetup.PrefExEs23x = true;
    rt.GTDSetup.EX18si = 2;
    rt.GTDSetup.OilTSNoSbor = 2;
  }

  // Goods items: box 36 (UTF-8) and origin of each.
  void Items(const std::vector<std::pair<std::string, std::string>>& items) {
    std::string text = "field G32 N 3\nfield G33 C 10\nfield G34 C 2\nfield G36 C 8\nfield G37 C 7\n";
    for (std::size_t i = 0; i < items.size(); ++i)
      text += "row " + std::to_string(i + 1) + " | 8471300000 | " + items[i].second + " | " + items[i].first +
              " | 4000000\n";
    Goods(text);
    doc.Errors.ClearDocErrors();
    info.Goods.clear();
    rt.RefCache.Free(rt.TempDir);
    rt.LookupCache.Clear();
    TGtdCheckList none;
    RunLoop(&none);
  }
  static TStavka Rate(const std::string& kind, const std::string& rate1, const char8_t* pref,
                      const char8_t* specifics = u8"ИУ") {
    TStavka r;
    r.Kind = kind;
    r.Rate1 = rate1;
    r.Applied1 = rate1;
    r.Pref = Utf8ToWin1251(U8(pref));
    r.PaySpecifics = Utf8ToWin1251(U8(specifics));
    return r;
  }
  // The box-36 pass over every item, as the driver runs it.
  void Pass() {
    doc.Errors.ClearDocErrors();
    for (int n = 1; n <= static_cast<int>(info.Goods.size()); ++n) {
      unit.Table(TGtdTable::Tovar)->GoToRecord(n);
      CheckPreferencesPassGTD(rt, unit, n);
    }
  }
  // The findings on G36: "goods code [object text] extra act" (UTF-8).
  TLines Box36() const {
    TLines found;
    for (int i = 0; i < Findings(); ++i) {
      const TDocError& e = Finding(i);
      if (e.FieldPath != "G36") continue;
      std::string line = IntToStr(e.GoodsNo) + " " + IntToStr(e.Code);
      if (!e.Message.empty()) line += " [" + Win1251ToUtf8(e.Message) + "]";
      if (!e.RequiredValue.empty()) line += " " + Win1251ToUtf8(e.RequiredValue);
      if (e.Order) line += " " + e.Order->Code;
      found.push_back(line);
    }
    return found;
  }
};

TEST_F(Box36Test, DeclaredCodesAgainstTheRatesAndThePreferenceReference) {
  struct TCase {
    const char8_t* g36;
    const char* origin;
    const char8_t* dutyPref;
    const char8_t* dutySpecifics;
    TLines findings;
    std::uint16_t bits;
  };
  const TCase cases[] = {
      // A duty that only some preference leaves unpaid: "??" is asked for.
      // (A box that is empty or of another length marks every element.)
      {u8"ОООО-ОО", "CN", u8"ОО", u8"УН", {U8(u8"1 185 [там.пошлин (эл-т 2)] ОО?" u8"?-ОО")}, 2},
      // The code as the rates call for it.
      {u8"ОООО-ОО", "CN", u8"ОО", u8"ИУ", {}, 0},
      // "ГГ" for goods of CIS origin.
      {u8"ООГГ-ОО", "BY", u8"ОО", u8"ИУ", {U8(u8"1 272 [ГГ|стране происхождения]"), U8(u8"1 101 ОООО-ОО")}, 2},
      // "ГГ" for a developing country stands: the duty takes it.
      {u8"ООГГ-ОО", "CN", u8"ГГ", u8"ИУ", {}, 0},
      // An element the reference does not list.
      {u8"ООЖЖ-ОО", "CN", u8"ОО", u8"ИУ",
       {U8(u8"1 268 [там.пошлин (эл-т 2)] 10pr1023"), U8(u8"1 101 ОООО-ОО")}, 2},
      // A preference of another country.
      {u8"ОООЧ-ОО", "CN", u8"ОО", u8"ИУ",
       {U8(u8"1 178 [преференции по уплате там.пошлин \"ОЧ\" (эл-т 2)]"), U8(u8"1 101 ОООО-ОО")}, 2},
      // A preference of procedure 53 declared under procedure 40 while the
      // rates expect one.
      {u8"ООВА-ОО", "CN", u8"ГГ", u8"ИУ",
       {U8(u8"1 648 [там.пошлин (эл-т 2)] 11pr2613"), U8(u8"1 101 ООГГ-ОО")}, 2},
      // Six and eight characters, nothing, question marks, Latin look-alikes.
      {u8"ОООО-О", "CN", u8"ОО", u8"ИУ", {U8(u8"1 115 ОООО-ОО 10pr2133")}, 15},
      {u8"ОООО-ООО", "CN", u8"ОО", u8"ИУ", {U8(u8"1 115 ОООО-ОО 10pr2133")}, 15},
      {u8"", "CN", u8"ОО", u8"ИУ", {U8(u8"1 1 ОООО-ОО")}, 15},
      {u8"???????", "CN", u8"ОО", u8"ИУ",
       {U8(u8"1 268 [там.сборов (эл-т 1)] 10pr1023"), U8(u8"1 268 [там.пошлин (эл-т 2)] 10pr1023"),
        U8(u8"1 268 [акцизов (эл-т 3)] 10pr1023"), U8(u8"1 268 [НДС (эл-т 4)] 10pr1023"),
        U8(u8"1 101 ОООО-ОО")},
       15},
      {u8"OOОО-ОO", "CN", u8"ОО", u8"ИУ",
       {U8(u8"1 268 [там.сборов (эл-т 1)] 10pr1023"), U8(u8"1 268 [НДС (эл-т 4)] 10pr1023"),
        U8(u8"1 101 ОООО-ОО")},
       9},
  };
  for (const TCase& c : cases) {
    Items({{U8(c.g36), c.origin}});
    Item(1).Rates.push_back(Rate("2010", "5%", c.dutyPref, c.dutySpecifics));
    Item(1).Rates.push_back(Rate("5010", "20%", u8"ОО"));
    Pass();
    EXPECT_EQ(Box36(), c.findings) << U8(c.g36) << " " << c.origin;
    EXPECT_EQ(Item(1).PrefFindingBits, c.bits) << U8(c.g36) << " " << c.origin;
  }
}

TEST_F(Box36Test, DutyElementByTheTradeAndTheAlternativeRate) {
  RefTable("Countrs.dbf", U8(u8"field CODE C 3\nfield ALFA2 C 2\nfield DESCR C 40\n"
                             u8"row 704 | VN | РАЗВИВ\nrow 999 | XO | ОФФШОР\n"));
  struct TCase {
    const char* trading;
    const char* alternative;
    TLines findings;
    const char8_t* dutyPref;
    const char* applied;
  };
  const TCase cases[] = {
      // Vietnam's preference with the alternative rate: the declared one stands.
      {"VN", "3%", {U8(u8"1 782 [ОО|5%]")}, u8"ВТ", "3%"},
      // Through an offshore trading country it does not.
      {"XO", "3%", {U8(u8"1 291 15bn0092"), U8(u8"1 101 ОООО-ОО")}, u8"ОО", "5%"},
  };
  for (const TCase& c : cases) {
    Items({{U8(u8"ООВТ-ОО"), "VN"}});
    info.TradingCountry.Code = c.trading;
    info.TradingCountry.Offshore = std::string(c.trading) == "XO";
    TStavka duty = Rate("2010", "5%", u8"ОО");
    duty.PrefRate1 = c.alternative;
    Item(1).Rates.push_back(std::move(duty));
    Item(1).Rates.push_back(Rate("5010", "20%", u8"ОО"));
    Pass();
    EXPECT_EQ(Box36(), c.findings) << c.trading;
    EXPECT_EQ(Win1251ToUtf8(Item(1).Rates[0].Pref), U8(c.dutyPref)) << c.trading;
    EXPECT_EQ(Item(1).Rates[0].Applied1, c.applied) << c.trading;
  }
}

TEST_F(Box36Test, DeclaredFullVatGivesUpTheExpectedPreferenceAndTheRatesFollow) {
  Items({{U8(u8"ОООО-ОО"), "CN"}});
  Item(1).Rates.push_back(Rate("2010", "5%", u8"ОО"));
  Item(1).Rates.push_back(Rate("2040", "7%", u8"ЖЖ"));
  TStavka vat = Rate("5010", "20%", u8"ЛК");
  vat.Applied1 = "10%";
  Item(1).Rates.push_back(std::move(vat));
  Pass();
  EXPECT_EQ(Box36(), TLines{U8(u8"1 700 [НДС (преференция ЛК)]")});
  // The VAT is paid in full; the special duty keeps its own preference.
  const std::vector<TStavka>& rates = Item(1).Rates;
  EXPECT_EQ(Win1251ToUtf8(rates[0].Pref), U8(u8"ОО"));
  EXPECT_EQ(Win1251ToUtf8(rates[1].Pref), U8(u8"ЖЖ"));
  EXPECT_EQ(Win1251ToUtf8(rates[2].Pref), U8(u8"ОО"));
  EXPECT_EQ(rates[2].Rate1, "20%");
  EXPECT_EQ(rates[2].Applied1, "20%");
  EXPECT_EQ(Win1251ToUtf8(Item(1).PreferenceCode), U8(u8"ОООО-ОО"));
}

TEST_F(Box36Test, ConditionalPaymentsClearedByNSClearPay) {
  unit.FillPayments = "10/ИУ 20/ИУ 01/ИУ 30/ИУ"_w;
  info.FeePreference = "--";
  struct TCase {
    bool clearPay;
    const char* date;
    const char8_t* expected;
  };
  const TCase cases[] = {
      {true, "20.01.2026", u8"-------"},
      {false, "20.01.2026", u8"----Н--"},
      {true, "10.01.2019", u8"-------"},
      {false, "10.01.2019", u8"--НСННС"},
  };
  for (const TCase& c : cases) {
    rt.GTDSetup.NSClearPay = c.clearPay;
    Items({{"", "CN"}});
    info.DeclDate = c.date;
    info.FeePreference = "--";
    Item(1).Rates.push_back(Rate("2010", "5%", u8"ОО"));
    Item(1).Rates.push_back(Rate("4010", "5%", u8"О"));
    Item(1).Rates.push_back(Rate("5010", "20%", u8"ОО"));
    Pass();
    EXPECT_EQ(Box36(), TLines{"1 1 " + U8(c.expected)}) << c.clearPay << " " << c.date;
  }
}

TEST_F(Box36Test, ExportFeeElementByTheDeclarationDate) {
  info.Direction = "ЭК"_w;
  info.Procedure = "10";
  unit.FillPayments = "10/ИУ"_w;
  struct TCase {
    const char* date;
    const char8_t* g36;
    const char8_t* feeCode;  // what the declaration remembers
    TLines findings;
  };
  const TCase cases[] = {
      {"01.07.2019", u8"ЭС-----", u8"ЭС", {}},
      {"01.06.2019", u8"НС-----", u8"НС", {}},
      {"01.07.2019", u8"СИ-----", u8"--", {U8(u8"1 268 [там.сборов (эл-т 1)] 10pr1023"), U8(u8"1 101 -------")}},
      // From 01.08.2020 the fee element is not remembered.
      {"01.09.2020", u8"ЭС-----", u8"", {}},
  };
  for (const TCase& c : cases) {
    unit.ExportFeeCode.clear();
    Items({{U8(c.g36), "CN"}});
    info.Direction = "ЭК"_w;
    info.Procedure = "10";
    info.DeclDate = c.date;
    info.FeePreference = "--";
    Item(1).ExportDutyKind = 1;
    Pass();
    EXPECT_EQ(Win1251ToUtf8(unit.ExportFeeCode), U8(c.feeCode)) << c.date << " " << U8(c.g36);
    EXPECT_EQ(Box36(), c.findings) << c.date << " " << U8(c.g36);
  }
}

TEST_F(Box36Test, ListItemsTakeTheFirstItemsCodeWithoutLookups) {
  info.ListDeclaring = true;
  Items({{U8(u8"ОООО-ОО"), "CN"}, {U8(u8"ЖЖЖЖЖЖЖ"), "CN"}});
  for (int n : {1, 2}) {
    Item(n).Rates.push_back(Rate("2010", "5%", u8"ОО"));
    Item(n).Rates.push_back(Rate("5010", "20%", u8"ОО"));
  }
  // Without the reference the first item reports it; the list item asks nothing.
  DeleteOneFile(rt.RefDir + "Pref.dbf");
  Pass();
  EXPECT_EQ(Box36(), TLines{"1 3"});
  EXPECT_EQ(Win1251ToUtf8(Item(2).PreferenceCode), U8(u8"ОООО-ОО"));
  EXPECT_EQ(Item(2).PrefFindingBits, 0);
}

// A list item takes the first item's code without lookups, but its duty
// element still answers to its own country of origin (272 on a CIS origin
// under "ГГ").
TEST_F(Box36Test, ListItemsDutyElementAgainstTheirOwnOrigin) {
  info.ListDeclaring = true;
  Items({{U8(u8"ООГГ-ОО"), "CN"}, {U8(u8"ООГГ-ОО"), "BY"}});
  for (int n : {1, 2}) {
    Item(n).Rates.push_back(Rate("2010", "5%", u8"ГГ"));
    Item(n).Rates.push_back(Rate("5010", "20%", u8"ОО"));
  }
  Pass();
  EXPECT_EQ(Box36(), TLines{U8(u8"2 272 [ГГ|стране происхождения]")});
  EXPECT_EQ(Item(2).PrefFindingBits, 2);
}

TEST_F(Box36Test, ExportUnderProcedure00KeepsTheBoxEmpty) {
  Items({{U8(u8"ОООО-ОО"), "CN"}});
  info.Direction = "ЭК"_w;
  info.Procedure = "00";
  Pass();
  EXPECT_EQ(Box36(), TLines{"1 342"});
}

TEST_F(Box36Test, FeeExemptionOfTheDeclaration) {
  struct TCase {
    const char* payments;
    const char8_t* direction;
    const char* procedure;
    const char8_t* declType;
    std::uint8_t dutyBits;
    const char* date;
    bool exempt;
  };
  const TCase cases[] = {
      {"20/ИУ"_w, u8"ИМ", "40", u8"ИМ", 0, "20.01.2026", true},
      {"10/ИУ"_w, u8"ИМ", "40", u8"ИМ", 0, "20.01.2026", false},
      {"10/ИУ"_w, u8"ИМ", "40", u8"ЗКТ", 0, "20.01.2026", true},
      // Export without an ad valorem duty, after 01.08.2020 without the 2023 rate.
      {"10/ИУ"_w, u8"ЭК", "10", u8"ЭК", 1, "20.01.2026", true},
      {"10/ИУ"_w, u8"ЭК", "10", u8"ЭК", 2, "20.01.2026", false},
  };
  for (const TCase& c : cases) {
    Items({{U8(u8"ОООО-ОО"), "CN"}});
    unit.FillPayments = c.payments;
    info.Direction = Utf8ToWin1251(U8(c.direction));
    info.Procedure = c.procedure;
    info.DeclType = Utf8ToWin1251(U8(c.declType));
    info.ExportDutyBits = c.dutyBits;
    info.DeclDate = c.date;
    EXPECT_EQ(IsFeeExemptGTD(rt, unit, &Item(1)), c.exempt) << c.payments << " " << U8(c.declType);
  }
}

TEST_F(Box36Test, AllOilProducts) {
  Items({{U8(u8"ОООО-ОО"), "CN"}, {U8(u8"ОООО-ОО"), "CN"}});
  EXPECT_FALSE(IsAllOilProducts(rt, info));
  for (int n : {1, 2}) Item(n).TnvedCode = "2710124110";
  EXPECT_TRUE(IsAllOilProducts(rt, info));
  info.Goods.clear();
  EXPECT_FALSE(IsAllOilProducts(rt, info));
}

// The driver's box-36 pass runs the registered check for every goods item.
TEST_F(Box36Test, TheDriversPassChecksEveryItem) {
  Goods("field G32 N 3\nfield G33 C 10\nfield G34 C 2\nfield G36 C 8\nfield G37 C 7\n" +
        U8(u8"row 1 | 8471300000 | CN | ОООО | 4000000\nrow 2 | 8471300000 | CN | ОООО-ОО | 4000000\n"));
  Open();
  unit.Info = &info;
  unit.Doc = &doc;
  rt.CheckProgressForm = std::make_unique<TCheckForm>(rt);
  kind.Regimes.front().Boxes = kind.AllBoxes();
  unit.SetChosenRegime(&kind.Regimes.front());
  unit.SetFillBoxes(kGtdBoxes);
  TGtdCheckList checks;
  checks.GoodsLoop = [](TRuntime& r, TGtdUnit& u, const TRoisMarks*) {
    static const TGtdCheckList none;
    CheckGoodsGTD(r, u, nullptr, none);
  };
  const TGtdGoodsCheck* pass = GoodsDeclarationChecks().FindGoodsPass("36");
  ASSERT_NE(pass, nullptr);
  checks.AddGoodsPass("36", *pass);
  RunChecksGTD(rt, unit, checks);
  const TLines found = Box36();
  ASSERT_FALSE(found.empty());
  EXPECT_EQ(found.front().substr(0, 6), "1 115 ");
}

}  // namespace
