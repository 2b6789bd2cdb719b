// A goods declaration with box 47: the payment references (47_1.Dbf,
// 47_5.Dbf, the fee scale St_Sbor.Dbf, Currency.dbf, Units.dbf, Taxinfo.dat),
// a box-47 table of every field, and goods items with rates, ready for the
// accrued-payments check of a goods item.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "checklib/declaration/holders.h"
#include "checks/goods/payments/box47.h"
#include "core/text/text.h"
#include "tests/checks/goods/goodsloop_fixture.h"

namespace ferian::testing {

// The fields of a box-47 row in the order the rows below give them.
inline constexpr const char* kBox47Layout =
    "field G32 N 3\nfield G471 C 4\nfield G472 C 17\nfield G4721 C 3\nfield G473 C 30\nfield G4731 C 1\n"
    "field G4732 C 3\nfield G4733 C 3\nfield G4734 C 10\nfield G473Z1_2 C 1\nfield G473_2 C 30\n"
    "field G4731_2 C 1\nfield G4732_2 C 3\nfield G4733_2 C 3\nfield G4734_2 C 10\nfield G473Z2_2 C 1\n"
    "field G473_3 C 30\nfield G4731_3 C 1\nfield G4732_3 C 3\nfield G4733_3 C 3\nfield G4734_3 C 10\n"
    "field G473Z1_3 C 1\nfield G474 C 17\nfield G4741 C 3\nfield G475 C 2\nfield G4730 C 10\n"
    "field G47_nm C 6\nfield G47_ND C 6\nfield NPP C 3\n";

// One row: the fields named, every other empty.
struct TBox47Row {
  // Cells default to blank except Goods, AmountCurrency and Date, so a row given only a code still
  // belongs to goods item 1, has 643 as its amount currency and is dated 20.01.2026, a day after
  // the fixture's RateDate.
  std::string Goods = "1", Code, Base, BaseCurrency, Rate, Kind, RateCurrency, Unit, Factor;
  std::string Mark2, Rate2, Kind2, Currency2, Unit2, Factor2, Applied, Rate3, Kind3, Currency3, Unit3, Factor3,
      Sign3;
  std::string Amount, AmountCurrency = "643", Specifics, Date = "20.01.2026", Months, Number, Npp;

