// Box 36 of a goods item. The expected code is built from the item's rates
// (the box-33 section made them) and the declaration's fee preference, the
// declared code is split into its four elements and each element is looked
// up in Pref.dbf, then the two are reconciled: a declared preference that
// stands replaces the expected one, a refused one is reported and the
// expected value takes its place. The final preferences go back into the
// item's rates by payment group.
#include "checks/goods/header/headerboxes.h"
#include "checks/goods/tariff/box36.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "checklib/declaration/countries.h"
#include "checklib/declaration/declinfo.h"
#include "checklib/declaration/holders.h"
#include "checklib/declaration/payments.h"
#include "checks/goods/frame/gtdunit.h"
#include "checks/goods/payments/declared.h"
#include "checks/goods/payments/model.h"
#include "checks/goods/payments/switches.h"
#include "checks/goods/tariff/box33.h"
#include "checks/goods/tariff/duty.h"
#include "core/findings/adderror.h"
#include "core/findings/boxchecks.h"
#include "core/findings/checkstate.h"
#include "core/refs/refhost.h"
#include "core/refs/refinfo.h"
#include "core/refs/reflookup.h"
#include "core/startup/runtime.h"
#include "core/text/listmatch.h"
#include "core/text/text.h"
#include "core/text/textutil.h"
#include "core/text/w1251.h"
#include "core/zorvel/docslist.h"
#include "core/zorvel/zrvsetup.h"

namespace ferian {

namespace {

using duty::Link;
using duty::ReadsZero;

// The duty family of box 36: import and export duties.
constexpr std::string_view kDutyFamily =
    "2010,2020,2030,3010,3020,3030,3040,3050,3060,3070,3080,3090,3100,3110,3120,3130,3140,3150,37?0";
// Duties whose preference box 36 does not set.
constexpr std::string_view kOwnPrefDuties = "2040,2140,2050,2150,2060,2160,2070,2080,2090";
// Duty preferences that hold by the country of origin.
constexpr const char* kOriginPrefs = "ГГ,НН,ЭР,ЛЛ,СБ,СВ,ВТ,ИР,ИЕ"_w;

// The texts of the elements 1 to 4 (index 0 unused).
const std::array<std::string, 5> kElementText = {
    "", "там.сборов (эл-т 1)"_w, "там.пошлин (эл-т 2)"_w, "акцизов (эл-т 3)"_w, "НДС (эл-т 4)"_w};
// Used for finding 178, where the refused value in quotes and the element number are appended to
// the text.
const std::array<std::string, 5> kElementPrefix = {
    "", "преференции по уплате там.сборов "_w, "преференции по уплате там.пошлин "_w,
    "преференции по уплате акцизов "_w, "преференции по уплате НДС "_w};

// The "none" value of the excise element is one character and that of the others two, matching the
// 2+2+1+2 layout of the seven-character code.
std::string NoPreference(int element) { return element == 3 ? "О"_w : "ОО"_w; }

// The first rate of the item whose code falls under the family.
TStavka* FindRate(TGtdTovar& goods, std::string_view family) {
  // The first matching rate wins and the pointer leads into goods.Rates, so changes made through
  // it change the item itself. The pointer must not be kept across additions to or removals from
  // that list.
  for (TStavka& rate : goods.Rates)
    if (InPaymentFamily(rate.Kind, family)) return &rate;
  return nullptr;
}

// The element of box 36 a rate belongs to: 2 duties, 3 excises, 4 VAT, 0 other.
int ElementOf(const TStavka& rate) {
  // A fee rate gives 0 like other unrelated payments, so the rates do not touch element 1;
  // ExpectFee sets it.
  if (InPaymentFamily(rate.Kind, kDutyFamily)) return 2;
  if (InPaymentFamily(rate.Kind, payfamily::kExcises)) return 3;
  if (rate.Kind == payfamily::kVat) return 4;
  return 0;
}

bool ChargesAny(const TGtdUnit& unit, std::initializer_list<std::string_view> codes) {
  for (std::string_view code : codes)
    if (HasCodePrefix(code, unit.FillPayments)) return true;
  return false;
}

bool IsRemovedPayment(std::string_view specifics) {
  return InExactListGTD(specifics, "УН,УР"_w);
}

// Re-export after processing or of goods in the free customs zone, which
// pays no fee when ReExOS asks so.
bool IsFeeFreeReexport(const TGtdInfo& info, std::string_view feature) {
  if (info.Direction != "ЭК"_w || info.Procedure != "31" || !IsDeclDateFromGTD(info, "20210416")) return false;
  // The accepted features depend on the previous procedure: feature 133 qualifies after 51 but not
  // after 00, while 134 and 138 qualify after both.
  return (info.PrevProcedure == "51" && InExactListGTD(feature, "044,133,134,136,138")) ||
         (info.PrevProcedure == "00" && InExactListGTD(feature, "134,138"));
}

// The working state of one check of one goods item, passed through all steps. CheckPreferencesGTD
// initialises it by position, so the order of the members up to decl matters.
struct TBox36 {
  TRuntime& rt;
  TGtdUnit& unit;
  TGtdInfo& info;
  TGtdTovar& goods;
  bool ooSeen;
  // exp and decl are indexed by element number 1 to 4; slot 0 stays empty. The steps keep changing
  // exp until it is the final code, and decl holds what the declarant wrote, or the expected value
  // once an element is refused.
  std::array<std::string, 5> exp;
  std::array<std::string, 5> decl;
  // One bit per element that was refused or differs; becomes PrefFindingBits of the item.
  std::uint16_t bits = 0;
  // Set when a code of seven characters was split. It keeps CompareCodes from adding 101 or 185
  // after a missing or wrongly sized code has already been reported.
  bool declRead = false;
  bool fromFirstItem = false;  // a list item after the first: the first item's code

