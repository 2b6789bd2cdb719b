// The import duty rate of a goods item and the tariff preference its origin
// gives it: the free trade with Serbia, Vietnam and Iran, the CIS, the
// developing and least developed countries, the exemptions, the doubled
// rate without most-favoured-nation treatment and the maximum rate for goods
// whose origin is not proven.
#include <string>

#include "checklib/declaration/declinfo.h"
#include "checklib/declaration/holders.h"
#include "checklib/declaration/payments.h"
#include "checklib/tariff/rates.h"
#include "checks/goods/frame/gtdunit.h"
#include "checks/goods/goods/goodsloop.h"
#include "checks/goods/header/headerboxes.h"
#include "checks/goods/payments/amounts.h"
#include "checks/goods/payments/declared.h"
#include "checks/goods/tariff/duty.h"
#include "checks/goods/tariff/measures.h"
#include "core/dbf/dbf.h"
#include "core/findings/adderror.h"
#include "core/refs/currency.h"
#include "core/refs/refhost.h"
#include "core/refs/refinfo.h"
#include "core/startup/runtime.h"
#include "core/startup/settings.h"
#include "core/text/numdates.h"
#include "core/text/text.h"
#include "core/text/textutil.h"
#include "core/text/w1251.h"
#include "core/zorvel/zrvsetup.h"

namespace ferian {

namespace {

using duty::IsUnifiedTariff;
using duty::Link;
using duty::ReadsZero;

// The territories whose trade with Vietnamese goods keeps the tariff rate
// (ISO 3166 two-letter codes).
constexpr std::string_view kVietnamExcludedTraders =
    "AI,AD,AG,AW,BS,BZ,BM,VU,VG,GI,GD,MO,LR,MU,MY,MV,MH,MC,MS,NR,NU,KY,CK,TC,PA,WS,VC,KN,LC,SC";

// Holds the tariff questions off for one lookup and puts them back however
// it ends.
class TNoRateQuestions {
 public:
  explicit TNoRateQuestions(TRuntime& rt) : rt_(rt), saved_(rt.settings.RefAskId) {
    rt.settings.RefAskId = 0;
  }
  // Runs on every way out of the scope, an exception included, so the setting cannot stay at 0 by
  // accident.
  ~TNoRateQuestions() { rt_.settings.RefAskId = saved_; }
  // A copy would restore the saved value a second time, possibly over a newer setting.
  TNoRateQuestions(const TNoRateQuestions&) = delete;
  TNoRateQuestions& operator=(const TNoRateQuestions&) = delete;

 private:
  TRuntime& rt_;
  int saved_;
};

// The working values of one goods item.
struct TImportDuty {
  // The references point into the caller's item, so this object must not outlive it.
  TBox33Item& item;
  TRuntime& rt;
  TGtdInfo& info;
  TGtdTovar& goods;
  // The rate under construction. The steps change it in place, and CheckImportDutyBox33 finally
  // moves it into the item's list of rates.
  TStavka rate;
  // The item's own tariff date if it has one, otherwise the date of the declaration.
  std::string TariffDate;
  std::string Pair;  // characters 3 and 4 of box 36
  // Not the same as OriginProven: it rests on documents alone and governs the maximum-rate check,
  // while OriginProven can also follow from the settings.
  bool CertificatePresent = false;
  bool OriginProven = false;
  bool ProofVietnam = false;
  bool ProofIran = false;
  // The preference code of the Serbian trade, "ПВ" if that is claimed, or empty when the Serbian
  // preference does not apply.
  std::string SerbiaText;
  // True when the rate itself came from the Serbian table. Such a rate is neither reduced nor
  // doubled in step 9.
  bool SerbianRateStands = false;

  explicit TImportDuty(TBox33Item& i)
      : item(i),
        rt(i.rt),
        info(i.info),
        goods(i.goods),
        TariffDate(i.loop.Work.TariffDate.empty() ? i.info.DeclDate : i.loop.Work.TariffDate),
        Pair(duty::PreferencePair(i.goods.PreferenceCode)) {}

