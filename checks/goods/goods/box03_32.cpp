// Boxes 3 and 32 of a goods item: the sheet the item stands on, its number
// and the mark of postal or express consignments.
#include <memory>
#include <string>

#include "checklib/declaration/holders.h"
#include "checklib/goods/transportdocs.h"
#include "checks/goods/frame/gtdunit.h"
#include "checks/goods/goods/goodsboxes.h"
#include "checks/goods/goods/goodsloop.h"
#include "core/dbf/dbf.h"
#include "core/findings/adderror.h"
#include "core/findings/boxchecks.h"
#include "core/startup/runtime.h"
#include "core/text/numdates.h"
#include "core/text/text.h"
#include "core/text/w1251.h"

namespace ferian {

// In a list declaration only item 1 carries a sheet number, "1", and the other items must leave
// the box empty. Otherwise the expected number depends on the item's position and the total count
// of goods. The unit's Info must be set beforehand.
void CheckSheetNumberBox3GTD(TRuntime& rt, TGtdUnit& unit, TGtdTovar& goods, TGoodsLoopState&) {
  const TGtdInfo& info = *unit.Info;
  if (info.ListDeclaring) {
    if (goods.GoodsNo == 1) {
      if (GoodsFieldGTD(rt, "G031") != "1") AddError(rt, "G031", 13, "1");
    } else {
      CheckEmptyBoxes(rt, true, {"G031"}, 2, 0, nullptr, {});
    }
    return;
  }
  TSheetGoods sheet;
  sheet.GoodsCount = unit.RecordCount(TGtdTable::Tovar);
  sheet.GoodsNo = goods.GoodsNo;
  CheckSheetNumber(rt, sheet, "G031");
}

void CheckGoodsNumberBox32GTD(TRuntime& rt, TGtdUnit& unit, TGtdTovar& goods, TGoodsLoopState& loop) {
  const TGtdInfo& info = *unit.Info;
  // The number is compared only once the box is filled and numeric, so an empty box does not also
  // draw a mismatch finding.
  if (CheckRequiredBoxes(rt, true, {"G32"}, 1, 0, nullptr) &&
      CheckNumericBoxes(rt, true, {"G32"}, TNumericMode::IntegerOnly, 8)) {
    // From the second item on, a components delivery is reported whatever number the box holds;
    // item 1 still goes through the comparison below.
    if (info.ComponentsDelivery && goods.GoodsNo > 1) {
      rt.CheckState.ObjectText = "поставке компонентов"_w;
      const bool componentsForm = info.DeclType == "ЗКТ"_w || info.DeclType == "ЗПЗ"_w;
      AddError(rt, "G32", 715, {},
               componentsForm ? std::make_unique<TOrder>(TOrder{"11pr0206", "", "Приказ 206 от 04.02.11 (Поставка компонентов)"_w})
                              : InstructionX2Link());
    } else if (TextToFloat(GoodsFieldGTD(rt, "G32")) != goods.GoodsNo) {
      // With "2" in the box of the third item, finding 211 is raised with "3" as the expected
      // number.
      AddError(rt, "G32", 211, IntToStr(goods.GoodsNo));
    }
  }

  // The postal mark by the transport kind of the border (or inland) box.
  const std::string mark = GoodsFieldGTD(rt, "G32_1");
  // The loop's facts must already hold the transport kind when this check runs.
  const std::string& kind = loop.Facts.TransportKind;
  if (kind == "50") {
    if (mark.empty())
      AddError(rt, "G32_1", 1, "МПО"_w);
    else if (mark != "МПО"_w)
      AddError(rt, "G32_1", 101, "МПО"_w);
  } else if (kind == "30" || kind == "31" || kind == "32" || kind == "40") {
    // Here the mark is optional and either value is accepted, unlike kind 50, where it is
    // mandatory.
    if (!mark.empty() && mark != "МПО"_w && mark != "ЭКГ"_w) AddError(rt, "G32_1", 101, "ЭКГ"_w);
  } else {
    // An empty or unlisted kind also lands here, so any mark is then a finding.
    CheckEmptyBoxes(rt, true, {"G32_1"}, 678, 0, nullptr, {});
  }
}

}  // namespace ferian
