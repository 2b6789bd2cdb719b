// Boxes 3, 4 and 5 of the goods declaration: the number of forms, the
// loading specifications and the number of goods items.
#include <string>

#include "checklib/declaration/holders.h"
#include "checklib/goods/transportdocs.h"
#include "checks/goods/frame/gtdunit.h"
#include "checks/goods/goods/goodsboxes.h"
#include "checks/goods/header/headerboxes.h"
#include "core/findings/adderror.h"
#include "core/findings/boxchecks.h"
#include "core/startup/runtime.h"
#include "core/text/numdates.h"
#include "core/text/text.h"
#include "core/text/w1251.h"

namespace ferian {

// A declaration by list must hold exactly the text "1". Otherwise the total is checked from the
// number of goods rows, with three goods to a sheet. Info must be set.
void CheckFormsBox3GTD(TRuntime& rt, TGtdUnit& unit) {
  UseHeaderGTD(rt, unit);
  if (unit.Info->ListDeclaring) {
    if (HeaderFieldGTD(rt, "G032") != "1") AddError(rt, "G032", 12, "1");
    return;
  }
  TSheetGoods sheets;
  sheets.GoodsCount = unit.RecordCount(TGtdTable::Tovar);
  sheets.GoodsPerSheet = 3;
  CheckSheetTotal(rt, sheets, "G032");
}

void CheckSpecificationsBox4GTD(TRuntime& rt, TGtdUnit& unit) {
  UseHeaderGTD(rt, unit);
  const TGtdInfo& info = *unit.Info;
  // An export under procedure 00 must leave both fields empty, so the number rules below are not
  // applied to it.
  if (info.Direction == "ЭК"_w && info.Procedure == "00") {
    CheckEmptyBoxes(rt, true, {"G040", "G04"}, 342, 0, nullptr, {});
    return;
  }
  // Filling one field makes both required: "2" in G040 with an empty G04 gets G04 reported. A
  // declaration by list needs both in any case.
  if (!info.ListDeclaring && !IsCurrentFieldFilledGTD(rt, "G040") && !IsCurrentFieldFilledGTD(rt, "G04"))
    return;
  for (const char* field : {"G040", "G04"}) {
    // A value that fails the number check is not tested for its sign; zero passes.
    if (!CheckRequiredNumberBox(rt, field, 1, TNumericMode::IntegerOnly)) continue;
    if (TextToFloat(HeaderFieldGTD(rt, field)) < 0) AddError(rt, field, 116);
  }
}

void CheckGoodsCountBox5GTD(TRuntime& rt, TGtdUnit& unit) {
  UseHeaderGTD(rt, unit);
  const TGtdInfo& info = *unit.Info;
  if (!CheckRequiredNumberBox(rt, "G05", 1, TNumericMode::IntegerOnly)) return;
  // Compared as numbers: a value far beyond any count stays what it is.
  const double declared = TextToFloat(HeaderFieldGTD(rt, "G05"));
  const int count = unit.RecordCount(TGtdTable::Tovar);
  if (info.ListDeclaring) {
    // By list, the full row count or one less is accepted: with 5 rows, 5 and 4 pass, while 3 is
    // reported with 4 suggested.
    if (declared != count && declared != count - 1) AddError(rt, "G05", 101, IntToStr(count - 1));
  } else if (info.ComponentsDelivery) {
    // A delivery of components counts as one item however many goods rows there are; the direction
    // only selects the order cited.
    if (declared != 1) {
      rt.CheckState.ObjectText = "поставке компонентов"_w;
      AddError(rt, "G05", 715, "1", info.Direction == "ЭК"_w ? ComponentsOrderLink() : InstructionX2Link());
    }
  } else if (declared != count) {
    AddError(rt, "G05", 101, IntToStr(count));
  }
}

}  // namespace ferian
