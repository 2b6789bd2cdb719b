// Step 7 of the box-33 section on import: the other payment rates of a goods
// item beside the import duty. The special and the anti-dumping duty with the
// warnings about a higher rate for goods without proof of origin, the excise
// (a rate of a specific and an ad valorem part split into two records) with
// the warning about an office without competence for excisable goods, and
// the VAT. Each rate goes into the item's rate list for box 47 and box 36.
#include "checks/goods/header/headerboxes.h"
#include "checks/goods/tariff/excise_vat.h"

#include <string>

#include "checklib/declaration/countries.h"
#include "checklib/declaration/holders.h"
#include "checklib/declaration/payments.h"
#include "checklib/tariff/rates.h"
#include "checks/goods/frame/gtdunit.h"
#include "checks/goods/goods/goodsloop.h"
#include "checks/goods/payments/declared.h"
#include "checks/goods/payments/model.h"
#include "checks/goods/tariff/duty.h"
#include "checks/goods/tariff/measures.h"
#include "core/findings/adderror.h"
#include "core/findings/checkdoc.h"
#include "core/refs/refhost.h"
#include "core/refs/refinfo.h"
#include "core/startup/runtime.h"
#include "core/text/text.h"
#include "core/text/textutil.h"
#include "core/text/w1251.h"

namespace ferian {

namespace {

using duty::Link;
using duty::ReadsZero;

// The certificates of origin that prove the country for the special duties.
constexpr std::string_view kOriginCertificates = "06011,06013,06014,06016,06017,06018,06019,06999";
// The procedures that charge these duties only on a condition.
constexpr std::string_view kConditionalProcedures = "31,12,13,61,63,78,96,79,71,72,97,93,80,95,98,99";
// The operand kind of a row condition that reads the country of origin.
constexpr unsigned kOriginOperand = 14;

// What tells a special duty from an anti-dumping duty.
struct TSpecialDutyKind {
  std::string_view Charge;   // the kind FillPayments charges, two characters
  std::string_view Codes;    // the payment codes of box 47
  std::string_view Table;    // the rate table
  std::string_view MaxTable; // the table of the higher and the alternative rate
  std::string_view HigherRate;
  std::string_view NotDeclared;
  std::string_view ProofNeeded;
};

const TSpecialDutyKind kSpecialDuty{
    "24", payfamily::kSpecialDuties, "St_imp_a.dbf", "ST_IM_A.DBF",
    "более высокая ставка Спец.пошлины|Проверьте правильность выбора ставки"_w,
    "Специальная имп.пошлина|Проверьте правильность отсутствия платежа"_w,
    "Специальная имп.пошлина|Потребуется подтверждение страны происхождения"_w};
const TSpecialDutyKind kAntiDumpingDuty{
    "28", payfamily::kAntiDumpingDuties, "ST_IM_AD.DBF", "ST_IM_AD.DBF",
    "более высокая ставка антидемпинговой пошлины|Проверьте правильность выбора ставки"_w,
    "Антидемпинговая пошлина|Проверьте правильность отсутствия платежа"_w,
    "Антидемпинговая пошлина|Потребуется подтверждение страны происхождения"_w};

TOrderPtr CustomsCodeLink() { return Link("16bn0124", "Таможенный кодекс ЕАЭС (Статья 72)"_w); }

// Whether FillPayments charges the kind: its two-character or its
// three-character ("0" appended) code.
bool Charges(const TGtdUnit& unit, std::string_view kind) {
  return HasCodePrefix(kind, unit.FillPayments) || HasCodePrefix(std::string(kind) + "0", unit.FillPayments);
}

struct TExciseVat {
  TBox33Item& item;
  TRuntime& rt;
  TGtdInfo& info;
  TGtdTovar& goods;
  std::string TariffDate;

  explicit TExciseVat(TBox33Item& i)
      : item(i),
        rt(i.rt),
        info(i.info),
        goods(i.goods),
        TariffDate(i.loop.Work.TariffDate.empty() ? i.info.DeclDate : i.loop.Work.TariffDate) {}

