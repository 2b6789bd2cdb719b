// Box 12 of the goods declaration: the total customs value against the goods
// items' values (or, for a declaration by list, against the invoice under its
// delivery terms), the components field and the currency of the box.
#include <cmath>
#include <string>

#include "checklib/declaration/holders.h"
#include "checks/goods/frame/gtdunit.h"
#include "checks/goods/goods/goodsboxes.h"
#include "checks/goods/header/headerboxes.h"
#include "core/findings/adderror.h"
#include "core/findings/boxchecks.h"
#include "core/startup/runtime.h"
#include "core/text/listmatch.h"
#include "core/text/numdates.h"
#include "core/text/text.h"
#include "core/text/w1251.h"

namespace ferian {

namespace {

bool In(std::string_view value, std::string_view list) { return InListGTD(value, list); }

// A finite number of a box; false for an empty box or a text that is none.
bool NumberOf(std::string_view text, double& value) {
  value = 0;
  // value counts only when the result is true: an infinite or NaN reading would be refused after
  // it was stored.
  return !Trim(text).empty() && TryStrToFloat(Trim(text), value) && std::isfinite(value);
}

// Checks box 12 of one declaration in a single Run. Run first sorts out the declarations that must
// leave the box empty, the first matching case deciding the code; the others go to CheckValue.
// From there Shown decides whether a value may stand at all, CheckAmount compares it, and
// CheckComponents and CheckCurrency test the fields beside it.
class TBox12 {
 public:
  TBox12(TRuntime& rt, TGtdUnit& unit) : rt_(rt), unit_(unit), info_(*unit.Info) {}

  void Run() {
    UseHeaderGTD(rt_, unit_);
    if (info_.DeclType == "ЗКТ"_w || info_.DeclType == "ЗПЗ"_w) {
      Empty(539, ComponentsOrderLink().get());
    } else if (IsEventDeclarationGTD(info_)) {
      // The event goods leave the box empty; as every rule of the box that
      // asks for an empty box, the finding carries no extra text.
      rt_.CheckState.ObjectText = EventGoodsText();
      Empty(14, EventGoodsLink().get());
    } else if (info_.Direction == "ЭК"_w && info_.Procedure == "00") {
      Empty(342, nullptr);
    } else if (info_.MoneyDeclaring) {
      Empty(571, nullptr);
    } else {
      CheckValue();
    }
  }

 private:
  // link is a bare pointer, so its owner must outlive the call; a temporary TOrderPtr in the
  // caller's argument lasts to the end of that statement.
  void Empty(int code, const TOrder* link) { CheckEmptyBoxes(rt_, true, {"G12", "G121"}, code, 0, link, {}); }

  // Amounts are compared after this rounding to two decimals by the method of the settings; Text
  // only words the expected amount of a finding.
  double Money(double value) const { return RoundValue(RoundModeFromSetting(rt_.GTDSetup.RoundMethod), 2, value); }
  std::string Text(double value) const { return FormatRounded(2, TRoundMode::HalfUp, TTrailingZeros::Strip, value); }

  bool Shown() const {
    const bool oneItem = unit_.RecordCount(TGtdTable::Tovar) < 2 && IsItemHiddenGTD(rt_, THideSwitch::One1, "12_1");
    const bool procedure =
        In(info_.Procedure, "70,90,93,94") && IsItemHiddenGTD(rt_, THideSwitch::IM7090, "12_1");
    if (oneItem || procedure) return false;
    // From here on only exports can still be hidden: they show the box when at least one item has
    // duty kind 2, so an empty goods list hides it.
    if (info_.Direction != "ЭК"_w) return true;
    for (const auto& goods : info_.Goods)
      if (goods && goods->ExportDutyKind == 2) return true;
    return false;
  }

  void CheckValue() {
    const std::string g12 = HeaderFieldGTD(rt_, "G12");
    const bool shown = Shown();
    const bool filled = IsCurrentFieldFilledGTD(rt_, "G12");
    if (!shown) {
      CheckEmptyBoxes(rt_, true, {"G12", "G12ZPK"}, 2, 0, nullptr, {});
    } else {
      // A total that is not finite counts as absent. Left as NaN it would pass the v != 0 test and
      // differ from every amount.
      const double v = std::isfinite(info_.CustomsValueTotal) ? info_.CustomsValueTotal : 0;
      double value = 0;
      if (filled && NumberOf(g12, value)) {
        CheckAmount(value, v);
      } else if (filled) {
        AddError(rt_, "G12", 8);
      } else if (info_.ListDeclaring || v == 0) {
        AddError(rt_, "G12", 1);
      } else {
        AddError(rt_, "G12", 1, Text(v));
      }
      // Needed only here, as the hidden case has already tested G12ZPK together with G12.
      CheckComponents();
    }
    CheckCurrency(shown && filled);
  }

