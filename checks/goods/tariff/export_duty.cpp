// The export duty rate of a goods item: the rate of St_exp.dbf with its base
// price, the oil products' alternative rate, the payment code, preference and
// specifics, and the warning about a rate raised shortly before a
// declaration with a special feature.
#include <cmath>
#include <string>

#include "checklib/declaration/declinfo.h"
#include "checklib/declaration/holders.h"
#include "checklib/declaration/payments.h"
#include "checklib/numbers/chartests.h"
#include "checklib/tariff/rates.h"
#include "checks/goods/frame/gtdunit.h"
#include "checks/goods/goods/goodsloop.h"
#include "checks/goods/header/headerboxes.h"
#include "checks/goods/payments/declared.h"
#include "checks/goods/payments/model.h"
#include "checks/goods/tariff/duty.h"
#include "checks/goods/tariff/measures.h"
#include "core/findings/adderror.h"
#include "core/refs/refhost.h"
#include "core/refs/refinfo.h"
#include "core/startup/runtime.h"
#include "core/text/listmatch.h"
#include "core/text/numdates.h"
#include "core/text/text.h"
#include "core/text/textutil.h"
#include "core/text/w1251.h"
#include "core/zorvel/zrvsetup.h"

namespace ferian {

namespace {

using duty::ReadsZero;

TRoundMode RoundMode(const TRuntime& rt) {
  return RoundModeFromSetting(rt.GTDSetup.RoundMethod);
}

bool ChargesExportDuty(const TGtdUnit& unit) {
  return HasCodePrefix("25", unit.FillPayments) || HasCodePrefix("250", unit.FillPayments);
}

std::string TariffDateOf(const TBox33Item& item) {
  return item.loop.Work.TariffDate.empty() ? item.info.DeclDate : item.loop.Work.TariffDate;
}

// The roubles of one unit of the declaration's euro or dollar rate; 0 when missing.
double RoublesOf(double rate, int units) {
  return rate / (units < 1 ? 1 : units);
}

// Rule 3: a base price not below the goods item's value per unit of it
// frees the goods from the duty.
void ApplyBasePrice(TBox33Item& item, TStavka& rate) {
  TRuntime& rt = item.rt;
  const TGtdInfo& info = item.info;
  const TGtdTovar& goods = item.goods;
  if (Trim(rate.BasePrice).empty() || !(ParseNumber(rt, rate.BasePrice) > 0)) return;
  const std::string currency = GetCurrencyCode(rate.BasePrice);
  const std::string unit = GetRateUnit(rate.BasePrice);
  const double price = ParseNumber(rt, rate.BasePrice);
  double quantity = 1;
  if (unit == "КГ"_w || unit == "Т"_w) {
    quantity = goods.NetMassNoPack > 0 ? goods.NetMassNoPack : goods.NetMass > 0 ? goods.NetMass : 0;
    if (unit == "Т"_w) quantity /= 1000;
  }
  if (quantity == 0) quantity = 1;
  const double value = goods.CustomsValue >= 0.01 ? goods.CustomsValue
                                                  : goods.StatValue * RoublesOf(info.UsdRate, info.UsdUnits);
  double unitValue = 0;
  if (currency == "978") {
    unitValue = value / RoublesOf(info.EurRate, info.EurUnits) / quantity;
  } else if (currency == "840") {
    unitValue = value / RoublesOf(info.UsdRate, info.UsdUnits) / quantity;
  } else if (currency == "643") {
    unitValue = value / quantity;
  }
  // A missing rate (a division by 0) or a rate text beyond a double's range
  // gives no value to compare with.
  if (!std::isfinite(unitValue)) {
    rt.WriteLog("Товар №"_w + IntToStr(goods.GoodsNo) +
                ": стоимость единицы товара для базовой цены не определена, принята равной 0"_w);
    unitValue = 0;
  }
  if (!(unitValue > 0)) return;
  if (RoundValue(RoundMode(rt), 2, price) >= RoundValue(RoundMode(rt), 2, unitValue)) {
    rate.Rate1 = "0%";
    rate.Rate2.clear();
    rate.Rate3.clear();
  }
}

// Rule 4: oil products pay by the alternative rate where the main one is 0.
void ApplyOilProductRate(TBox33Item& item, TStavka& rate) {
  if (!ChargesExportDuty(item.unit)) return;
  if (!ListMatch(item.goods.TnvedCode,
                 "2707999100,2707999900,2710*,2902200000,2902300000,2902410000,2902420000,2902430000",
                 BlankCommaSemicolon()))
    return;
  if (HasDoc44GTD(item, "07052", false) || item.goods.Origin.Code == "BY") return;
  const bool swap = (ReadsZero(item.rt, rate.Rate1) && !ReadsZero(item.rt, rate.PrefRate1)) ||
                    rate.PrefRate1.find('+') != std::string::npos;
  if (!swap) return;
  std::swap(rate.Rate1, rate.PrefRate1);
  rate.Order = duty::Link(
      "13ps0276",
      "Постановление Правительства N 276 от 29.03.13 (Методика расчета ставок ЭК пошлин на нефтепродукты)"_w);
}

// Rule 6: the payment code of a rate row without one.
void ChoosePaymentCode(TBox33Item& item, TStavka& rate) {
  const TGtdInfo& info = item.info;
  if (rate.Kind.empty() && CompareDateTexts(info.DeclDate, "12.01.2024", TDateOrder::GreaterOrEqual) &&
      !item.goods.PrevDocDate.empty() && IsValidDateText(item.goods.PrevDocDate) &&
      !CompareDateTexts(item.goods.PrevDocDate, "12.01.2024", TDateOrder::GreaterOrEqual) &&
      item.rt.GTDSetup.ExpCode2024) {
    std::string code;
    TMeasureAnswer answer = ConsultTableValue(item, "ST_EXP_CODE.DBF", "TAXCODE", code, TRefGate::Always);
    if (answer.State == kRefAnswerYes) rate.Kind = Trim(code);
  }
  if (rate.Kind.empty()) rate.Kind = "3050";
}

// Rule 9: the exclusions from a preference and the preferences of
// ST_EXP_INCL.DBF against the declared preference.
void ApplyExportExclusions(TBox33Item& item, TStavka& rate) {
  TRuntime& rt = item.rt;
  if (ReadsZero(rt, rate.Rate1)) return;
  const std::string declaredPref = DeclaredStavka(rt).Pref;
  TMeasureAnswer exclusion = ConsultTable(item, "ST_EXP_Excl.DBF", TRefGate::Always);
  if (exclusion.State == kRefAnswerYes || (exclusion.State == kRefAnswerPossibly && declaredPref == "ОО"_w)) {
    rate.Pref = "ОО"_w;
    rate.PaySpecifics = "ИУ"_w;
  }
  FreeOrder(exclusion.Link);
  if (exclusion.Listed) return;
  TStavka included;
  GetDutyRate(rt, "ST_EXP_INCL.DBF", item.goods, TariffDateOf(item), included, "");
  if (!CurrentRefInfo(rt).RowFound) return;
  if (declaredPref == included.Pref ||
      (!declaredPref.empty() && InExactListGTD(declaredPref, included.OtherPrefs))) {
    rate.Pref = declaredPref;
    rate.PaySpecifics = "УН"_w;
  }
}

// Rule 13: a rate raised less than a year before a declaration with a
// special feature (the previous row of the table is the rate of the day
// before the new one took effect).
void CheckRaisedRate(TBox33Item& item, const TStavka& rate) {
  TRuntime& rt = item.rt;
  const TGtdInfo& info = item.info;
  if (!InExactListGTD(info.DeclType, "ПДТ,НТД,ВТД,ПВД,ПДЗ,ДВД"_w) ||
      InExactListGTD("71", item.loop.Facts.TransportKinds))
    return;
  if (InExactListGTD(rate.Kind, "3010,3020,3040,3060,3110")) return;
  if (!IsValidDateText(rate.ValidFrom) || DaysBetweenTexts(rate.ValidFrom, info.DeclDate) >= 365) return;
  TStavka previous;
  GetDutyRate(rt, "St_exp.dbf", item.goods, SubtractDays(rate.ValidFrom, 1), previous, "");
  const double before = ParseNumber(rt, previous.Rate1);
  if (before != 0 && !(ParseNumber(rt, rate.Rate1) > before)) return;
  rt.CheckState.ObjectText = info.DeclType;
  const bool preliminary = info.DeclType == "ПДТ"_w || info.DeclType == "НТД"_w;
  AddError(rt, "G33", 107, {},
           duty::Link("18fz0289",
                      preliminary ? "Закон 289-ФЗ от 03.08.18 (О таможенном регулировании в РФ, ст.102.1)"_w
                                  : "Закон 289-ФЗ от 03.08.18 (О таможенном регулировании в РФ, ст.102)"_w));
}

}  // namespace

void CheckExportDutyBox33(TBox33Item& item) {
  TRuntime& rt = item.rt;
  TGtdInfo& info = item.info;
  TGtdTovar& goods = item.goods;
  LoadDeclaredPaymentGTD(rt, item.unit, payfamily::kExportDuties, goods);
  TStavka rate;
  GetDutyRate(rt, "St_exp.dbf", goods, TariffDateOf(item), rate, "");
  ApplyBasePrice(item, rate);
  ApplyOilProductRate(item, rate);
  duty::ApplyOwnRates(rate);
  ChoosePaymentCode(item, rate);
  // 7. Specifics and preference; the union's own goods going back.
  rate.PaySpecifics = GetPaymentSpecifics(rt, rate.Kind, item.unit.FillPayments);
  FindPrefCodeGTD(rt, info, rate.Pref, GetPaymentGroup(rt, rate.Kind), goods);
  if (rate.Pref == "ОО"_w && goods.OriginIsTrading && info.DispatchCountry.Eek) {
    rate.Pref = InExactListGTD(rate.Kind, "3010,3020,3040,3060,3110,3120") ? "ПН"_w : "ПИ"_w;
    rate.PaySpecifics = "УН"_w;
  }
  // 8. Export to the union's countries.
  if (rate.Kind == "3010" && info.DispatchCountry.Eek) rate.Kind = "3020";
  ApplyExportExclusions(item, rate);
  // 10. Procedures that charge the duty conditionally.
  if (InExactListGTD(info.Procedure, "31,12,13,78,96,79,72,97,95,98,99"))
    duty::ChargeConditionally(rate, "ОО"_w, "ПП"_w);
  // 11. No duty.
  if (ReadsZero(rt, rate.Rate1))
    rate.Pref = rt.GTDSetup.PrefZerOO && StartsStr("0", Trim(rate.Rate1)) ? "ОО"_w : "--";
  // 12. Temporary declarations of pipeline transport.
  if (InExactListGTD(info.DeclType, "ВТД,ДВД"_w) && rate.PaySpecifics == "ИУ"_w &&
      InExactListGTD("71", item.loop.Facts.TransportKinds))
    rate.PaySpecifics = "ТР"_w;
  // 13, 14. Only a procedure charging the export duty keeps a rate.
  if (!ChargesExportDuty(item.unit) || (rate.Rate1.empty() && !rate.Possibly)) return;
  goods.Rates.push_back(std::move(rate));
  CheckRaisedRate(item, goods.Rates.back());
}

}  // namespace ferian