  bool PairIs(std::string_view pair) const { return Pair == pair; }
  bool Zero(std::string_view text) const { return ReadsZero(rt, text); }
  // The date and goods are the same for each lookup. The kind is "2010" unless the caller passes
  // another; the Vietnamese and Iranian tables are asked with an empty one.
  void Duty(std::string_view table, TStavka& into, std::string_view kind = "2010") {
    GetDutyRate(rt, table, goods, TariffDate, into, kind);
  }
  // A finding on "G33" with the object text (appended to what is set).
  void Record(int code, std::string_view objectText, TOrderPtr link = nullptr, std::uint8_t level = 0) {
    // Text left in ObjectText by earlier code stays in front of this one. Use RecordOwnText where
    // it must not.
    rt.CheckState.ObjectText += std::string(objectText);
    AddError(rt, "G33", code, {}, std::move(link), level);
  }
  // A finding on "G33" whose object text is its own alone.
  void RecordOwnText(int code, std::string_view objectText, TOrderPtr link) {
    rt.CheckState.ObjectText = std::string(objectText);
    AddError(rt, "G33", code, {}, std::move(link));
  }
};

// Gives an empty string when the goods table is absent, which the quota test in FindRate treats
// like an empty field.
std::string GoodsFieldGTD(TGtdUnit& unit, std::string_view field) {
  TDBFFile* table = unit.Table(TGtdTable::Tovar);
  return table ? Trim(GetRowFieldValue(*table, field)) : std::string();
}

// Steps 2 to 5: the Serbian free-trade rate, else the maximum table, else
// the tariff.
void FindRate(TImportDuty& d) {
  TStavka& rate = d.rate;
  const bool serbian = d.goods.IsSerbian != 0;
  if (serbian && !d.OriginProven && !d.PairIs("ПВ"_w)) {
    // The legal basis changes with the declaration date: 09.07.2021 still cites Приказ 2223,
    // 10.07.2021 already cites Решение 122.
    const bool before = !CompareDateTexts(d.info.DeclDate, "10.07.2021", TDateOrder::GreaterOrEqual);
    d.Record(631, "",
             before ? Link("11pr2223", "Приказ 2223 от 31.10.11 (о ввозных пошлинах на товары из Сербии)"_w)
                    : Link("20kr0122", "Решение 122 от 06.10.20 (о ввозных пошлинах на товары из Сербии)"_w));
  }
  // A claimed "ПВ" replaces the proof of origin here, but the trading and dispatch conditions must
  // hold in either case.
  if (serbian && (d.OriginProven || d.PairIs("ПВ"_w)) && d.goods.OriginIsTrading &&
      d.goods.OriginIsDispatch) {
    d.Duty("Serbia.Dbf", rate);
    std::uint8_t state = 0;
    if (!rate.Rate1.empty()) {
      // State 2 means that no Serbian preference is given. A row that refers to the unified tariff
      // leads there, so the general tables below supply the rate.
      state = IsUnifiedTariff(rate.Rate1) ? 2 : rate.Possibly;
    } else {
      // With no Serbian rate the quota decides. Quota state 1 counts only for the listed
      // procedures and only if at least one of the four quota fields of the goods row is filled;
      // quota state 2 needs neither.
      const bool quotaProcedure =
          d.goods.QuotaState == 1 && InExactListGTD(d.info.Procedure, "40,51,91,78") &&
          (!GoodsFieldGTD(d.item.unit, "G39").empty() || !GoodsFieldGTD(d.item.unit, "G3911").empty() ||
           !GoodsFieldGTD(d.item.unit, "G3912").empty() || !GoodsFieldGTD(d.item.unit, "G392").empty());
      state = d.goods.QuotaState == 2 || quotaProcedure ? 2 : 0;
      // The export-duty kind swaps the state it was given.
      const bool exportKind = d.goods.ExportDutyKind == 2 || d.goods.ExportDutyKind == 4;
      // A covering quota ends as state 1. Without one, state 0 stays, or becomes 2 for export-duty
      // kinds 2 and 4, and then the preference is lost.
      if (state != 2) {
        if (exportKind) state = 2;
      } else {
        state = 1;
      }
    }
    if (state != 2) {
      d.goods.SerbiaState = state;
      d.SerbiaText = rate.Pref.empty() ? "СБ"_w : rate.Pref;
      // A zero Serbian rate is emptied so that the lookups below find the ordinary tariff rate.
      // The preference itself survives in SerbiaText and frees the goods from payment in step 8.
      if (!IsUnifiedTariff(rate.Rate1) && d.Zero(rate.Rate1)) rate.Rate1.clear();
    }
    FreeOrder(rate.Order);
  }
  // A claimed "ПВ" gives up the Serbian rate, even a non-zero one, and the general tables are read
  // instead.
  if (!d.SerbiaText.empty() && d.PairIs("ПВ"_w)) {
    rate.Rate1.clear();
    d.SerbiaText = "ПВ"_w;
  }
  // The rate was cleared before this function, so a value here can only come from the Serbian
  // table. It is final, and the general tables are not read.
  if (!rate.Rate1.empty() && !IsUnifiedTariff(rate.Rate1)) {
    d.SerbianRateStands = true;
    return;
  }
  // The maximum table has priority. St_imp.dbf is read only when that table gives no rate or
  // merely refers to the unified tariff.
  d.Duty("St_imp_Max.dbf", rate);
  if (!rate.Rate1.empty() && !IsUnifiedTariff(rate.Rate1)) return;
  d.Duty("St_imp.dbf", rate);
}

// Step 7, the exemptions of Osv_st_imp.dbf: a possible exemption without a
// preference is a warning only; a preference of the row applies, with the
// document of the intended use it asks for.
void ApplyExemption(TImportDuty& d) {
  TStavka exemption;
  {
    // The inner block ends the guard right after this lookup, so later lookups may ask their
    // questions again.
    TNoRateQuestions noQuestions(d.rt);
    d.Duty("Osv_st_imp.dbf", exemption);
  }
  // The reference info describes the latest lookup, so it must be read before another table is
  // consulted.
  if (!CurrentRefInfo(d.rt).RowFound) return;
  // The rate is left untouched: the exemption is only pointed out, at level 2, and the duty
  // remains charged.
  if (exemption.Possibly && (exemption.Pref.empty() || exemption.Pref == "ОО"_w)) {
    d.Record(700, "Пошлины (при подтверждении целевого назначения товара)"_w, CopyOrder(exemption.Order), 2);
    return;
  }
  if (!exemption.Pref.empty() && exemption.Pref != "ОО"_w) {
    d.rate.Pref = exemption.Pref;
    d.rate.PaySpecifics = "УН"_w;
    if (!exemption.Messages.empty()) {
      // RefMsgDocCode is given the runtime and not the row, so the row's messages must be put in
      // place before the call.
      CurrentRefInfo(d.rt).MsgText = exemption.Messages;
      TDoc44 doc;
      doc.State = kRefAnswerYes;
      doc.Code = RefMsgDocCode(d.rt, "05020");
      doc.Text2 = "Заключение о целевом назначении товара"_w;
      doc.Order = CopyOrder(exemption.Order);
      d.goods.Docs44.push_back(std::move(doc));
    }
  }
}

// Step 7, the preferences by the country of origin.
void ApplyOriginPreference(TImportDuty& d) {
  TStavka& rate = d.rate;
  const TCountry& origin = d.goods.Origin;
  // Which countries must agree depends on origin and date. A CIS origin needs trading and dispatch
  // countries of group 1. For others, a declaration from 01.03.2022 on needs only dispatch from
  // the origin; an earlier one needs the trading country to match as well.
  bool holds = false;
  if (origin.Group == 1)
    holds = d.info.TradingCountry.Group == 1 && d.info.DispatchCountry.Group == 1;
  else if (CompareDateTexts(d.info.DeclDate, "01.03.2022", TDateOrder::GreaterOrEqual))
    holds = d.goods.OriginIsDispatch != 0;
  else
    holds = d.goods.OriginIsTrading && d.goods.OriginIsDispatch;
  if (!holds) return;
  if (origin.Group == 1) {
    // With the certificate check for the CIS switched off, the origin counts as proven without a
    // document.
    d.OriginProven = d.OriginProven || !d.rt.GTDSetup.ImpTaxCheckSertSng1;
    // For the five listed countries a "*" row means no preference, even with proof. Otherwise "ЭР"
    // needs proof, except for Belarus; without it the code found so far stays.
    if (rate.Pref == "*" && InExactListGTD(origin.Code, "UA,AZ,AM,UZ,MD"))
      rate.Pref = "ОО"_w;
    else if (d.OriginProven || origin.Code == "BY")
      rate.Pref = "ЭР"_w;
    if (d.PairIs("ПВ"_w) && rate.Pref == "ЭР"_w) rate.Pref = "ПВ"_w;
    return;
  }
  if (origin.Group <= 1) return;
  TMeasureAnswer answer = ConsultTable(d.item, "Prefer.dbf", TRefGate::Always);
  if (answer.State == kRefAnswerNo) {
    FreeOrder(answer.Link);
  } else if (d.OriginProven || d.Zero(rate.Rate1)) {
    // The pair is characters 3 and 4 of the declared code, so the code must have at least four
    // characters.
    const bool claimed =
        d.goods.PreferenceCode.size() > 3 && InExactListGTD(d.Pair, "ГГ,НН,ЭР,ЛЛ,СБ,СВ,ВТ,ИР,ИЕ"_w);
    // A definite answer grants the preference by itself. A possible one does so only if the
    // declaration claims one of the listed codes; otherwise finding 654 reports it, unless "ПВ" is
    // claimed.
    if (answer.State == kRefAnswerYes || claimed) {
      rate.Pref = origin.Group == 2 ? "НН"_w : "ГГ"_w;
      FreeOrder(answer.Link);
    } else if (!d.PairIs("ПВ"_w)) {
      d.Record(654, "", std::move(answer.Link));
    }
  } else if (!d.PairIs("ПВ"_w)) {
    if (answer.State == kRefAnswerYes) {
      // Unproven origin: the finding names the rate that proof would bring. For group 2 that is
      // duty-free; for the others it is three quarters of the applied rate, so 10% is shown as
      // 7.5%. The item's own rate is not changed.
      std::string preferential = rate.Applied1;
      if (origin.Group == 2)
        preferential = "Б/ПОШ"_w;
      else
        ScaleRateText(preferential, 0.75);
      d.Record(636, "происхождения|"_w + preferential, std::move(answer.Link));
    } else {
      d.Record(654, "", std::move(answer.Link));
    }
  }
  // Comes last so that a claimed "ПВ" replaces whatever code the branches above have set.
  if (d.PairIs("ПВ"_w)) rate.Pref = "ПВ"_w;
}

// Step 11: the free trade with Vietnam.
void ApplyVietnam(TImportDuty& d) {
  TStavka& rate = d.rate;
  TStavka free;
  d.Duty("ST_VIETN.DBF", free, "");
  // Without the table nothing can be said of the agreement.
  if (CurrentRefInfo(d.rt).RefMissing) return;
  const bool pairPv = d.PairIs("ПВ"_w);
  const auto agreementLink = [] {
    return Link("16kr0036", "Решение № 36 от 19.04.16 (о ввозных пошлинах на товары из Вьетнама)"_w);
  };
  const auto missingProofLink = [] {
    return Link("15bn0092", "Соглашение о свободной торговле с Вьетнамом от 29.05.15"_w);
  };
  // Tries to keep the preference found earlier instead of the agreement's. It succeeds with
  // Vietnamese proof, VietGG off and a code "ГГ" or "ПВ", and then also changes the rate. On false
  // nothing has been changed.
  const auto keepOwnOrFormA = [&] {
    if (d.ProofVietnam && !d.rt.GTDSetup.VietGG && InExactListGTD(rate.Pref, "ГГ,ПВ"_w)) {
      duty::ApplyOwnRates(rate);
      if (pairPv) rate.Pref = "ПВ"_w;
      return true;
    }
    return false;
  };
  if (IsUnifiedTariff(free.Rate1)) {
    // The agreement offers no rate of its own here. If the earlier preference cannot be kept, the
    // item returns to "ОО" and the finding names the rate applied until now.
    if (!keepOwnOrFormA()) {
      d.Record(636, "формы А|"_w + rate.Applied1);
      rate.Pref = "ОО"_w;
    }
  } else if (!d.Zero(free.Rate1)) {
    const TUsePrefRates usePref = d.rt.GTDSetup.VietGG ? TUsePrefRates::Yes : TUsePrefRates::No;
    const double freeAmount = CalcRateAmountGTD(d.rt, d.info, d.goods, free, usePref);
    const double ownAmount = CalcRateAmountGTD(d.rt, d.info, d.goods, rate, usePref);
    // The agreement wins a tie: with equal amounts its rate is used, and only a strictly higher
    // amount leads to the else branch.
    if (!(freeAmount > ownAmount)) {
      if (d.ProofVietnam && !pairPv) {
        rate.Applied1 = free.Rate1;
        rate.Applied2 = free.Rate2;
        rate.Applied3 = free.Rate3;
        // The applied rates take the agreement's values in any case. With VN2lines equal to 1 the
        // tariff rates stay in Rate1 to Rate3 beside them.
        if (d.rt.GTDSetup.VN2lines != 1) {
          rate.Rate1 = free.Rate1;
          rate.Rate2 = free.Rate2;
          rate.Rate3 = free.Rate3;
        }
        rate.BaseSpecifics = free.BaseSpecifics;
        rate.BaseLetter = free.BaseLetter;
        rate.Possibly = free.Possibly;
        rate.OtherRates = free.OtherRates;
        rate.Pref = "ВТ"_w;
        rate.Order = agreementLink();
      } else if (!pairPv) {
        d.Record(645, "Вьетнама|"_w + free.Rate1, missingProofLink());
      }
      if (pairPv) rate.Pref = "ПВ"_w;
    } else {
      if (d.ProofVietnam) {
        // The agreement's rate costs more, so it is only noted beside the rate in use.
        rate.PrefRate1 = free.Rate1;
        rate.PrefRate2 = free.Rate2;
        rate.PrefRate3 = free.Rate3;
      }
      // The order matters: keepOwnOrFormA may change the rate, and the amounts are compared only
      // if it returned false.
      if (!keepOwnOrFormA() && CalcRateAmountGTD(d.rt, d.info, d.goods, free, TUsePrefRates::Yes) >
                                   CalcRateAmountGTD(d.rt, d.info, d.goods, rate, TUsePrefRates::Yes)) {
        d.Record(636, "формы А|"_w + rate.Applied1);
        rate.Pref = "ОО"_w;
      }
    }
  } else if (d.ProofVietnam) {
    rate.Pref = "ВТ"_w;
    rate.PaySpecifics = "УН"_w;
    duty::ApplyOwnRates(rate);
    rate.Order = agreementLink();
    // The "ТП" mark adds a second payment of kind "2110" at the tariff rates, with the order of
    // the agreement's row. It enters the list before the main rate, which must be the last entry
    // when step 14 takes the back of the list.
    if (Trim(free.Rate1) == "ТП"_w) {
      TStavka addend;
      addend.Kind = "2110";
      addend.Rate1 = rate.Rate1;
      addend.Rate2 = rate.Rate2;
      addend.Rate3 = rate.Rate3;
      duty::ApplyOwnRates(addend);
      addend.BaseSpecifics = rate.BaseSpecifics;
      addend.BaseLetter = rate.BaseLetter;
      addend.Pref = "ОО"_w;
      addend.PaySpecifics = "ИУ"_w;
      addend.Order = CopyOrder(free.Order);
      d.goods.Rates.push_back(std::move(addend));
    }
  } else if (!pairPv && Trim(free.Rate1) != "ТП"_w) {
    // Without proof the duty-free rate is only announced and the duty stays as it was. A "ТП" row
    // brings no such finding.
    d.RecordOwnText(645, "Вьетнама|Б/ПОШ"_w, missingProofLink());
  } else if (pairPv) {
    rate.Pref = "ПВ"_w;
    rate.PaySpecifics = "ИУ"_w;
  }
}

// Step 12: the free trade with Iran.
void ApplyIran(TImportDuty& d) {
  TStavka& rate = d.rate;
  TStavka free;
  d.Duty("ST_IRAN.DBF", free, "");
  if (CurrentRefInfo(d.rt).RefMissing) return;
  // Judged by the tariff date, not the declaration date. It switches both links and the preference
  // code: 14.05.2025 gives "ИР", 15.05.2025 gives "ИЕ".
  const bool newAgreement = CompareDateTexts(d.TariffDate, "15.05.2025", TDateOrder::GreaterOrEqual);
  const bool pairPv = d.PairIs("ПВ"_w);
  const auto agreementLink = [&] {
    return newAgreement
               ? Link("25kr0001", "Решение № 1 от 14.01.25 (о ввозных пошлинах на товары из Ирана)"_w)
               : Link("19kr0010", "Решение № 10 от 22.01.19 (о ввозных пошлинах на товары из Ирана)"_w);
  };
  const auto missingProofLink = [&] {
    return newAgreement
               ? Link("23bn0208", "Соглашение о свободной торговле с Республикой Иран от 25.12.23"_w)
               : Link("18bn0101", "Соглашение о свободной торговле с Республикой Иран от 17.05.18"_w);
  };
  if (!free.Rate1.empty()) {
    // A definite quota by country overrides the row with a zero rate. This happens before the
    // amounts are compared, so the comparison already uses the zero.
    if (d.goods.QuotaState == 2 && d.goods.QuotaByCountry) {
      free.Rate1 = "0%";
      free.Rate2.clear();
      free.Rate3.clear();
    }
    if (IsUnifiedTariff(free.Rate1)) return;
    const double freeAmount = CalcRateAmountGTD(d.rt, d.info, d.goods, free, TUsePrefRates::Yes);
    const double ownAmount = CalcRateAmountGTD(d.rt, d.info, d.goods, rate, TUsePrefRates::Yes);
    // As for Vietnam, equal amounts go to the agreement.
    if (!(freeAmount > ownAmount)) {
      if (d.ProofIran && !pairPv) {
        rate.Pref = newAgreement ? "ИЕ"_w : "ИР"_w;
        // A non-zero agreement rate goes into the applied fields only, and the tariff rate stays
        // in Rate1 to Rate3. A zero one keeps the tariff rate and marks the payment "УН".
        if (!d.Zero(free.Rate1)) {
          rate.Applied1 = free.Rate1;
          rate.Applied2 = free.Rate2;
          rate.Applied3 = free.Rate3;
          rate.Possibly = free.Possibly;
          rate.OtherRates = free.OtherRates;
        } else {
          rate.PaySpecifics = "УН"_w;
          duty::ApplyOwnRates(rate);
        }
        rate.Order = agreementLink();
      } else if (!pairPv) {
        d.Record(645, "Республики Иран|"_w + free.Rate1, missingProofLink());
      }
      if (pairPv) rate.Pref = "ПВ"_w;
    } else if (d.ProofIran) {
      rate.PrefRate1 = free.Rate1;
      rate.PrefRate2 = free.Rate2;
      rate.PrefRate3 = free.Rate3;
    }
    return;
  }
  // Goods with no row in the table get nothing under the earlier agreement, but under the later
  // one they are duty-free when the origin is proven.
  if (!newAgreement) return;
  if (d.ProofIran) {
    rate.Pref = "ИЕ"_w;
    rate.PaySpecifics = "УН"_w;
    duty::ApplyOwnRates(rate);
    rate.Order = agreementLink();
  } else if (!pairPv) {
    d.RecordOwnText(645, "Республики Иран|Б/ПОШ"_w, missingProofLink());
  } else {
    rate.Pref = "ПВ"_w;
    rate.PaySpecifics = "ИУ"_w;
  }
}

// Step 14: the maximum rate of goods whose origin is not proven.
void CheckMaximumRate(TImportDuty& d, TStavka& rate) {
  // Any document from the certificate list ends the check, as does a fee preference other than
  // "ОО".
  if (d.CertificatePresent || d.info.FeePreference != "ОО"_w) return;
  // The rate takes the link of the maximum's row only when that row is higher.
  TOrderPtr ownLink = CopyOrder(rate.Order);
  if (!FindRefRate(d.rt, "ST_IMP_MAX.DBF", d.goods, d.TariffDate, rate)) {
    rate.Order = std::move(ownLink);
    return;
  }
  TStavka maximum;
  GetRefRate(d.rt, "ST_IMP_MAX.DBF", d.goods, d.TariffDate, maximum, "");
  // The table's rates are paid as they are.
  if (maximum.Applied1.empty()) duty::ApplyOwnRates(maximum);
  if (!(CalcRateAmountGTD(d.rt, d.info, d.goods, maximum, TUsePrefRates::No) >
        CalcRateAmountGTD(d.rt, d.info, d.goods, rate, TUsePrefRates::No)))
    return;
  const TSelectStavka& declared = DeclaredStavka(d.rt);
  const double declared1 = ParseNumber(d.rt, declared.Rate1[0].Text);
  const double declared2 = ParseNumber(d.rt, declared.Rate2[0].Text);
  const double max1 = ParseNumber(d.rt, maximum.Rate1);
  const double max2 = ParseNumber(d.rt, maximum.Rate2);
  // The first two parts may be declared in either order: 10 and 2 match a maximum of 2 and 10. The
  // third part is not compared.
  if ((declared1 == max1 && declared2 == max2) || (declared1 == max2 && declared2 == max1)) {
    // The declaration already uses the maximum, so the item adopts it. The finding quotes the
    // former rate and must therefore be written before the fields are overwritten.
    d.rt.CheckState.ObjectText = rate.Rate1;
    AddError(d.rt, "G33", 714);
    rate.Rate1 = maximum.Rate1;
    rate.Rate2 = maximum.Rate2;
    rate.Rate3 = maximum.Rate3;
    rate.Applied1 = maximum.Applied1;
    rate.Applied2 = maximum.Applied2;
    rate.Applied3 = maximum.Applied3;
    rate.BaseSpecifics = maximum.BaseSpecifics;
    rate.BaseLetter = maximum.BaseLetter;
    rate.Pref = maximum.Pref;
    rate.Order = std::move(maximum.Order);
    return;
  }
  // Another rate was declared: the item keeps its rate and the finding only warns that proof of
  // origin will be needed.
  d.rt.CheckState.ObjectText =
      "более высокая ставка пошлины|Потребуется подтверждение страны происхождения"_w;
  AddError(d.rt, "G33", 182, {}, Link("16bn0124", "Таможенный кодекс ЕАЭС (Статья 29)"_w));
}

bool ChargesImportDuty(const TGtdUnit& unit) {
  for (std::string_view code : {"200", "220", "20", "610", "61"})
    if (HasCodePrefix(code, unit.FillPayments)) return true;
  return false;
}

}  // namespace

// Builds one rate step by step and appends it to the item's rates. The order matters: the
// exemption and origin steps choose the preference, step 9 scales the rate by it, and the
// Vietnamese and Iranian agreements are compared with that scaled rate. The early returns append
// nothing.
void CheckImportDutyBox33(TBox33Item& item) {
  if (!ChargesImportDuty(item.unit)) return;
  TImportDuty d(item);
  TRuntime& rt = d.rt;
  TGtdInfo& info = d.info;
  TGtdTovar& goods = d.goods;
  TStavka& rate = d.rate;
  const std::string& origin = goods.Origin.Code;
  // The two lists differ in one code each: 06014 counts as a certificate but not as proof, and
  // 06015 the other way round. Origins outside the CIS are also proven when the certificate check
  // is switched off.
  d.CertificatePresent = HasDoc44GTD(item, "06011,06013,06014,06016,06017,06018,06019,06999", true);
  d.OriginProven = (goods.Origin.Group != 1 && !rt.GTDSetup.ImpTaxCheckSertificate) ||
                   HasDoc44GTD(item, "06011,06013,06015,06016,06017,06018,06019,06999", true);
  d.ProofVietnam = origin == "VN" && HasDoc44GTD(item, "06018", true);
  d.ProofIran = origin == "IR" && HasDoc44GTD(item, "06019", true);

  // 1.
  ClearStavka(rate);
  // Only the payment kind of the declaration changes to "2030"; FindRate still reads the tariff
  // under "2010".
  const bool before2018 =
      info.Procedure == "60" && !CompareDateTexts(info.DeclDate, "01.01.2018", TDateOrder::GreaterOrEqual);
  const std::string code = before2018 ? "2030" : "2010";
  LoadDeclaredPaymentGTD(rt, item.unit, code, goods);
  FindRate(d);
  // 6.
  for (std::string* text : {&rate.Rate1, &rate.Rate2, &rate.Rate3})
    if (Trim(*text) == "0") *text = "0%";
  rate.Kind = code;
  duty::ApplyOwnRates(rate);
  rate.PaySpecifics = GetPaymentSpecifics(rt, rate.Kind, item.unit.FillPayments);
  if (!d.SerbiaText.empty()) rate.Pref = d.SerbiaText;
  // Placed after the Serbian code on purpose: delivery in components cancels that preference too.
  if (info.ComponentsDelivery) rate.Pref = "ОО"_w;
  const int group = GetPaymentGroup(rt, rate.Kind);
  FindPrefCodeGTD(rt, info, rate.Pref, group, goods);
  // A preference other than "ОО" or the Serbian one already settles the payment, and "УН" then
  // keeps the exemption table from being consulted.
  if (!InExactListGTD(rate.Pref, "ОО,"_w + d.SerbiaText)) rate.PaySpecifics = "УН"_w;
  // 7.
  if (rate.Rate1.empty() && !rate.Possibly) return;
  if (StartsStr("87", goods.TnvedCode) && rate.BaseLetter == "V" && rate.BaseSpecifics.empty())
    rate.BaseSpecifics = "X";
  if (rate.PaySpecifics != "УН"_w) ApplyExemption(d);
  if (rate.Pref == "*" || rate.Pref == "ОО"_w) ApplyOriginPreference(d);
  if (ReadsZero(rt, rate.Rate1))
    rate.Pref = rt.GTDSetup.PrefZerOO && StartsStr("0", Trim(rate.Rate1)) ? "ОО"_w : "--";
  if (rate.Pref != "ОО"_w && rate.Pref != "--") {
    // Exclusions matter only to goods that still hold a preference. A definite row removes it; a
    // possible row does so only if the declaration claims the same code.
    TMeasureAnswer exclusion = ConsultTable(item, "ST_IMP_EXCL.dbf", TRefGate::Always);
    if (exclusion.State == kRefAnswerYes ||
        (exclusion.State == kRefAnswerPossibly && DeclaredStavka(rt).Pref == rate.Pref))
      rate.Pref = "ОО"_w;
    FreeOrder(exclusion.Link);
  }
  // 8.
  if (rate.Pref == "ЭР"_w || rate.Pref == "НН"_w) rate.PaySpecifics = "УН"_w;
  if (!d.SerbiaText.empty() && InExactListGTD(d.SerbiaText, "СБ,СВ"_w) && !d.SerbianRateStands)
    rate.PaySpecifics = "УН"_w;
  if (info.MoneyDeclaring && !ReadsZero(rt, rate.Rate1)) {
    rate.Pref = "ВБ"_w;
    rate.PaySpecifics = "УН"_w;
  }
  if (!InExactListGTD(info.Procedure, "40,53") && InExactListGTD(rate.PaySpecifics, "ИУ,УР"_w) &&
      !ReadsZero(rt, rate.Rate1))
    duty::ChargeConditionally(rate, "ОО"_w, "ПП"_w);
  // 9.
  if (!d.SerbianRateStands) {
    if (goods.Origin.Group == 3 && rate.Pref == "ГГ"_w)
      ScaleStavka(rate, 0.75);
    else if (goods.Origin.Group != 1 && !goods.Origin.Rnb && !origin.empty() && origin != "00")
      ScaleStavka(rate, 2);
  }
  // 10.
  if (ReadsZero(rt, rate.Rate1)) {
    if (rt.GTDSetup.PrefZerOO && StartsStr("0", Trim(rate.Rate1))) {
      if (InExactListGTD(info.Procedure, rt.GTDSetup.PrefOOPP))
        rate.Pref = "ПП"_w;
      else if (!(rate.Pref == "ПП"_w && d.PairIs("ПП"_w)))
        rate.Pref = "ОО"_w;
    } else {
      rate.Pref = "--";
    }
  }
  // 11, 12.
  if (rt.GTDSetup.VN2lines != 2 && origin == "VN" && info.DispatchCountry.Code == "VN" &&
      !InExactListGTD(info.TradingCountry.Code, kVietnamExcludedTraders) && !ReadsZero(rt, rate.Rate1) &&
      rate.PaySpecifics == "ИУ"_w) {
    ApplyVietnam(d);
  } else if (origin == "IR" && goods.OriginIsDispatch && (rt.GTDSetup.Iran11 || goods.OriginIsTrading) &&
             !ReadsZero(rt, rate.Rate1) && rate.PaySpecifics == "ИУ"_w) {
    ApplyIran(d);
  }
  // 13.
  SetReimportPrefGTD(rt, item.unit, rate.Pref, group, goods);
  if (InExactListGTD(info.DeclType, "ВТД,ДВД"_w) && rate.PaySpecifics == "ИУ"_w &&
      InExactListGTD("71", item.loop.Facts.TransportKinds))
    rate.PaySpecifics = "ТР"_w;
  // The working rate is moved out here, so from now on only the list entry may be used.
  goods.Rates.push_back(std::move(rate));
  // 14.
  CheckMaximumRate(d, goods.Rates.back());
}

}  // namespace ferian
