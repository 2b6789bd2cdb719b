// Box 23 of the goods declaration: the exchange rate against the official
// rate of the invoice currency on the rate date.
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

TOrderPtr InstructionX3Link() {
  return MakeLinkGTD("10sr0257", "Решение 257 от 20.05.10 (Инструкции по заполнению ДТ, раздел X3)"_w);
}

// The currency's row of Currency.dbf lies after the row of the other
// currencies: its rate is one the declaration program does not list.
bool IsAmongOtherCurrencies(TRuntime& rt, const std::string& currency) {
  // The lookups are questions here, not checks of the declaration, so their findings are switched
  // off.
  TRefCheckOptions silent;
  silent.Report = false;
  if (!CheckRefValues(rt, "Currency.dbf", {"Name"}, {LiteralKey("2*ПРОЧИЕ ВАЛЮТЫ*"_w)}, {}, silent)) return false;
  // The row number must be copied before the second lookup, which writes its own result to the
  // same RefInfo. With the heading at row 40, a currency at row 55 gives true and one at row 12
  // gives false. If either row is not found the answer is false.
  const std::int32_t othersRow = rt.CheckState.RefInfo.FirstRow;
  if (!CheckRefValues(rt, "Currency.dbf", {"VNM"}, {LiteralKey(currency)}, {}, silent)) return false;
  return rt.CheckState.RefInfo.FirstRow > othersRow;
}

// The declared rate against the official one.
void CheckRate(TRuntime& rt, TGtdUnit& unit, const TGtdInfo& info) {
  // A reference rate of exactly 1 is not offered as a suggestion; the findings then carry an empty
  // value.
  const std::string expected = info.RefCurrencyRate != 1 ? FloatToText(info.RefCurrencyRate) : std::string();
  // Applies to type ВДТ alone. When the numbers of goods items and preceding documents differ, a
  // blank rate is accepted, and a filled one is reported further down even if it is correct.
  const bool goodsAndDocumentsDiffer =
      info.DeclType == "ВДТ"_w && unit.RecordCount(TGtdTable::Tovar) != unit.RecordCount(TGtdTable::PredD);
  if (!IsCurrentFieldFilledGTD(rt, "G23")) {
    if (!goodsAndDocumentsDiffer) AddError(rt, "G23", 1, expected);
    return;
  }
  if (!CheckNumericBoxes(rt, false, {"G23"}, TNumericMode::AnyNumber, 8)) {
    AddError(rt, "G23", 8, expected);
    return;
  }
  const TRoundMode mode = RoundModeFromSetting(rt.GTDSetup.RoundMethod);
  // Both rates go through the same rounding to four decimals, which makes the exact comparison
  // workable. With half-up rounding, a reference rate of 92.12344 becomes 92.1234 and matches a
  // declared 92.1234.
  const double declared = RoundValue(mode, 4, TextToFloat(HeaderFieldGTD(rt, "G23")));
  if (declared != RoundValue(mode, 4, info.RefCurrencyRate)) {
    // The date is stored before AddError so that it is in place for either finding. If the
    // declaration's rate date equals the reference's, code 140 offers the expected rate; if they
    // differ, code 109 offers none, as that rate belongs to another date.
    rt.CheckState.DateText = info.RateDate;
    if (info.RateDate == info.RefRateDate)
      AddError(rt, "G23", 140, expected,
               info.DeclType == "ВДТ"_w ? MakeLinkGTD("16bn0124", "Таможенный кодекс ЕАЭС (Статья 120, п.18)"_w)
                                         : nullptr);
    else
      AddError(rt, "G23", 109);
    return;
  }
  // Reached only with a rate that agrees with the reference, so a wrong rate is reported as such
  // first.
  if (goodsAndDocumentsDiffer) {
    AddError(rt, "G23", 2, {}, InstructionX3Link());
    return;
  }
  if (IsAmongOtherCurrencies(rt, info.CurrencyCode)) AddError(rt, "G23", 492);
}

}  // namespace

// Differing dates of the preceding documents take priority over the currency: the rate must then
// be blank, and the method ends. After that come the hiding rules, the national currency with its
// fixed rate, and last the comparison in CheckRate.
void CheckRateBox23GTD(TRuntime& rt, TGtdUnit& unit) {
  UseHeaderGTD(rt, unit);
  const TGtdInfo& info = *unit.Info;
  const bool filled = IsCurrentFieldFilledGTD(rt, "G23");
  if (info.DeclType == "НВТ"_w && !filled) return;
  if (info.PrevDocDatesDiffer) {
    if (filled) AddError(rt, "G23", 2, kClearValue, InstructionX3Link());
    return;
  }
  if (ClearHiddenMoneyBoxGTD(rt, info, {"G23", "23_1", "23_1", kClearValue})) {
    // cleared, or to be cleared, as its class of declarations says
  } else if (info.CurrencyCode == rt.GTDSetup.NationalCurrency && IsCurrentFieldFilledGTD(rt, "G221")) {
    if (IsItemHiddenGTD(rt, THideSwitch::Rub, "23_1")) {
      if (filled) AddError(rt, "G23", 139);
    } else if (!filled) {
      AddError(rt, "G23", 1, "1.0000");
    } else if (TextToFloat(HeaderFieldGTD(rt, "G23")) != 1) {
      AddError(rt, "G23", 101, "1.0000");
    }
  } else {
    CheckRate(rt, unit, info);
  }
}

}  // namespace ferian
