// A goods declaration whose goods loop runs over kit-built tables: the
// reference folder with the countries, procedures, features and the export
// duty and fee tables, the declaration's main parameters set by the test, the
// catalogue codes of the goods boxes (message = object text).
#pragma once

#include <string>
#include <vector>

#include "checklib/declaration/holders.h"
#include "checks/goods/frame/checklist.h"
#include "checks/goods/goods/goodsloop.h"
#include "checks/goods/register.h"
#include "core/text/text.h"
#include "core/zorvel/zrvsetup.h"
#include "tests/checks/goods/goods_fixture.h"

namespace ferian::testing {

// The tariff layout of the kit's tariff tables with the rate columns.
inline constexpr const char* kTariffLayout =
    "field MinCode C 12\nfield MaxCode C 12\nfield Name C 120\nfield Order C 20\nfield Ref C 30\n"
    "field _date1 D\nfield _date2 D\nfield Condition C 60\nfield MSG C 20\nfield Code C 10\n"
    "field Stavka1 C 20\nfield Stavka2 C 20\n";

class GoodsLoopFixture : public GoodsFixture {
 protected:
  GoodsLoopFixture() {
    rt.RefDir = dir.File("ref/");
    ForceDirectories(rt.RefDir);
    rt.GTDSetup.RoundMethod = 1;
    RefTable("Countrs.dbf", U8(u8"field CODE C 3\nfield ALFA2 C 2\nfield DESCR C 40\n"
                               u8"row 156 | CN | РАЗВИВ\nrow 344 | HK |\nrow 643 | RU | ТС ЕЭК\nrow 276 | DE | EU\n"
                               u8"row 891 | CS |\nrow 408 | KP |\nrow 688 | RS |\nrow 000 | EU | EU\nrow 000 | 00 |\n"));
    RefTable("Type.dbf", U8(u8"field CODE1 C 2\nfield CODE2 C 2\nfield NAME C 60\n"
                            u8"row ИМ | 40 | Выпуск\nrow ИМ | 51 | Переработка\nrow ИМ | 53 | Временный ввоз\n"
                            u8"row ИМ | 21 | Переработка вне\nrow ЭК | 10 | Экспорт\nrow ЭК | 31 | Реэкспорт\n"
                            u8"row ИМ | 60 | Реимпорт\nrow ИМ | 23 | Переработка для\n"));
    RefTable("Proc2.dbf", "field Code C 3\nfield Name C 40\nrow 001 | a\nrow 010 | b\nrow 013 | c\nrow 031 | d\n"
                          "row 044 | e\nrow 064 | f\nrow 131 | g\nrow 133 | h\nrow 009 | i\n");
    // Every code's message is its object text.
    rt.ErrorStrings.Codes.clear();
    rt.ErrorStrings.Templates.clear();
    rt.ErrorStrings.Levels.clear();
    rt.ErrorStrings.Enabled.clear();
    for (int code : {1, 2, 8, 14, 27, 13, 17, 98, 101, 108, 115, 119, 152, 161, 183, 186, 206, 211, 214, 216, 217, 218,
                     219, 220, 221, 222, 321, 342, 503, 552, 571, 661, 678, 679, 680, 715, 729})
      AddCatalogue(code, "%TXT");
    rt.ErrorStrings.ReindexCodes();
    info.Direction = "ИМ"_w;
    info.Procedure = "40";
    info.PrevProcedure = "00";
    info.DeclDate = "20.01.2026";
    info.DeclType = "ИМ"_w;
  }

  void RefTable(const std::string& name, std::string_view description) { Table("ref/" + name, description); }

  // The goods table (kit description, UTF-8).
  void Goods(std::string description) { SubTable("DBRTOVAR.DBF", std::move(description)); }

  // The checker's own list without the body of box 33: the goods boxes are
  // tested here without the tariff tables, whose measures tests/checks/goods/
  // tariff tests (its gate and the event-goods rule stay the loop's).
  static TGtdCheckList ItemChecksWithoutTariff() {
    TGtdCheckList checks = GoodsDeclarationChecks();
    checks.ItemBoxes.erase("33");
    return checks;
  }

  // Runs the goods loop with the checker's own list (box 33 left out), or the given one.
  void RunLoop(const TGtdCheckList* checks = nullptr) {
    Open();
    unit.Info = &info;
    unit.Doc = &doc;
    kind.Regimes.front().Boxes = kind.AllBoxes();
    unit.SetChosenRegime(&kind.Regimes.front());
    unit.SetFillBoxes(fillBoxes);
    static const TGtdCheckList withoutTariff = ItemChecksWithoutTariff();
    CheckGoodsGTD(rt, unit, nullptr, checks ? *checks : withoutTariff);
  }

  // The findings on the fields: "goods field code required [object text]".
  std::vector<std::string> On(std::initializer_list<std::string_view> fields) const {
    std::vector<std::string> found;
    for (int i = 0; i < Findings(); ++i) {
      const TDocError& e = Finding(i);
      for (std::string_view field : fields)
        if (e.FieldPath == field) {
          std::string line = IntToStr(e.GoodsNo) + " " + e.FieldPath + " " + IntToStr(e.Code);
          if (!e.RequiredValue.empty()) line += " " + e.RequiredValue;
          if (!e.Message.empty()) line += " [" + e.Message + "]";
          found.push_back(line);
        }
    }
    return found;
  }

  TGtdTovar& Item(int goodsNo) { return *info.GoodsItem(goodsNo); }

  TGtdInfo info;
  // The boxes the procedure fills.
  std::string fillBoxes = kGtdBoxes;
};

}  // namespace ferian::testing