  // The cells carry no field names and are matched to kBox47Layout by position alone: 29 values
  // for 29 fields. A field added, dropped or moved in the layout needs the same change here, or
  // each later value lands in the wrong column. The less obvious pairs are Mark2 to G473Z1_2,
  // Applied to G473Z2_2 and Sign3 to G473Z1_3.
  std::string Line() const {
    const std::vector<std::string> values = {Goods, Code,   Base,    BaseCurrency, Rate,      Kind,      RateCurrency,
                                             Unit,  Factor, Mark2,   Rate2,        Kind2,     Currency2, Unit2,
                                             Factor2, Applied, Rate3, Kind3,       Currency3, Unit3,     Factor3,
                                             Sign3, Amount, AmountCurrency, Specifics, Date,  Months,    Number,
                                             Npp};
    std::string line = "row";
    // Blank values still get their bar, which holds the later columns in place: code 2010, base
    // 1000 and rate 5 begin the line as "row 1 | 2010 | 1000 | 643 | 5 | %".
    for (std::size_t i = 0; i < values.size(); ++i) line += (i ? " | " : " ") + values[i];
    return line + "\n";
  }
};

// An ad valorem row of code with base, rate and amount (UTF-8 specifics).
inline TBox47Row AdValoremRow(const std::string& code, const std::string& base, const std::string& rate,
                              const std::string& amount, const char8_t* specifics = u8"ИУ") {
  // The amount is stored as given and not worked out from base and rate, so a test can state one
  // that disagrees with them.
  TBox47Row row;
  row.Code = code;
  row.Base = base;
  row.BaseCurrency = "643";
  row.Rate = rate;
  row.Kind = "%";
  row.Amount = amount;
  row.Specifics = U8(specifics);
  return row;
}

// The constructor prepares the references, the rates of exchange and goods item 1. A test then
// adds rates with AddRate, supplies the box with Rows, runs Check and reads the result through
// Found, On, Has or All. Rows has to come before Check, because it opens the document and points
// unit at info and doc.
class Box47Fixture : public GoodsLoopFixture {
 protected:
  Box47Fixture() {
    for (int code : {3, 4, 5, 141, 171, 299, 300, 301, 302, 303, 305, 306, 307, 308, 309, 310, 316, 336, 337, 349, 382,
                     391, 524, 525, 550, 555, 565, 578, 590, 623, 643, 669, 670, 681, 682, 701, 702, 703, 713, 727, 732,
                     733, 734, 767, 184})
      AddCatalogue(code, "%TXT");
    rt.ErrorStrings.ReindexCodes();
    rt.GTDSetup.RoundBase2 = true;
    rt.GTDSetup.RoundStavka = true;
    rt.GTDSetup.G47Line2Code = "ИУ"_w;
    dir.Write("zrv/Taxinfo.dat", AnsiToOemText("[NewCodes]\r\n1010=1;Fee\r\n2010=3;Duty\r\n2011=3;Duty\r\n2040=4;Special\r\n"
                                               "3010=3;Export\r\n4010=5;Excise\r\n5010=7;VAT\r\n"));
    // The OLD column links these codes to the two-digit ones in unit.FillPayments: 20 there is
    // 2010, 01 is 4010 and 30 is 5010. Code 10, which is 1010, is absent from that list, and 2011
    // and 9080 have no old code at all.
    RefTable("47_1.Dbf", U8(u8"field CODE C 4\nfield OLD C 3\nfield NAME C 60\nfield _DATE1 D\nfield _DATE2 D\n"
                            u8"row 1010 | 10 | Таможенные сборы | 01.01.2018 |\n"
                            u8"row 2010 | 20 | Ввозная таможенная пошлина | 01.01.2018 |\n"
                            u8"row 2011 | | Пошлина по номеру | 01.01.2018 |\n"
                            u8"row 2040 | 24 | Специальная пошлина | 01.01.2018 |\n"
                            u8"row 3010 | 25 | Вывозная таможенная пошлина | 01.01.2018 |\n"
                            u8"row 4010 | 01 | Акциз | 01.01.2018 |\n"
                            u8"row 5010 | 30 | Налог на добавленную стоимость | 01.01.2018 |\n"
                            u8"row 9080 | | Сумма | 01.01.2018 |\n"));
    RefTable("47_5.Dbf", U8(u8"field CODE C 2\nfield NAME C 30\nrow ИУ | a\nrow УН | b\nrow УР | c\nrow УМ | d\n"
                            u8"row ОП | e\nrow РП | f\nrow ВУ | g\nrow ВВ | h\nrow ТР | i\n"));
    RefTable("Currency.dbf", "field CODE C 3\nfield KOD C 3\nrow 643 | RUB\nrow 978 | EUR\nrow 840 | USD\n");
    RefTable("Units.dbf", U8(u8"field CODE C 3\nfield NAME10 C 13\nfield _DATE1 D\nfield _DATE2 D\n"
                             u8"row 166 | КГ | 01.01.2010 |\nrow 796 | ШТ | 01.01.2010 |\nrow 112 | Л | 01.01.2010 |\n"));
    FeeScale();
    // The procedure charges the duties, excise and VAT; the fee tests add it.
    unit.FillPayments = "20/ИУ 24/ИУ 25/ИУ 01/ИУ 30/ИУ"_w;
    info.EurRate = 90.5;
    info.EurUnits = 1;
    info.UsdRate = 80;
    info.UsdUnits = 1;
    info.RateDate = "19.01.2026";
    // Equals the value of the single goods item added below. AddGoods does not update it, so after
    // a second item the items sum to 2000 while this stays 1000 until the test sets it.
    info.CustomsValueTotal = 1000;
    info.ShipFeeGoods = 0;
    AddGoods();
  }

  void FeeScale() {
    // The first three rows are value bands that meet at a hundredth: 200000 belongs to the 1231
    // band and 200000.01 to the 2462 band, while the last band has no upper bound. The rows with a
    // letter in Prim have no bounds and give their rate with a currency word. The fixture's total
    // of 1000 lies in the first band.
    RefTable("St_Sbor.Dbf", U8(u8"field MinCost N 15 2\nfield MaxCost N 15 2\nfield _date1 D\nfield _date2 D\n"
                               u8"field Prim C 1\nfield Rate C 20\nfield MSG C 20\n"
                               u8"row 0 | 200000 | 01.01.2025 | | | 1231 | a\n"
                               u8"row 200000.01 | 450000 | 01.01.2025 | | | 2462 | a\n"
                               u8"row 450000.01 | | 01.01.2025 | | | 30000 | a\n"
                               u8"row | | 01.01.2025 | | В | 500 РУБ | b\n"
                               u8"row | | 01.01.2025 | | П | 700 РУБ | c\n"
                               u8"row | | 01.01.2025 | | Э | 250 РУБ | d\n"
                               u8"row | | 01.01.2025 | | С | 20000 РУБ | e\n"));
  }