  bool Import() const { return info.Direction == "ИМ"_w; }
  bool Export() const { return info.Direction == "ЭК"_w; }
  bool From(std::string_view ymd) const { return IsDeclDateFromGTD(info, ymd); }
  bool FeeOO() const { return info.FeePreference == "ОО"_w; }
  std::string Specifics(const TStavka& rate) const {
    return GetPaymentSpecifics(rt, rate.Kind, unit.FillPayments);
  }
  // Elements 1, 2, 3 and 4 map to the values 1, 2, 4 and 8. The element must be 1 to 4, since 0
  // would give a negative shift.
  void SetBit(int element) { bits |= static_cast<std::uint16_t>(1u << (element - 1)); }
  bool HasBit(int element) const { return (bits >> (element - 1)) & 1u; }
  void Record(int code, std::string_view objectText, TOrderPtr link = nullptr, std::string_view extra = {}) {
    rt.CheckState.ObjectText = std::string(objectText);
    AddError(rt, "G36", code, extra, std::move(link));
  }
  // A refused declared element: its finding is recorded, the expected value stands.
  void Refuse(int element, int code, std::string_view objectText, TOrderPtr link = nullptr) {
    // The finding comes first, then the bit. With decl made equal to exp, CompareCodes sees no
    // difference in this element, but the bit still makes it write the expected code. The item's
    // PreferenceCode is untouched here, so the whole code can still be reported there as
    // different.
    Record(code, objectText, std::move(link));
    SetBit(element);
    decl[element] = exp[element];
  }
  // A column of the Pref.dbf row of the element's value on the declaration date.
  std::string PrefColumn(const std::string& value, int element, std::string_view column) {
    // The element number is part of the key, so the same letters can have a separate row for each
    // element. Trimming turns a blank column into an empty string, which the callers test for.
    return Trim(GetRefFieldValue(rt, "Pref.dbf", {"Code", "Type"}, {LiteralKey(value), LiteralKey(IntToStr(element))},
                                 column, info.DeclDate));
  }
  std::string Expected() const { return exp[1] + exp[2] + exp[3] + exp[4]; }
};

// 2, 3, 4. The expected elements 2 to 4 from the first goods item of a list,
// else from the rates.
void ExpectFromRates(TBox36& b) {
  // The values for elements that no rate covers: an item without an excise rate keeps "-" in
  // element 3.
  b.exp = {"", "ОО"_w, "--", "-", "--"};
  TGtdInfo& info = b.info;
  if (info.ListDeclaring && b.goods.GoodsNo > 1) {
    b.fromFirstItem = true;
    // The first item's code is read as it stands now, so that item has to be checked earlier if
    // its corrected code is to be passed on.
    const TGtdTovar* first = info.GoodsItem(1);
    const std::string code = first ? first->PreferenceCode : std::string();
    // Each part is taken only if the code is long enough: a code of five characters fills elements
    // 1 to 3 and leaves element 4 at "--".
    if (code.size() > 1) b.exp[1] = code.substr(0, 2);
    if (code.size() > 3) b.exp[2] = code.substr(2, 2);
    if (code.size() > 4) b.exp[3] = code.substr(4, 1);
    if (code.size() > 6) b.exp[4] = code.substr(5, 2);
  } else {
    // When several rates belong to one element, each overwrites the value and the last one
    // decides, whereas FindRate picks the first.
    for (const TStavka& rate : b.goods.Rates) {
      const int element = ElementOf(rate);
      if (element == 0) continue;
      std::string& e = b.exp[element];
      e = rate.Pref;
      const bool zero = ReadsZero(b.rt, rate.Rate1);
      if (e == NoPreference(element) && !zero) FindPrefCodeGTD(b.rt, info, e, element, b.goods);
      // Question marks mean that the rates cannot settle the element. Reconcile then takes the
      // declared value unless that is "ОО" (for excise "О"), and a mark that is left leads to
      // finding 185.
      if (IsRemovedPayment(rate.PaySpecifics) && !zero && !(b.Import() && info.Procedure == "53")) {
        if (e == "ОО"_w) e = "??";
        else if (e == "О"_w) e = "?";
      }
    }
  }
  // For this declaration type the open duty and VAT elements get fixed values; an open excise
  // element keeps its "?".
  if (info.DeclType == "ЗКТ"_w) {
    if (b.exp[2] == "??") b.exp[2] = "ПИ"_w;
    if (b.exp[4] == "??") b.exp[4] = "НИ"_w;
  }
}

// 5. The fee element.
void ExpectFee(TBox36& b) {
  TGtdInfo& info = b.info;
  const TGtdTovar& goods = b.goods;
  std::string& e = b.exp[1];
  // This replaces whatever ExpectFromRates put in element 1, including the part copied from the
  // first item of a list.
  e = info.FeePreference;
  const bool export10 = b.Export() && info.Procedure == "10" && goods.ExportDutyKind == 1;
  if (!b.FeeOO()) {
    if (!export10 || !InExactListGTD(e, "--,ЭС,НС"_w) || IsDeclDateFrom20200801GTD(info)) return;
    // The export fee element is taken once per declaration from what the
    // first such item declares.
    std::string& remembered = b.unit.ExportFeeCode;
    // An empty ExportFeeCode means not taken yet. "--" is stored when the declared value is not
    // accepted, so the field is filled after the first pass and later items reuse it whatever they
    // declare themselves.
    if (remembered.empty()) {
      const std::string declared = goods.PreferenceCode.substr(0, 2);
      const bool kept =
          b.From("20190616") ? InExactListGTD(declared, "--,ЭС"_w) : InExactListGTD(declared, "--,ЭС,НС"_w);
      remembered = kept && !declared.empty() ? declared : "--";
    }
    e = remembered;
    return;
  }
  // The first case that holds decides, and "ОО" stays if none does. Exemption comes first, so
  // exempt goods get "--" even if they would also meet a condition for "ОС".
  if (IsFeeExemptGTD(b.rt, b.unit, &goods)) {
    e = "--";
  } else if (b.unit.ChosenRegime && b.unit.ChosenRegime->Key == "QV_ЭКТС"_w && IsAllOilProducts(b.rt, info)) {
    e = "ОС"_w;
  } else if (b.rt.GTDSetup.ReExOS && IsFeeFreeReexport(info, goods.FeatureCode)) {
    e = "ОС"_w;
  } else if (export10) {
    // In the later period "--" is expected unless the declaration has a Fee2023Rate and the item
    // has HasFee2023. With both present, bit 8 of ExportDutyBits leaves "ОО" in place, and without
    // that bit PrefExEs23x chooses between "ЭС" and "--".
    if (!IsDeclDateFrom20200801GTD(info))
      e = b.From("20191110") ? "ЭС"_w : "СИ"_w;
    else if (info.Fee2023Rate.empty() || !goods.HasFee2023)
      e = "--";
    else if (!(info.ExportDutyBits & 8))
      e = b.rt.GTDSetup.PrefExEs23x ? "ЭС"_w : "--";
  }
}

// 6. The payments of conditional procedures cleared.
void ClearConditionalPayments(TBox36& b) {
  TGtdInfo& info = b.info;
  // Needs the elements from ExpectFromRates, which it overwrites, and does nothing while the fee
  // preference is "ОО".
  if (b.FeeOO() || !InExactListGTD(info.Procedure, "40,53,10")) return;
  const bool clearPay = b.rt.GTDSetup.NSClearPay;
  const bool from20190616 = b.From("20190616");
  const bool proc53 = info.Procedure == "53";
  if (TStavka* duty = FindRate(b.goods, kDutyFamily);
      duty && (b.Import() || !duty->Order || duty->Order->Code == "23ps1538") &&
      (!IsRemovedPayment(b.Specifics(*duty)) || proc53)) {
    // With NSClearPay the element becomes "--" even for a zero rate. Without it a zero rate leaves
    // the expected value as it was.
    if (clearPay)
      b.exp[2] = "--";
    else if (!ReadsZero(b.rt, duty->Rate1))
      b.exp[2] = from20190616 ? "--" : "НС"_w;
    // Called also when the expected element was left unchanged.
    duty::ApplyOwnRates(*duty);
  }
  if (!b.Import()) return;
  // The rates of a cleared excise or VAT are those applied.
  const auto takeApplied = [](TStavka& rate) {
    // Without an applied rate, or with the same one, the rate stays. Otherwise all three parts
    // move together so that parts of two different rates are not mixed.
    if (rate.Applied1.empty() || rate.Applied1 == rate.Rate1) return;
    rate.Rate1 = rate.Applied1;
    rate.Rate2 = rate.Applied2;
    rate.Rate3 = rate.Applied3;
  };
  // Unlike the duty, a zero excise rate leaves the element alone even with NSClearPay; the VAT
  // below follows the same rule.
  if (TStavka* excise = FindRate(b.goods, payfamily::kExcises);
      excise && !ReadsZero(b.rt, excise->Rate1) && (!IsRemovedPayment(b.Specifics(*excise)) || proc53)) {
    b.exp[3] = clearPay ? "-" : "Н"_w;
    takeApplied(*excise);
  }
  if (TStavka* vat = FindRate(b.goods, payfamily::kVat);
      vat && !ReadsZero(b.rt, vat->Rate1) && (!IsRemovedPayment(b.Specifics(*vat)) || proc53)) {
    b.exp[4] = clearPay || from20190616 ? "--" : "НС"_w;
    takeApplied(*vat);
  }
}

// 7. The payments the procedure does not charge.
void ExpectUncharged(TBox36& b) {
  const TGtdUnit& unit = b.unit;
  if (b.Export()) {
    if (!ChargesAny(unit, {"25", "250"})) b.exp[2] = "--";
    b.exp[3] = "-";
    b.exp[4] = "--";
    return;
  }
  if (!ChargesAny(unit, {"200", "220", "20", "610", "61"})) b.exp[2] = "--";
  if (!ChargesAny(unit, {"01", "63", "010", "630"})) b.exp[3] = "-";
  if (!ChargesAny(unit, {"30", "62", "300", "620"})) b.exp[4] = "--";
}

// 10. Each declared element against Pref.dbf; false when the reference is
// missing.
void CheckDeclaredElements(TBox36& b) {
  TGtdInfo& info = b.info;
  // The text the reference masks are matched against: procedure 40, previous procedure 00 and
  // feature 000 give "4000000".
  const std::string procedureText = info.Procedure + info.PrevProcedure + b.goods.FeatureCode;
  for (int i = 1; i <= 4; ++i) {
    const std::string& value = b.decl[i];
    std::string masks;
    std::string countries;
    bool found = true;
    if (value.find_first_of("?*|") != std::string::npos) {
      // A mask character would match rows of other codes: no such code.
      found = false;
    } else if (value != "--" && value != "-") {
      // This lookup decides whether the code exists. The reference state is read right after it
      // and before the lookup of MYCOUNTRY, so that it describes the row of this value. Dashes
      // skip the lookup and count as found.
      masks = b.PrefColumn(value, i, "37_1");
      const TRefInfo& ref = CurrentRefInfo(b.rt);
      if (ref.RefMissing) {
        // Without the reference no further element can be looked up, so one finding is recorded
        // and the loop ends; the later steps of the check still run.
        AddError(b.rt, "G36", 3);
        return;
      }
      found = ref.RowFound && !ref.OutOfValidity;
      if (found) countries = b.PrefColumn(value, i, "MYCOUNTRY");
    }
    if (!found) {
      // value refers to decl[i], which Refuse overwrites with the expected value, so the remaining
      // tests must not go on with it.
      b.Refuse(i, 268, kElementText[i], Link("10pr1023", "Приказ 1023 от 26.05.10 (Изменения в приказ 1003)"_w));
      continue;
    }
    // An empty country list means no restriction; otherwise the list has to contain RU.
    if (!countries.empty() && !InExactListGTD("RU", countries)) {
      b.Refuse(i, 178, kElementPrefix[i] + "\"" + value + "\" (эл-т "_w + IntToStr(i) + ")");
      continue;
    }
    // Called before the masks are tested for blank, so the text it leaves in masks is what
    // decides, even when the reference column was empty.
    AddPrefProcedureMasksGTD(i, value, masks);
    const std::string& e = b.exp[i];
    // Tests the expected element, not the declared one: where no preference is expected, the
    // procedure masks are not applied.
    const bool neutral = i == 3 ? (e == "Н"_w || e == "-") : (e == "ОО"_w || e == "--");
    if (Trim(masks).empty() || neutral ||
        ListMatch(procedureText, masks, BlankCommaSemicolon(), TMatchItems::Any, TMatchMasks::Allowed))
      continue;
    b.Refuse(i, 648, kElementText[i],
             Link("11pr2613", "Приказ 2613 от 27.12.11 (Сборник нормативно-справочной информации)"_w));
  }
}

// 11. The duty element against the country of origin and the trade.
void CheckDutyElement(TBox36& b) {
  const TGtdTovar& goods = b.goods;
  // d refers to decl[2] and changes when the element is refused, so each path makes at most one
  // refusal and the origin test returns straight after its own.
  const std::string& d = b.decl[2];
  bool broken = false;
  if (d == "ГГ"_w) broken = goods.Origin.Group != 3;
  else if (d == "НН"_w) broken = goods.Origin.Group != 2;
  else if (d == "ЭР"_w) broken = goods.Origin.Group != 1;
  else if (d == "ВТ"_w) broken = goods.Origin.Code != "VN";
  else if (InExactListGTD(d, "ИР,ИЕ"_w))
    broken = goods.Origin.Code != "IR";
  else if (InExactListGTD(d, "СБ,СВ"_w))
    broken = !goods.IsSerbian;
  if (broken) {
    b.Refuse(2, 272, d + "|стране происхождения"_w);
    return;
  }
  // For list items after the first, decl was copied from exp, so the "ПВ" and "ПН" tests below
  // cannot fail for them; the origin and "ВТ" tests still can.
  if (d == "ВТ"_w && b.info.TradingCountry.Offshore) {
    b.Refuse(2, 291, {}, Link("15bn0092", "Соглашение о свободной торговле с Вьетнамом от 29.05.15"_w));
  } else if (d == "ПВ"_w && b.exp[2] != "ПВ"_w) {
    b.Refuse(2, 426, {});
  } else if (d == "ПН"_w && b.exp[2] != "ПН"_w && (!b.Export() || !b.info.DispatchCountry.Ts)) {
    b.Refuse(2, 271, {});
  }
}

// A declared element that the expected one takes, unless it is "НС" while
// the fee preference is "ОО".
void TakeDeclared(TBox36& b, int i) {
  if (!(b.decl[i] == "НС"_w && b.FeeOO())) b.exp[i] = b.decl[i];
}

void ReconcileDuty(TBox36& b) {
  // e refers to the expected element, so assigning it changes the result at once. Conditions that
  // depend on the original value, such as serbia, are therefore worked out before TakeDeclared can
  // run.
  std::string& e = b.exp[2];
  const std::string& d = b.decl[2];
  TStavka* duty = FindRate(b.goods, kDutyFamily);
  if (!duty) {
    e = "--";
    return;
  }
  const bool serbia = e == "СБ"_w && b.goods.SerbiaState == 1;
  if (!ReadsZero(b.rt, duty->Rate1)) {
    const bool againstVietnamOrIran = InExactListGTD(e, "ВТ,ИР,ИЕ"_w) && d == "ГГ"_w;
    if ((InExactListGTD(e, std::string("ОО,"_w) + kOriginPrefs) && !InExactListGTD(d, kOriginPrefs)) ||
        againstVietnamOrIran) {
      // Giving up an expected preference is reported and the rate is rebuilt. With "ВТ" expected
      // and "ГГ" declared, finding 700 is recorded, the duty is scaled by 0.75 and "ГГ" becomes
      // the expected value. Other declared values that are not origin preferences are taken below
      // without a finding or a change of rate.
      if (d == "ОО"_w || againstVietnamOrIran) {
        if (serbia)
          b.Record(490, "пошлину|СБ"_w, Link("20kr0122", "Решение 122 от 06.10.20 (Перечень товаров, ЕАЭС-Сербия)"_w));
        else
          b.Record(700, "Пошлины (преференция "_w + e + ")");
        if (againstVietnamOrIran)
          ScaleStavka(*duty, 0.75);
        else
          duty::ApplyOwnRates(*duty);
        duty->Pref = d;
        duty->PaySpecifics = "ИУ"_w;
      }
      TakeDeclared(b, 2);
    } else if (InExactListGTD(e, "ОО,ГГ"_w) && InExactListGTD(d, "ВТ,ИР,ИЕ"_w) &&
               ParseNumber(b.rt, duty->PrefRate1) > 0) {
      // Recorded before the assignments because the text quotes the old expected value and the old
      // applied rate. If PrefRate1 is not above zero, this branch is not entered and the
      // difference is left to CompareCodes.
      b.Record(782, e + "|" + duty->Applied1);
      duty->Applied1 = duty->PrefRate1;
      duty->Applied2 = duty->PrefRate2;
      duty->Applied3 = duty->PrefRate3;
      duty->Pref = d;
      e = d;
    } else if (serbia) {
      // Reached when the declared value is itself an origin preference, "СБ" included, since
      // Reconcile does not skip this case for equal values. Only the finding is added; the
      // expected "СБ" stands.
      b.Record(490, "пошлину|ОО"_w,
               Link("11pr2223",
                    "Приказ 2223 от 31.10.11 (Применение режима свободной торговли в отношении товаров из Сербии)"_w));
    }
  } else if (!(b.rt.GTDSetup.PrefZerOO && StartsStr("0", Trim(duty->Rate1)))) {
    // A zero duty expects no preference, unless PrefZerOO is on and the rate text begins with "0";
    // then the expected value is kept.
    e = "--";
  }
  if (e == "??" && d != "ОО"_w) e = d;
}

void ReconcileExcise(TBox36& b) {
  std::string& e = b.exp[3];
  const TStavka* excise = FindRate(b.goods, payfamily::kExcises);
  if (!excise) {
    e = "-";
    return;
  }
  // Only an expected "О" or "?" gives way to the declared value. If another preference is expected
  // for a non-zero rate, it stands and a different declared one is reported by CompareCodes.
  if (ReadsZero(b.rt, excise->Rate1))
    e = "-";
  else if (StartsStr("О"_w, e))
    e = b.decl[3];
  if (e == "?" && b.decl[3] != "О"_w) e = b.decl[3];
}

void ReconcileVat(TBox36& b) {
  std::string& e = b.exp[4];
  const std::string& d = b.decl[4];
  TStavka* vat = FindRate(b.goods, payfamily::kVat);
  if (!vat) {
    e = "--";
    return;
  }
  const auto startsWithAny = [](const std::string& text, std::string_view letters) {
    return !text.empty() && letters.find(text[0]) != std::string_view::npos;
  };
  // Compares first letters. Expected "ЛК" against declared "ОО" records 700, resets the VAT rate
  // and takes "ОО"; expected "ЛК" against declared "ЛС" changes nothing here and ends as a
  // difference in CompareCodes.
  if (startsWithAny(e, "ОЛГХ"_w) && !startsWithAny(d, "ЛГХ"_w)) {
    if (d == "ОО"_w) {
      b.Record(700, "НДС (преференция "_w + e + ")");
      duty::ApplyOwnRates(*vat);
      vat->Pref = "ОО"_w;
      vat->PaySpecifics = "ИУ"_w;
    }
    TakeDeclared(b, 4);
  }
  if (e == "??" && d != "ОО"_w) TakeDeclared(b, 4);
}

// 12. The declared elements that stand replace the expected ones.
void Reconcile(TBox36& b) {
  for (int i = 1; i <= 4; ++i) {
    std::string& e = b.exp[i];
    const std::string& d = b.decl[i];
    const bool serbia = e == "СБ"_w && b.goods.SerbiaState == 1;
    // Declared dashes, an equal value or a refused element need no reconciling; if dashes differ
    // from the expected value, CompareCodes still reports them. The serbia case passes regardless,
    // so that ReconcileDuty can judge it.
    if (!serbia && (StartsStr("-", d) || d == e || b.HasBit(i))) continue;
    // A preference under a condition of its own stands as expected.
    if (!StartsStr("?", e) && !b.PrefColumn(e, i, "Cond").empty()) continue;
    switch (i) {
      case 1:
        // An expected "ОО" is kept when some import item has a code beginning with "ОО"; otherwise
        // the declared fee element replaces the expected one.
        if (!(e == "ОО"_w && b.ooSeen)) TakeDeclared(b, 1);
        break;
      case 2:
        ReconcileDuty(b);
        break;
      case 3:
        ReconcileExcise(b);
        break;
      default:
        ReconcileVat(b);
        break;
    }
  }
}

// 13. The expected code against the declared one.
void CompareCodes(TBox36& b) {
  // Adds the differences to the refusals already in bits. If no code was split, decl is empty and
  // each non-empty expected element gets its bit, so the expected code is written into the item.
  for (int i = 1; i <= 4; ++i)
    if (b.exp[i] != b.decl[i]) b.SetBit(i);
  if (b.bits != 0) {
    const std::string expected = b.Expected();
    if (b.declRead && expected != b.goods.PreferenceCode) {
      const std::size_t question = expected.find('?');
      if (question == std::string::npos) {
        AddError(b.rt, "G36", 101, expected);
      } else {
        // Turns the position of the first "?" into an element by the 2+2+1+2 layout: positions 2
        // and 3 are the duty, 4 the excise, 5 and 6 the VAT.
        const int element = question < 2 ? 1 : question < 4 ? 2 : question < 5 ? 3 : 4;
        b.Record(185, kElementText[element], nullptr, expected);
      }
    }
    b.goods.PreferenceCode = expected;
  }
  // "ИР" and "ИЕ" count as the same here, so the duty bit (value 2) is dropped. This comes after
  // the comparison, so a finding already made and the rewritten code remain.
  if (InExactListGTD(b.exp[2], "ИР,ИЕ"_w) && InExactListGTD(b.decl[2], "ИР,ИЕ"_w))
    b.bits &= static_cast<std::uint16_t>(~2u);
}

// 14. The rates take the final preferences by payment group.
void WriteBackPreferences(TBox36& b) {
  // The VAT text is set for the declaration date before StandardVatRate is read; the order
  // matters.
  SetVatRateText(b.rt, b.info.DeclDate);
  const std::string& vatText = StandardVatRate(b.rt);
  for (TStavka& rate : b.goods.Rates) {
    switch (GetPaymentGroup(b.rt, rate.Kind)) {
      case kGroupFees:
        rate.Pref = b.exp[1];
        break;
      case kGroupDuties:
        // The listed duties keep the preference they already have.
        if (!InExactListGTD(rate.Kind, kOwnPrefDuties)) rate.Pref = b.exp[2];
        break;
      case kGroupExcises:
        rate.Pref = b.exp[3];
        break;
      case kGroupVat:
        // Has to read the rate's old preference before it is overwritten below. Going from "ЛК" to
        // "--" resets only Applied1 to the standard rate, going to "ОО" resets Rate1 as well, and
        // going to "НС" resets neither.
        if (b.exp[4] != "НС"_w && rate.Pref != b.exp[4] && InExactListGTD(rate.Pref, "ЛК,ЛС,ЛМ,ЛП,ЛД"_w))
          rate.Applied1 = vatText;
        rate.Pref = b.exp[4];
        if (rate.Pref == "ОО"_w) rate.Rate1 = rate.Applied1 = vatText;
        break;
      default:
        break;
    }
  }
}

}  // namespace

bool PreferenceOOSeenGTD(const TGtdUnit& unit) {
  if (!unit.Info || unit.Info->Direction != "ИМ"_w) return false;
  for (const auto& goods : unit.Info->Goods)
    if (goods && StartsStr("ОО"_w, goods->PreferenceCode)) return true;
  return false;
}

bool IsFeeExemptGTD(const TRuntime& rt, const TGtdUnit& unit, const TGtdTovar* goods) {
  // If no fee is among the payments to fill, the answer is yes even without declaration data;
  // after this test, missing data means not exempt.
  if (!HasCodePrefix("10", unit.FillPayments) && !HasCodePrefix("100", unit.FillPayments)) return true;
  if (!unit.Info) return false;
  const TGtdInfo& info = *unit.Info;
  const TGTDSetup& setup = rt.GTDSetup;
  // With an item, its own code and the trading country decide; without one, all goods must be oil
  // products.
  if (unit.ChosenRegime && unit.ChosenRegime->Key == "QV_ЭКТС"_w && setup.OilTSNoSbor == 1 &&
      (goods ? IsOilProductCode(rt, goods->TnvedCode, info.TradingCountry.Code, true) : IsAllOilProducts(rt, info)))
    return true;
  if (info.DeclType == "ЗКТ"_w) return true;
  if (info.Direction == "ЭК"_w && info.Procedure == "10") {
    const bool excepted = (setup.ExPvd && InExactListGTD(info.DeclType, "ПВД,ПДЗ"_w)) ||
                          (setup.ExNtd && InExactListGTD(info.DeclType, "НТД,ПДТ"_w));
    // ExportDutyBits below 2 means no bit above the lowest is set. EX18si below 2 is enough in
    // either period, while the missing Fee2023Rate counts only in the later one.
    if (!excepted && info.ExportDutyBits < 2 &&
        ((IsDeclDateFrom20200801GTD(info) && info.Fee2023Rate.empty()) || setup.EX18si < 2))
      return true;
  }
  // With ReExOS off such a re-export is exempt; with it on, ExpectFee can give "ОС" instead. The
  // declaration's Features are used here even when an item is passed, while ExpectFee looks at the
  // item's FeatureCode.
  return !setup.ReExOS && IsFeeFreeReexport(info, info.Features);
}

void CheckPreferencesGTD(TRuntime& rt, TGtdUnit& unit, TGtdTovar& goods, bool ooSeen) {
  if (!unit.Info) return;
  TBox36 b{rt, unit, *unit.Info, goods, ooSeen, {}, {}};
  goods.PrefFindingBits = 0;
  // These four steps run in this order because each may overwrite elements set by the ones before;
  // all finish before the declared code is looked at.
  ExpectFromRates(b);
  ExpectFee(b);
  ClearConditionalPayments(b);
  ExpectUncharged(b);
  const TGtdInfo& info = b.info;
  // A reference to the item's code, not a copy: it shows the new value as soon as PreferenceCode
  // is assigned, so the findings are recorded before the assignments below.
  const std::string& declared = goods.PreferenceCode;
  if (b.Export() && info.Procedure == "00") {
    CheckEmptyBoxes(rt, true, {"G36"}, 342, 0, nullptr, {});
  } else if (declared.empty()) {
    AddError(rt, "G36", 1, b.Expected());
    goods.PreferenceCode = b.Expected();
  } else if (declared.size() != 7) {
    AddError(rt, "G36", 115, b.Expected(),
             Link("10pr2133", "Приказ 2133 от 15.11.10 (Изменения в классификаторы льгот)"_w));
    goods.PreferenceCode = b.Expected();
  } else {
    b.declRead = true;
    b.decl = {"", declared.substr(0, 2), declared.substr(2, 2), declared.substr(4, 1), declared.substr(5, 2)};
    if (info.ListDeclaring && goods.GoodsNo != 1) {
      // Later list items are judged by the first item's code, so their own declared code is not
      // split or looked up.
      b.decl = b.exp;
    } else {
      CheckDeclaredElements(b);
    }
    // A list item asks the reference nothing, but the duty element it takes
    // from the first item still answers to its own origin and trade.
    if (!b.HasBit(2)) CheckDutyElement(b);
    Reconcile(b);
  }
  CompareCodes(b);
  // CompareCodes rewrites the code only when a bit is set. As decl was copied from exp, an item's
  // own differing code could pass without one, so the first item's code is written here in any
  // case.
  if (b.fromFirstItem) goods.PreferenceCode = b.Expected();
  goods.PrefFindingBits = b.bits;
  // Needs the final expected elements, so it comes after the comparison.
  WriteBackPreferences(b);
  // Record leaves its text in the shared check state; clearing it keeps it out of findings made
  // after this check.
  rt.CheckState.ObjectText.clear();
}

void CheckPreferencesPassGTD(TRuntime& rt, TGtdUnit& unit, int goodsNo) {
  if (!unit.Info) return;
  // Taken at item 1, before this check rewrites any codes in an ascending run, and kept in the
  // unit for the later items. A run therefore has to begin with item 1.
  if (goodsNo == 1) unit.PrefOOSeen = PreferenceOOSeenGTD(unit);
  TGtdTovar* goods = unit.Info->GoodsItem(goodsNo);
  if (!goods) return;
  TCheckStateKeeper keeper(rt.CheckState);
  // The table and item number are set before the check so that the check state points to this item
  // when findings are added.
  rt.CheckState.CurrentTable = unit.Table(TGtdTable::Tovar);
  rt.CheckState.GoodsNo = goodsNo;
  CheckPreferencesGTD(rt, unit, *goods, unit.PrefOOSeen);
}

}  // namespace ferian
