// Box 22 of the goods declaration: the invoice amount against the goods
// items and the contract, the components mark and the invoice currency,
// each first against the items the declaration program's forms hide.
#include <cmath>
#include <string>

#include "checklib/numbers/chartests.h"
#include "checklib/declaration/holders.h"
#include "checks/goods/frame/gtdunit.h"
#include "checks/goods/goods/goodsboxes.h"
#include "checks/goods/header/headerboxes.h"
#include "core/findings/adderror.h"
#include "core/findings/boxchecks.h"
#include "core/refs/reflookup.h"
#include "core/startup/runtime.h"
#include "core/text/numdates.h"
#include "core/text/text.h"
#include "core/text/w1251.h"

namespace ferian {

namespace {

// The invoice amount against the goods items' total and the contract.
void CheckInvoiceAmount(TRuntime& rt, const TGtdInfo& info) {
  // This rounded text serves only as the value offered for a blank G222. The comparisons below use
  // the unrounded InvoiceTotal, so the rounding settings do not affect them.
  std::string expected = FloatToText(info.InvoiceTotal);
  RoundValueText(expected, RoundModeFromSetting(rt.GTDSetup.RoundMethod), rt.GTDSetup.RoundG42);
  if (!IsCurrentFieldFilledGTD(rt, "G222")) {
    // A total of zero gives no usable suggestion, so the finding then goes out without a value.
    AddError(rt, "G222", 1, info.InvoiceTotal != 0 ? expected : std::string());
    return;
  }
  if (!CheckNumericBoxes(rt, true, {"G222"}, TNumericMode::AnyNumber, 8)) return;
  const double declared = TextToFloat(HeaderFieldGTD(rt, "G222"));
  // Declaring by list, or a zero total, leaves nothing to compare the amount with, and only the
  // contract tests remain. When a difference is reported the method ends, so the contract is not
  // tested for an invoice already in doubt.
  if (!info.ListDeclaring && info.InvoiceTotal != 0 && DiffersByMore(declared, info.InvoiceTotal, 0.001)) {
    rt.CheckState.ObjectText = "Общая стоимость"_w;
    AddError(rt, "G222", 137, info.CurrencyCode);
    return;
  }
  // An amount of up to 0.01 is treated as no contract amount given; UsedContractAmount is held to
  // the same bound below.
  if (info.ContractAmount <= 0.01) return;
  // Both sides are brought to two decimals before they are compared, so that floating-point
  // residue cannot make equal sums look exceeded. With a contract of 1000, 600 already used and an
  // invoice of 500, the first test passes, but 1100 exceeds 1000 and gives 497.
  const auto money = [](double value) { return RoundValue(TRoundMode::HalfUp, 2, value); };
  if (money(info.ContractAmount) < money(info.InvoiceTotal)) {
    AddError(rt, "G222", 500, FloatToText(info.ContractAmount));
  } else if (info.UsedContractAmount > 0.01 &&
             money(info.ContractAmount) < money(info.UsedContractAmount + info.InvoiceTotal)) {
    AddError(rt, "G222", 497);
  }
}

}  // namespace

// The amount, the components mark and the currency are checked one after another, and a finding on
// one does not stop the next. Within the amount and the currency, the tests for hidden items come
// first, because a hidden field has to be empty and its value must not then be compared.
void CheckInvoiceBox22GTD(TRuntime& rt, TGtdUnit& unit) {
  UseHeaderGTD(rt, unit);
  const TGtdInfo& info = *unit.Info;
  if (info.DeclType == "НВТ"_w && !IsCurrentFieldFilledGTD(rt, "G221") &&
      !IsCurrentFieldFilledGTD(rt, "G222"))
    return;

  // ClearHiddenMoneyBoxGTD has to be asked first: once it returns true the amount is dealt with,
  // and the empty branch keeps the later ones from adding a second finding.
  if (ClearHiddenMoneyBoxGTD(rt, info, {"G222", "42_1", "22_2", {}})) {
    // cleared, or to be cleared, as its class of declarations says
  } else if (unit.RecordCount(TGtdTable::Tovar) < 2 && IsItemHiddenGTD(rt, THideSwitch::One1, "22_2")) {
    HiddenMustBeEmptyGTD(rt, "G222", 36);
  } else if (info.CurrencyCode == rt.GTDSetup.NationalCurrency && IsItemHiddenGTD(rt, THideSwitch::Rub, "22_2")) {
    HiddenMustBeEmptyGTD(rt, "G222", 139);
  } else {
    CheckInvoiceAmount(rt, info);
  }

  // Both branches take the link as a raw pointer, so this local must outlive the calls.
  const TOrderPtr x2 = InstructionX2Link();
  if (InListGTD(info.DeclType, "ЗПК,ППК"_w))
    CheckRequiredBoxes(rt, true, {"G22ZPK"}, 1, 0, x2.get());
  else
    CheckEmptyBoxes(rt, true, {"G22ZPK"}, 503, 0, x2.get(), {});

  if (IsHiddenAfterSuppliesGTD(rt, info, "22_2")) {
    HiddenMustBeEmptyGTD(rt, "G221", 196);
  } else if (IsHiddenSuppliesGTD(rt, info, "22_1")) {
    // The reference is searched only when neither hiding rule applies. The contract's currency is
    // compared after a successful search and only if one is known, so an unknown code gets the
    // reference finding alone.
    HiddenMustBeEmptyGTD(rt, "G221", 342);
  } else if (CheckRefValues(rt, "Currency.Dbf", {"Vnm"}, {BoxKey("G221")}, {}, TRefCheckOptions{}) &&
             !info.ContractCurrency.empty() && info.ContractCurrency != HeaderFieldGTD(rt, "G221")) {
    AddError(rt, "G221", 494, info.ContractCurrency);
  }
}

}  // namespace ferian
