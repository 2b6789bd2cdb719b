// The form items that the declaration program hides for classes of
// declarations (Zrv.ini section "GTDHide"), and the deal without payment.
#include "checklib/declaration/countries.h"
#include "checklib/declaration/holders.h"
#include "checks/goods/goods/goodsboxes.h"
#include "checks/goods/header/headerboxes.h"
#include "core/findings/boxchecks.h"
#include "core/startup/runtime.h"
#include "core/text/listmatch.h"
#include "core/text/w1251.h"

namespace ferian {

// Decides whether a form item is hidden for a declaration and, from that, whether a money box has
// to be empty. IsItemHiddenGTD picks the flag and item list of one switch from the loaded setup;
// the supplies predicates join it to procedure and feature tests. ClearHiddenMoneyBoxGTD tries
// these conditions in a fixed order and reports under the first that holds.
bool IsItemHiddenGTD(const TRuntime& rt, THideSwitch hideSwitch, std::string_view item) {
  const TGTDSetup& setup = rt.GTDSetup;
  bool on = false;
  const std::string* list = nullptr;
  switch (hideSwitch) {
    case THideSwitch::Dog: on = setup.Dog, list = &setup.DogF; break;
    case THideSwitch::Kalinin: on = setup.Kalinin, list = &setup.KalininF; break;
    case THideSwitch::E95: on = setup.E95, list = &setup.E95F; break;
    case THideSwitch::PPim2: on = setup.PPim2, list = &setup.PPimF; break;
    case THideSwitch::IM7090: on = setup.IM7090, list = &setup.IM70F; break;
    case THideSwitch::One1: on = setup.One1, list = &setup.One1F; break;
    case THideSwitch::Rub: on = setup.Rub, list = &setup.RubF; break;
    case THideSwitch::List: on = setup.List, list = &setup.ListF; break;
  }
  if (!on || !list) return false;
  // A list holding "23Э" hides item "23" through the second test, because the suffix is added
  // before matching.
  return ListMatch(item, *list, BlankCommaSemicolon()) ||
         ListMatch(std::string(item) + "Э"_w, *list, BlankCommaSemicolon());
}

bool IsNoPaymentDealGTD(TRuntime& rt, const TGtdInfo& info) {
  // A nature in list A is enough by itself. For list B the amount is read from the table under
  // check, so the header must be selected.
  return IsFeatureCodeListA(info.DealNature) ||
         (IsFeatureCodeListB(info.DealNature) && !IsCurrentFieldFilledGTD(rt, "G222"));
}

bool IsHiddenAfterSuppliesGTD(const TRuntime& rt, const TGtdInfo& info, std::string_view item) {
  // Only the start of the feature code counts: "110" passes, "011" does not.
  return (info.Procedure == "40" || info.Procedure == "60") &&
         (info.PrevProcedure == "77" || info.PrevProcedure == "78") && info.Features.rfind("11", 0) == 0 &&
         IsItemHiddenGTD(rt, THideSwitch::Kalinin, item);
}

bool IsHiddenSuppliesGTD(const TRuntime& rt, const TGtdInfo& info, std::string_view item) {
  if (info.Features != "010") return false;
  // Every direction other than import falls to the E95 switch.
  return info.Direction == "ИМ"_w ? IsItemHiddenGTD(rt, THideSwitch::PPim2, item)
                                   : IsItemHiddenGTD(rt, THideSwitch::E95, item);
}

void MustBeEmptyGTD(TRuntime& rt, std::string_view field, int code, std::uint8_t level, const TOrder* link) {
  CheckEmptyBoxes(rt, true, {field}, code, level, link, kClearValue);
}

void HiddenMustBeEmptyGTD(TRuntime& rt, std::string_view field, int code, std::uint8_t level) {
  CheckEmptyBoxes(rt, true, {field}, code, level, nullptr, {});
}

bool ClearHiddenMoneyBoxGTD(TRuntime& rt, const TGtdInfo& info, const TMoneyBoxRules& rules) {
  // This rule comes first and asks for no hidden item. Procedure "90" with feature "099" therefore
  // ends here and never reaches the "70,90,93,94" rule below.
  if (IsEventDeclarationGTD(info)) {
    rt.CheckState.ObjectText = EventGoodsText();
    const TOrderPtr link = EventGoodsLink();
    CheckEmptyBoxes(rt, true, {rules.Field}, 14, 0, link.get(), rules.EventExtra);
  } else if (IsNoPaymentDealGTD(rt, info) && IsItemHiddenGTD(rt, THideSwitch::Dog, rules.DogItem)) {
    // Only this rule looks at DogItem. A deal without payment whose DogItem is shown falls through
    // to the later rules.
    HiddenMustBeEmptyGTD(rt, rules.Field, 514, 2);
  } else if (IsHiddenAfterSuppliesGTD(rt, info, rules.Item)) {
    HiddenMustBeEmptyGTD(rt, rules.Field, 196);
  } else if (IsHiddenSuppliesGTD(rt, info, rules.Item)) {
    HiddenMustBeEmptyGTD(rt, rules.Field, 342);
  } else if (InListGTD(info.Procedure, "70,90,93,94") && IsItemHiddenGTD(rt, THideSwitch::IM7090, rules.Item)) {
    rt.CheckState.ObjectText = "данном таможенном режиме"_w;
    HiddenMustBeEmptyGTD(rt, rules.Field, 14);
  } else {
    // No rule held, and neither the object text nor the findings were touched, so the caller can
    // go on with its own checks.
    return false;
  }
  return true;
}

}  // namespace ferian
