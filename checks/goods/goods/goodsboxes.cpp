// What the goods boxes share, and the registration of the goods loop with
// its box checks.
#include "checks/goods/goods/goodsboxes.h"

#include <memory>

#include "checklib/declaration/holders.h"
#include "checks/goods/frame/gtdunit.h"
#include "checks/goods/goods/goodsloop.h"
#include "core/dbf/dbf.h"
#include "core/findings/adderror.h"
#include "core/findings/boxchecks.h"
#include "core/startup/runtime.h"
#include "core/text/w1251.h"

namespace ferian {

// Small helpers shared by the box checks of a goods item: field access, recognition of special
// goods, and order links for findings. The field readers work on the current record of whatever
// table CheckState.CurrentTable points to, so a check that has switched tables must restore the
// goods table before using them.
std::string GoodsFieldGTD(TRuntime& rt, std::string_view field) {
  TDBFFile* table = rt.CheckState.CurrentTable;
  if (!table) return {};
  return GetRowFieldValue(*table, field);
}

bool HasGoodsFieldGTD(TRuntime& rt, std::string_view field) {
  const TDBFFile* table = rt.CheckState.CurrentTable;
  return table && table->HasField(field);
}

bool IsOneOfGTD(std::string_view value, std::initializer_list<std::string_view> list) {
  for (std::string_view item : list)
    if (value == item) return true;
  return false;
}

bool IsEventGoodsGTD(const TGtdInfo& info, const TGtdTovar& goods) {
  return info.Procedure == "90" && goods.FeatureCode == "099";
}

std::string EventGoodsText() { return "декларировании товаров FIFA/UEFA 2017-2020"_w; }

TOrderPtr EventGoodsLink() {
  return std::make_unique<TOrder>(
      TOrder{"17kr0043", "", "Решение 43 от 02.05.17 (Товары для проведения метроприятий FIFA/UEFA 2017-2020)"_w});
}

TOrderPtr InstructionX2Link() {
  return std::make_unique<TOrder>(
      TOrder{"10sr0257", "", "Решение 257 от 20.05.10 (Инструкции по заполнению ДТ, раздел X2)"_w});
}

// Needs no open gate: the loop calls it for box 33 in place of the gate and body. The link is only
// lent to the check and is freed on return.
void CheckEventGoodsEmptyGTD(TRuntime& rt, std::string_view box) {
  rt.CheckState.ObjectText = EventGoodsText();
  const TOrderPtr link = EventGoodsLink();
  CheckEmptyBoxes(rt, true, {box}, 14, 0, link.get(), {});
}

bool IsMassExceptionGTD(const TGtdTovar& goods, const TGoodsLoopState& loop) {
  // Transport facts cover the whole declaration, so one row of kind "72" exempts every item,
  // whatever its code.
  if (loop.Facts.Transport72 || goods.TnvedCode == "2716000000") return true;
  // With "71" alone the code decides: "2711210000" is exempt, "2711290000" is not.
  return (goods.TnvedCode == "2711110000" || goods.TnvedCode == "2711210000") && loop.Facts.Transport71;
}

}  // namespace ferian