  bool CertificatePresent() { return HasDoc44GTD(item, kOriginCertificates, true); }
  std::string Specifics(std::string_view code) {
    return GetPaymentSpecifics(rt, code, item.unit.FillPayments);
  }
  void Record(int code, std::string_view objectText, TOrderPtr link) {
    rt.CheckState.ObjectText = std::string(objectText);
    AddError(rt, "G33", code, {}, std::move(link));
  }
};

// The specifics of a special duty: the conditional procedures pay it on a
// condition.
void SetSpecialSpecifics(TExciseVat& d, TStavka& rate) {
  duty::ApplyOwnRates(rate);
  rate.PaySpecifics = d.Specifics(rate.Kind);
  if (InExactListGTD(d.info.Procedure, kConditionalProcedures)) rate.PaySpecifics = "УР"_w;
}

void CheckSpecialDuty(TExciseVat& d, const TSpecialDutyKind& kind) {
  if (!Charges(d.item.unit, kind.Charge)) return;
  LoadDeclaredPaymentGTD(d.rt, d.item.unit, kind.Codes, d.goods);
  TStavka rate;
  GetDutyRate(d.rt, kind.Table, d.goods, d.TariffDate, rate, "");
  const bool listed = CurrentRefInfo(d.rt).RowFound;
  const bool byOrigin = CurrentRefInfo(d.rt).HasOperandKind(kOriginOperand);
  SetSpecialSpecifics(d, rate);
  const bool feeOO = d.info.FeePreference == "ОО"_w;

  if (!rate.Rate1.empty()) {
    d.goods.Rates.push_back(std::move(rate));
    TStavka& listedRate = d.goods.Rates.back();
    if (d.CertificatePresent() || !feeOO) return;
    // The higher rate of the table takes that row's link.
    TOrderPtr ownLink = CopyOrder(listedRate.Order);
    if (FindRefRate(d.rt, kind.MaxTable, d.goods, d.TariffDate, listedRate))
      d.Record(182, kind.HigherRate, CustomsCodeLink());
    else
      listedRate.Order = std::move(ownLink);
    return;
  }
  if (!listed) return;
  if (!DeclaredStavka(d.rt).Kind.empty()) {
    if (!byOrigin || d.CertificatePresent()) return;
    TStavka alternative;
    GetRefRate(d.rt, kind.MaxTable, d.goods, d.TariffDate, alternative, "");
    SetSpecialSpecifics(d, alternative);
    if (!alternative.Rate1.empty()) d.goods.Rates.push_back(std::move(alternative));
    return;
  }
  if (!feeOO) return;
  if (!byOrigin)
    d.Record(182, kind.NotDeclared, CopyOrder(rate.Order));
  else if (!d.CertificatePresent())
    d.Record(182, kind.ProofNeeded, CustomsCodeLink());
}

// Splits an excise rate "specific + ad valorem" of the codes 4270 and 4280
// into its two records; false when it is no such rate.
bool SplitExcise(TExciseVat& d, TStavka& rate) {
  if (!InExactListGTD(rate.Kind, "4270,4280")) return false;
  const std::size_t plus = rate.Rate1.find('+');
  if (plus == std::string::npos) return false;
  TStavka second;
  second.Kind = rate.Kind;
  second.Rate1 = Trim(std::string_view(rate.Rate1).substr(plus + 1));
  second.Rate2 = rate.Rate2;
  second.Rate3 = rate.Rate3;
  duty::ApplyOwnRates(second);
  second.PrefRate1 = rate.PrefRate1;
  second.PrefRate2 = rate.PrefRate2;
  second.PrefRate3 = rate.PrefRate3;
  second.BasePrice = rate.BasePrice;
  second.BaseSpecifics = rate.BaseSpecifics;
  second.BaseLetter = rate.BaseLetter;
  second.Pref = rate.Pref;
  second.PaySpecifics = rate.PaySpecifics;
  second.ValidFrom = rate.ValidFrom;
  second.Messages = rate.Messages;
  second.Possibly = rate.Possibly;
  second.OtherBases = rate.OtherBases;
  second.OtherKinds = rate.OtherKinds;
  second.OtherPrefs = rate.OtherPrefs;
  second.OtherRates = rate.OtherRates;
  second.Order = CopyOrder(rate.Order);
  rate.Rate1 = Trim(std::string_view(rate.Rate1).substr(0, plus));
  duty::ApplyOwnRates(rate);
  SetExciseUnitGTD(d.rt, rate);
  SetExciseUnitGTD(d.rt, second);
  d.goods.Rates.push_back(std::move(rate));
  d.goods.Rates.push_back(std::move(second));
  return true;
}

// The customs office of box 7 when it is a full eight-character code.
std::string ExciseOffice(TExciseVat& d) {
  std::string office = HeaderFieldGTD(d.item.unit, "G071");
  if (office == "00000000" || office.size() != 8) office.clear();
  return office;
}

// Excisable goods at an office without competence for them. Earlier office
// findings of the item (246, 418) give way to this one.
void CheckExciseOffice(TExciseVat& d) {
  const std::string office = ExciseOffice(d);
  if (office.empty() || StartsStr("10009", office) || office == "100122010") return;
  if (TCheckDoc* doc = d.item.unit.Doc) {
    TErrorsList& errors = doc->Errors;
    if (errors.FindDocError("DBRTOVAR.DBF", "G33", d.goods.GoodsNo, 190, false)) return;
    errors.FindDocError("DBRTOVAR.DBF", "G33", d.goods.GoodsNo, 246, true);
    errors.FindDocError("DBRTOVAR.DBF", "G33", d.goods.GoodsNo, 418, true);
  }
  d.Record(190, "оформлять на там.посту с кодом "_w + office + ", товар подакцизный"_w,
           Link("20a00185", "Приказ 185н от 08.09.2020 (о компетенции таможенных органов)"_w));
}

void CheckExcise(TExciseVat& d) {
  if (!Charges(d.item.unit, "01") && !Charges(d.item.unit, "63")) return;
  TRuntime& rt = d.rt;
  LoadDeclaredExciseGTD(rt, d.item.unit, d.goods);
  TStavka rate;
  GetDutyRate(rt, "St_acc.dbf", d.goods, d.TariffDate, rate, "");
  duty::ApplyOwnRates(rate);
  rate.PaySpecifics = d.Specifics("01");
  // 2. The preference.
  if (rate.Pref.empty() || rate.Pref == "С"_w || d.info.ComponentsDelivery) rate.Pref = "О"_w;
  FindPrefCodeGTD(rt, d.info, rate.Pref, GetPaymentGroup(rt, rate.Kind), d.goods);
  const bool zero = ReadsZero(rt, rate.Rate1);
  if (!InExactListGTD(d.info.Procedure, "40,53,91") && !zero) duty::ChargeConditionally(rate, "О"_w, "П"_w);
  if (zero) rate.Pref = "-";
  SetReimportPrefGTD(rt, d.item.unit, rate.Pref, GetPaymentGroup(rt, rate.Kind), d.goods);
  // 3. The rate list; a zero rate of one row is no excise.
  if (zero && !rate.Possibly) return;
  if (!SplitExcise(d, rate)) d.goods.Rates.push_back(std::move(rate));
  // 4.
  if (!zero) CheckExciseOffice(d);
}

void CheckVat(TExciseVat& d) {
  if (!Charges(d.item.unit, "30") && !Charges(d.item.unit, "62")) return;
  TRuntime& rt = d.rt;
  TGtdInfo& info = d.info;
  LoadDeclaredPaymentGTD(rt, d.item.unit, payfamily::kVat, d.goods);
  SetVatRateText(rt, d.TariffDate);
  TStavka rate;
  GetVatRate(rt, d.goods, d.TariffDate, rate);
  rate.Kind = std::string(payfamily::kVat);
  const std::string& standard = StandardVatRate(rt);
  if (rate.Rate1.empty()) rate.Rate1 = standard;
  duty::ApplyOwnRates(rate);
  // The declared rate is the standard one; the goods' own rate is applied.
  rate.Rate1 = standard;
  // 2.
  if (rate.Pref.empty()) rate.Pref = "ОО"_w;
  rate.PaySpecifics = d.Specifics(rate.Kind);
  if (info.ComponentsDelivery) rate.Pref = "ОО"_w;
  const int group = GetPaymentGroup(rt, rate.Kind);
  FindPrefCodeGTD(rt, info, rate.Pref, group, d.goods);
  if (rate.PaySpecifics == "ИУ"_w && InExactListGTD(rate.Pref, "ГГ,ГК,ГП,ГС,ГИ"_w))
    rate.PaySpecifics = "УН"_w;
  // 3.
  if (info.Procedure == "60" && info.PrevProcedure == "10" && d.goods.FeatureCode == "129") {
    rate.PaySpecifics = "ИУ"_w;
  } else if (!InExactListGTD(info.Procedure, "21,40,53,52,61,63,91") &&
             InExactListGTD(rate.PaySpecifics, "ИУ,УР"_w)) {
    duty::ChargeConditionally(rate, "ОО,ЛК,ЛС,ЛМ,ЛП,ЛД"_w, "ПП"_w);
  }
  // 4. The duty shares a preference of resale or of the shipping trade.
  SetReimportPrefGTD(rt, d.item.unit, rate.Pref, group, d.goods);
  const std::string pref = rate.Pref;
  d.goods.Rates.push_back(std::move(rate));
  if (pref != "РС"_w && pref != "МЯ"_w) return;
  for (TStavka& other : d.goods.Rates) {
    if (!InPaymentFamily(other.Kind, payfamily::kImportDuties)) continue;
    other.Pref = pref;
    break;
  }
}

}  // namespace

void CheckExciseVatBox33(TBox33Item& item) {
  TExciseVat d(item);
  CheckSpecialDuty(d, kSpecialDuty);
  CheckSpecialDuty(d, kAntiDumpingDuty);
  CheckExcise(d);
  CheckVat(d);
}

}  // namespace ferian