  // A goods item of customs value 1000 and 100 kg.
  TGtdTovar& AddGoods() {
    auto goods = std::make_unique<TGtdTovar>();
    // Taken before the item is stored, so the numbers run 1, 2, 3 in the order of the calls.
    goods->GoodsNo = static_cast<int>(info.Goods.size()) + 1;
    goods->CustomsValue = 1000;
    goods->NetMass = 100;
    goods->PreferenceCode = "ООООООО"_w;
    goods->TnvedCode = "8471300000";
    goods->Origin.Code = "CN";
    goods->FeatureCode = "000";
    info.Goods.push_back(std::move(goods));
    // The item lives on the heap, so this reference stays good when more goods are added.
    return *info.Goods.back();
  }
  // Numbers start at 1, and the item must already have been added, since the result is
  // dereferenced at once.
  TGtdTovar& Goods(int n) { return *info.GoodsItem(n); }

  // A rate of the goods item.
  TStavka& AddRate(int goodsNo, const std::string& code, const char8_t* rate1, const char8_t* rate2 = u8"",
                   const char8_t* rate3 = u8"") {
    TStavka rate;
    rate.Kind = code;
    // Rates go straight into the declaration's data and are converted to Windows-1251 here, unlike
    // box-47 rows, whose text stays in UTF-8 until it is handed to SubTable.
    rate.Rate1 = Utf8ToWin1251(U8(rate1));
    rate.Rate2 = Utf8ToWin1251(U8(rate2));
    rate.Rate3 = Utf8ToWin1251(U8(rate3));
    Goods(goodsNo).Rates.push_back(std::move(rate));
    // Rates are stored by value, so use this reference only until the next AddRate for the same
    // item.
    return Goods(goodsNo).Rates.back();
  }

  // The box-47 table with the rows, opened.
  void Rows(const std::vector<TBox47Row>& rows) {
    std::string text = kBox47Layout;
    for (const TBox47Row& row : rows) text += row.Line();
    SubTable("DBRPLATR.DBF", text);
    // A test's own DBRTECHD.DBF is kept if it was set before Rows; otherwise an empty one is
    // supplied. Both tables must be in place before Open.
    if (subTables.find("DBRTECHD.DBF") == subTables.end())
      SubTable("DBRTECHD.DBF", "field G32 N 3\nfield G441 C 5\n");
    Open();
    unit.Info = &info;
    unit.Doc = &doc;
  }

  void Check(int goodsNo = 1) {
    // Clearing first means that a second Check in one test reports only its own findings.
    doc.Errors.ClearDocErrors();
    CheckAccruedPaymentsGTD(rt, unit, Goods(goodsNo));
  }

  // The findings as "FIELD:code" with "=required", " [message]", " act" and
  // " w" (level 2) where they apply.
  std::vector<std::string> Found() const {
    // The parts are added in a fixed order, so expected strings must follow it: code 300 on G474
    // with required value 50 at level 2 reads "G474:300=50 w". Required values and messages are
    // turned into UTF-8 to compare with UTF-8 literals.
    std::vector<std::string> found;
    for (int i = 0; i < Findings(); ++i) {
      const TDocError& e = Finding(i);
      // A finding on the box itself ("47") has no field.
      std::string line = (e.FieldPath.empty() ? std::string("47") : e.FieldPath) + ":" + IntToStr(e.Code);
      if (!e.RequiredValue.empty()) line += "=" + Win1251ToUtf8(e.RequiredValue);
      if (!e.Message.empty()) line += " [" + Win1251ToUtf8(e.Message) + "]";
      if (e.Order) line += " " + e.Order->Code;
      if (e.Level == 2) line += " w";
      found.push_back(line);
    }
    return found;
  }
  // The findings of a field (or of every field with code), in order.
  std::vector<std::string> On(const std::string& field) const {
    // The colon ends the field name, so "G473" does not pick up findings on G4731 or G473_2. "47"
    // selects those on the box itself.
    std::vector<std::string> found;
    for (const std::string& line : Found())
      if (line.rfind(field + ":", 0) == 0) found.push_back(line);
    return found;
  }
  // Matches a bare prefix, unlike On: "G473" also accepts G4731, and "G474:30" accepts codes 300
  // to 309. Include the whole code to be exact.
  bool Has(const std::string& prefix) const {
    for (const std::string& line : Found())
      if (line.rfind(prefix, 0) == 0) return true;
    return false;
  }
  // Gives an empty string when there are no findings, and otherwise one finding to a line.
  std::string All() const {
    std::string text;
    for (const std::string& line : Found()) text += line + "\n";
    return text;
  }
};

}  // namespace ferian::testing