  void CheckAmount(double g12, double v) {
    // A known total settles the matter; the invoice is consulted only when the total is 0.
    if (v != 0) {
      if (Money(g12) == Money(v)) return;
      if (info_.Direction == "ЭК"_w) {
        AddError(rt_, "G12", Money(g12) > Money(v) ? 393 : 430);
      } else {
        rt_.CheckState.ObjectText = "Общая таможенная стоимость"_w;
        AddError(rt_, "G12", 137, Text(v));
      }
      return;
    }
    if (!info_.ListDeclaring) return;
    const double t = InvoiceValue();
    if (t != 0 && info_.Direction == "ИМ"_w) {
      const std::string& terms = info_.DeliveryTermsCode;
      if (In(terms, "EXW,FCA,FAS,FOB")) {
        // Equality is a finding too: against an invoice of 1000, a value of 1000.00 gets 228 and
        // 1000.01 passes.
        if (Money(g12) <= Money(t)) {
          rt_.CheckState.ObjectText = "Там.стоимость"_w;
          AddError(rt_, "G12", 228);
        }
      } else if (In(terms, "DAF,DES")) {
        if (Money(g12) < t) AddError(rt_, "G12", 625, Text(t));
      } else if (terms == "CFR") {
        // The limit lies just above 0.01, so a difference of one hundredth still gets the finding.
        if (DecimalDifference(g12, t) < 0.011) AddError(rt_, "G12", 526);
      } else if (In(terms, "CIF,CIP,CPT")) {
        if (Money(g12) != t) AddError(rt_, "G12", 230, Text(t));
      }
    } else if (t != 0) {
      if (Money(g12) != t) AddError(rt_, "G12", 230, Text(t));
    }
    // Runs after the terms tests, so a value can get two findings. For a value of 1000, invoices
    // from 500 to 2000 inclusive pass.
    if (t < g12 / 2 || t > g12 * 2) AddError(rt_, "G12", 229);
  }

  // The invoice amount of box 22 in the national currency, T; 0 when it
  // cannot be told.
  double InvoiceValue() {
    const int units = info_.CurrencyUnits;
    // Units below 1 would make the division below meaningless or a division by zero.
    if (units < 1 || (info_.DeclType == "ВДТ"_w && info_.PrevDocDatesDiffer)) return 0;
    double g22 = 0;
    if (!IsCurrentFieldFilledGTD(rt_, "G222") || !NumberOf(HeaderFieldGTD(rt_, "G222"), g22)) return 0;
    // The rate applies to a number of units: 1000 at 90.5 per 10 units gives 9050. The result is
    // already rounded, so callers compare it directly.
    return Money(g22 * info_.CurrencyRate / units);
  }

  void CheckComponents() {
    if (!info_.ComponentsDelivery || info_.DeclType == "ЗКТ"_w || info_.DeclType == "ЗПЗ"_w) {
      CheckEmptyBoxes(rt_, true, {"G12ZPK"}, 2, 0, nullptr, {});
      return;
    }
    // Held in a local so that the pointer passed below stays valid in either branch.
    const TOrderPtr link =
        MakeLinkGTD("10sr0257", "Решение 257 от 20.05.10 (Инструкции по заполнению ДТ, раздел X2)"_w);
    if (info_.LastComponent)
      CheckRequiredBoxes(rt_, true, {"G12ZPK"}, 1, 0, link.get());
    else
      CheckEmptyBoxes(rt_, true, {"G12ZPK"}, 503, 0, link.get(), {});
  }

  void CheckCurrency(bool wanted) {
    const std::string& national = rt_.GTDSetup.NationalCurrency;
    // A currency without a value is a finding as well, so a hidden or empty G12 requires an empty
    // G121.
    if (!wanted) {
      CheckEmptyBoxes(rt_, true, {"G121"}, 2, 0, nullptr, {});
      return;
    }
    const std::string currency = HeaderFieldGTD(rt_, "G121");
    // Upper case serves the comparison only; the finding quotes the setting as written.
    if (!IsCurrentFieldFilledGTD(rt_, "G121"))
      AddError(rt_, "G121", 1, national);
    else if (currency != AnsiUpperCase(national))
      AddError(rt_, "G121", 101, national);
  }

  TRuntime& rt_;
  TGtdUnit& unit_;
  const TGtdInfo& info_;
};

}  // namespace

void CheckCustomsValueBox12GTD(TRuntime& rt, TGtdUnit& unit) {
  // The constructor dereferences Info, so a unit without it is left unchecked.
  if (unit.Info) TBox12(rt, unit).Run();
}

}  // namespace ferian
