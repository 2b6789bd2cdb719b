// Box 35 of a goods item: the gross mass against the net mass, its decimals
// and the ratio of the two; the gross mass of the first item of a periodic
// declaration.
#include <string>

#include "checklib/declaration/holders.h"
#include "checks/goods/frame/gtdunit.h"
#include "checks/goods/goods/goodsboxes.h"
#include "checks/goods/goods/goodsloop.h"
#include "checks/goods/goods/massrules.h"
#include "core/findings/adderror.h"
#include "core/findings/boxchecks.h"
#include "core/startup/runtime.h"
#include "core/text/w1251.h"

namespace ferian {

namespace {

// Rows 6 to 9: the gross mass against the net mass.
void CheckGrossAgainstNet(TRuntime& rt, const TGtdTovar& goods) {
  const TMassRules rules = MassRulesOf(rt);
  const double net = rules.Round(6, goods.NetMass);
  if (net > 0 && net > rules.Round(6, goods.GrossMass)) {
    AddError(rt, "G35", 216, goods.NetMass < 0.001 ? rules.Format(6, goods.NetMass) : rules.Format(3, goods.NetMass));
    return;
  }
  std::string objectText, quoted;
  if (rules.TooPrecise(goods.GrossMass, objectText, quoted)) {
    rt.CheckState.ObjectText = objectText;
    AddError(rt, "G35", 214, quoted);
    return;
  }
  // A gross mass of 0 gives no ratio: the division has no result.
  if (goods.NetMass != 0 && goods.GrossMass != 0 &&
      RoundValue(TRoundMode::HalfUp, 2, goods.NetMass / goods.GrossMass) < 0.8)
    AddError(rt, "G35", 321);
}

}  // namespace

void CheckGrossMassBox35GTD(TRuntime& rt, TGtdUnit& unit, TGtdTovar& goods, TGoodsLoopState& loop) {
  const TGtdInfo& info = *unit.Info;
  if (info.MoneyDeclaring) {
    CheckEmptyBoxes(rt, true, {"G35"}, 571, 0, nullptr, {});
  } else if (info.Direction == "ЭК"_w && info.Procedure == "00") {
    CheckEmptyBoxes(rt, true, {"G35"}, 342, 0, nullptr, {});
  } else if (IsEventGoodsGTD(info, goods)) {
    CheckEventGoodsEmptyGTD(rt, "G35");
  } else if (IsMassExceptionGTD(goods, loop)) {
    CheckEmptyBoxes(rt, true, {"G35"}, 2, 0, nullptr, {});
  } else if (CheckRequiredBoxes(rt, true, {"G35"}, 1, 0, nullptr) &&
             CheckNumericBoxes(rt, true, {"G35"}, TNumericMode::AnyNumber, 8)) {
    CheckGrossAgainstNet(rt, goods);
  }
  if (goods.GoodsNo != 1) return;
  const TOrderPtr link = InstructionX2Link();
  if (info.DeclType == "ЗПК"_w || info.DeclType == "ППК"_w)
    CheckRequiredBoxes(rt, true, {"G35ZPK"}, 1, 0, link.get());
  else
    CheckEmptyBoxes(rt, true, {"G35ZPK"}, 503, 0, link.get(), {});
}

}  // namespace ferian
