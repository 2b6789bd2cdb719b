// The duty rate of box 33 through the goods loop: the section's body over
// kit-built rate tables, the findings on "G33" (the missing tables of the
// other steps left out) and the rates the item keeps.
#pragma once

#include <string>
#include <vector>

#include "checklib/declaration/holders.h"
#include "checks/goods/tariff/box33.h"
#include "core/text/text.h"
#include "tests/checks/goods/goodsloop_fixture.h"

namespace ferian::testing {

// The layout of the rate tables.
inline constexpr const char* kRateLayout =
    "field MinCode C 12\nfield MaxCode C 12\nfield Name C 120\nfield Order C 20\nfield Ref C 30\n"
    "field _date1 D\nfield _date2 D\nfield Condition C 60\nfield MSG C 20\nfield Code C 10\n"
    "field TaxCode C 4\nfield Stavka1 C 30\nfield Stavka2 C 30\nfield Stavka3 C 30\nfield Pref C 2\n"
    "field Prim C 1\nfield Base C 1\nfield BasePrice C 20\n";

inline constexpr const char* kDutyGoodsFields =
    "field G32 N 3\nfield G31_1 C 250\nfield G33 C 10\nfield G34 C 2\nfield G36 C 4\nfield G37 C 7\n"
    "field G38 N 16 3\nfield G38_1 N 16 3\nfield G45 N 17 2\nfield G46 N 17 2\n";

using TLines = std::vector<std::string>;

class DutyFixture : public GoodsLoopFixture {
 protected:
  DutyFixture() {
    checks.AddItemBox("33", CheckCommodityBox33GTD);
    for (int code : {26, 107, 182, 631, 636, 645, 654, 700, 714}) AddCatalogue(code, "%TXT");
    rt.ErrorStrings.ReindexCodes();
    rt.GTDSetup.RnbAll = true;
    rt.GTDSetup.ImpTaxCheckSertificate = true;
    rt.GTDSetup.ImpTaxCheckSertSng1 = true;
    rt.GTDSetup.PrefZerOO = true;
    rt.GTDSetup.PrefOOPP = "70";
    rt.GTDSetup.Iran11 = true;
    RefTable("Countrs.dbf", U8(u8"field CODE C 3\nfield ALFA2 C 2\nfield DESCR C 40\n"
                               u8"row 156 | CN | РАЗВИВ\nrow 004 | AF | НЕРАЗВ\nrow 643 | RU | ТС ЕЭК\n"
                               u8"row 112 | BY | ТС ЕЭК СНГ\nrow 688 | RS |\nrow 704 | VN | РАЗВИВ\n"
                               u8"row 364 | IR | РАЗВИВ\nrow 276 | DE | EU\nrow 408 | KP |\n"));
    SubTable("DBRTECHD.DBF", "field G32 N 3\nfield G441 C 5\n");
    unit.FillPayments = "10/ИУ 20/ИУ 50/ИУ"_w;
  }

  // A rate table (UTF-8 rows after the layout).
  void Rates(const std::string& name, const char8_t* rows) {
    RefTable(name, std::string(kRateLayout) + U8(rows));
  }
  // Goods item 1: code, origin, box 36, procedure, net mass, customs value.
  void Item1(const std::string& code, const std::string& origin, const char8_t* g36 = u8"ОООО",
             const std::string& rest = "| 4000000 | 100 | 0 | 1000 | 0") {
    Goods(std::string(kDutyGoodsFields) + "row 1 | x | " + code + " | " + origin + " | " + U8(g36) + " " +
          rest + "\n");
  }
  void Box44(const std::string& rows) { SubTable("DBRTECHD.DBF", "field G32 N 3\nfield G441 C 5\n" + rows); }
  void Box47(const std::string& rows) {
    SubTable("DBRPLATR.DBF",
             "field G32 N 3\nfield G471 C 4\nfield G472 N 17 2\nfield G473 C 30\n"
             "field G4731 C 1\nfield G473_2 C 30\nfield G474 N 17 2\nfield G475 C 2\n" +
                 rows);
  }

  void Run() { RunLoop(&checks); }

  // The findings on "G33" but 26: "code [object text] act level".
  TLines Duty() const {
    TLines found;
    for (int i = 0; i < Findings(); ++i) {
      const TDocError& e = Finding(i);
      if (e.FieldPath != "G33" || e.Code == 26 || e.Code == 18) continue;
      std::string line = IntToStr(e.Code);
      if (!e.Message.empty()) line += " [" + Win1251ToUtf8(e.Message) + "]";
      if (e.Order) line += " " + e.Order->Code;
      if (e.Level == 2) line += " w";
      found.push_back(line);
    }
    return found;
  }
  // The rates of item 1: "code rate1 applied1 pref specifics act".
  TLines RatesOf1() {
    TLines found;
    for (const TStavka& r : Item(1).Rates) {
      std::string line = r.Kind + " " + Win1251ToUtf8(r.Rate1) + " " + Win1251ToUtf8(r.Applied1) + " " +
                         Win1251ToUtf8(r.Pref) + " " + Win1251ToUtf8(r.PaySpecifics);
      if (r.Order) line += " " + r.Order->Code;
      found.push_back(line);
    }
    return found;
  }

  TGtdCheckList checks;
};

}  // namespace ferian::testing
