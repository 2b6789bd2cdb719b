// Box 38 of a goods item: the net mass against the gross mass, its decimals,
// the components' total and the quota quantity; the net mass without packing
// against the net mass and the description rows; the net mass of the first
// item of a periodic declaration.
#include <string>

#include "checklib/declaration/holders.h"
#include "checks/goods/frame/gtdunit.h"
#include "checks/goods/goods/goodsboxes.h"
#include "checks/goods/goods/goodsloop.h"
#include "checks/goods/goods/massrules.h"
#include "checks/goods/header/headerboxes.h"
#include "core/findings/adderror.h"
#include "core/findings/boxchecks.h"
#include "core/startup/runtime.h"
#include "core/text/numdates.h"
#include "core/text/text.h"
#include "core/text/w1251.h"

namespace ferian {

namespace {

// Rows 5 to 9: the net mass.
void CheckNetMass(TRuntime& rt, const TGtdInfo& info, const TGtdTovar& goods, const TGoodsWork& work) {
  const TMassRules rules = MassRulesOf(rt);
  const double gross = rules.Round(6, goods.GrossMass);
  if (gross > 0 && gross < rules.Round(6, goods.NetMass)) {
    AddError(rt, "G38", 217,
             goods.GrossMass <= 0.001 ? rules.Format(6, goods.GrossMass) : rules.Format(3, goods.GrossMass));
    return;
  }
  std::string objectText, quoted;
  if (rules.TooPrecise(goods.NetMass, objectText, quoted)) {
    rt.CheckState.ObjectText = objectText;
    AddError(rt, "G38", 214, quoted);
    return;
  }
  const double total = work.ComponentsNetMass;
  if (info.ComponentsDelivery && total > 0 && rules.Round(6, total) != rules.Round(6, goods.NetMass)) {
    AddError(rt, "G38_1", 729, total <= 0.001 ? rules.Format(6, total) : rules.Format(3, total));
    return;
  }
  // A quota in kilograms below the net mass. The quota box is filled as the
  // required-box test sees it: a number field read blank, or 0, holds none.
  if (GoodsFieldGTD(rt, "G3912") == "166" && IsCurrentFieldFilledGTD(rt, "G39") && goods.NetMass > 0 &&
      rules.Round(6, goods.NetMass) > rules.Round(6, TextToFloat(GoodsFieldGTD(rt, "G39"))))
    AddError(rt, "G38_1", 552);
}

// The mass of the description rows in kilograms as a text of six decimals
// at most; empty when the rows give none.
std::string RowsMassText(const TMassRules& rules, const TGoodsWork& work) {
  if (!(work.RowsUnit == "166" || work.RowsUnit == "168") || !(work.RowsQuantity > 0)) return {};
  const double mass = work.RowsUnit == "168" ? work.RowsQuantity * 1000 : work.RowsQuantity;
  return StripTrailingZeros(rules.Format(6, mass));
}

// Rows 10 to 14: the net mass without packing.
void CheckNetMassNoPack(TRuntime& rt, const TGtdTovar& goods, const TGoodsWork& work) {
  const TMassRules rules = MassRulesOf(rt);
  // Filled as the required-box test sees it: a numeric zero is no value.
  const bool filled = CheckRequiredBoxes(rt, false, {"G38_1"}, 1, 0, nullptr);
  if (filled && CheckNumericBoxes(rt, true, {"G38_1"}, TNumericMode::AnyNumber, 8)) {
    std::string objectText, quoted;
    const double net = goods.NetMass;
    if (rules.Round(6, net) < rules.Round(6, goods.NetMassNoPack)) {
      AddError(rt, "G38_1", 679, net < 0.001 ? rules.Format(6, net - 0.000001) : rules.Format(3, net - 0.001));
    } else if (rules.TooPrecise(goods.NetMassNoPack, objectText, quoted)) {
      rt.CheckState.ObjectText = objectText;
      AddError(rt, "G38_1", 214, quoted);
    } else if (rules.Round(6, goods.NetMassNoPack) == rules.Round(6, net)) {
      AddError(rt, "G38_1", 680);
    }
  }
  const std::string expected = RowsMassText(rules, work);
  if (!expected.empty() && expected != StripTrailingZeros(rules.Format(6, goods.NetMass)) &&
      expected != StripTrailingZeros(rules.Format(6, goods.NetMassNoPack)))
    AddError(rt, "G38_1", 661, expected);
}

}  // namespace

void CheckNetMassBox38GTD(TRuntime& rt, TGtdUnit& unit, TGtdTovar& goods, TGoodsLoopState& loop) {
  const TGtdInfo& info = *unit.Info;
  if (info.MoneyDeclaring) {
    CheckEmptyBoxes(rt, true, {"G38", "G38_1"}, 571, 0, nullptr, {});
  } else if (IsEventGoodsGTD(info, goods)) {
    CheckEventGoodsEmptyGTD(rt, "G38");
    CheckEventGoodsEmptyGTD(rt, "G38_1");
  } else if (IsMassExceptionGTD(goods, loop)) {
    CheckEmptyBoxes(rt, true, {"G38", "G38_1"}, 2, 0, nullptr, {});
  } else {
    if (CheckRequiredBoxes(rt, true, {"G38"}, 1, 0, nullptr) &&
        CheckNumericBoxes(rt, true, {"G38"}, TNumericMode::AnyNumber, 8))
      CheckNetMass(rt, info, goods, loop.Work);
    CheckNetMassNoPack(rt, goods, loop.Work);
  }
  if (goods.GoodsNo != 1) return;
  const TOrderPtr link = InstructionX2Link();
  if (info.DeclType == "ЗПК"_w || info.DeclType == "ППК"_w)
    CheckRequiredBoxes(rt, true, {"G38ZPK"}, 1, 0, link.get());
  else
    CheckEmptyBoxes(rt, true, {"G38ZPK"}, 503, 0, link.get(), {});
}

}  // namespace ferian
