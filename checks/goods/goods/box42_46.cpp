// Boxes 42, 45 and 46 of a goods item (the invoice price with its currency
// and rate, the customs value with the price limits of Price2.dbf, the
// statistical value) and, after them, the two price references: the users'
// minimum prices of the price database and the average contract prices.
#include <memory>
#include <string>

#include "checklib/declaration/countries.h"
#include "checklib/declaration/declinfo.h"
#include "checklib/declaration/holders.h"
#include "checklib/goods/pricelimits.h"
#include "checklib/numbers/chartests.h"
#include "checklib/tariff/rates.h"
#include "checks/goods/frame/gate.h"
#include "checks/goods/frame/gtdunit.h"
#include "checks/goods/goods/goodsboxes.h"
#include "checks/goods/goods/goodsloop.h"
#include "checks/goods/header/headerboxes.h"
#include "checks/goods/tariff/measures.h"
#include "core/dbf/dbf.h"
#include "core/dbf/dbfbase.h"
#include "core/findings/adderror.h"
#include "core/findings/boxchecks.h"
#include "core/findings/checkdoc.h"
#include "core/refs/currency.h"
#include "core/refs/refdb.h"
#include "core/refs/reflookup.h"
#include "core/run/progress.h"
#include "core/startup/runtime.h"
#include "core/startup/settings.h"
#include "core/text/numdates.h"
#include "core/text/text.h"
#include "core/text/w1251.h"

namespace ferian {

namespace {

TRoundMode ModeOf(const TRuntime& rt) { return RoundModeFromSetting(rt.GTDSetup.RoundMethod); }

double R2(const TRuntime& rt, double value) { return RoundValue(ModeOf(rt), 2, value); }

// A quotient whose divisor is 0 is 0.
double Quotient(double value, double divisor) { return divisor == 0 ? 0 : value / divisor; }

// A unit count below 1 counts as 1.
int UnitCount(int units) { return units < 1 ? 1 : units; }

bool IsImport(const TGtdInfo& info) { return info.Direction == "ИМ"_w; }

TOrderPtr InstructionLink() {
  return MakeLinkGTD("10sr0257", "Решение 257 от 20.05.10 (Инструкции по заполнению ДТ)"_w);
}

// The invoice currency's rate of the item: its own for a declaration under
// its previous documents' dates, else the declaration's.
void ItemCurrencyRate(const TGtdInfo& info, const TGtdTovar& goods, double& rate, int& units) {
  if (info.DeclType == "ВДТ"_w && info.PrevDocDatesDiffer) {
    rate = goods.ItemRate;
    units = goods.ItemRateUnits;
  } else {
    rate = info.CurrencyRate;
    units = info.CurrencyUnits;
  }
  units = UnitCount(units);
}

}  // namespace

bool IsCustomsValueExpectedGTD(const TRuntime& rt, const TGtdInfo& info, const TGtdTovar& goods) {
  if (!IsImport(info) && goods.ExportDutyKind != 2) return false;
  if ((!IsImport(info) && info.Procedure == "00") || IsEventGoodsGTD(info, goods)) return false;
  if (info.ListDeclaring && IsItemHiddenGTD(rt, THideSwitch::List, "45_1")) return false;
  if (InListGTD(info.Procedure, "70,90,93,94") && IsItemHiddenGTD(rt, THideSwitch::IM7090, "45_1")) return false;
  return !info.MoneyDeclaring;
}

// ---- box 42 ------------------------------------------------------------------------

namespace {

class TInvoiceBox {
 public:
  TInvoiceBox(TRuntime& rt, TGtdUnit& unit, TGtdTovar& goods, TGoodsLoopState& loop)
      : rt_(rt), unit_(unit), info_(*unit.Info), goods_(goods), loop_(loop),
        decimals_(rt.GTDSetup.RoundG42) {}

  void Run() {
    CheckPrice();
    CheckCurrency();
  }

 private:
  double R42(double value) const { return RoundValue(ModeOf(rt_), decimals_, value); }
  std::string Text42(double value) const {
    return FormatRounded(decimals_, ModeOf(rt_), TTrailingZeros::Keep, value);
  }
  bool Filled() const { return IsCurrentFieldFilledGTD(rt_, "G42"); }

  // Steps 1 to 5.
  void CheckPrice() {
    if (info_.DeclType == "ЗПЗ"_w) {
      rt_.CheckState.ObjectText = "поставке компонентов (итоговая ДТ)"_w;
      const TOrderPtr link = ComponentsOrderLink();
      CheckEmptyBoxes(rt_, true, {"G42"}, 14, 0, link.get(), {});
      return;
    }
    if (info_.DeclType == "НВТ"_w && !Filled()) return;
    bool expected = true;
    bool byDeal = false;
    if (IsFeatureCodeListA(info_.DealNature) && IsItemHiddenGTD(rt_, THideSwitch::Dog, "42_1")) {
      expected = false;
      byDeal = true;
    } else if (IsFeatureCodeListB(info_.DealNature)) {
      // A deal of list B may be paid or not: the price is asked for when given.
      expected = Filled();
    }
    if (expected && info_.ListDeclaring && IsItemHiddenGTD(rt_, THideSwitch::List, "42_1")) expected = false;
    if (expected && InListGTD(info_.Procedure, "70,90,93,94") && IsItemHiddenGTD(rt_, THideSwitch::IM7090, "42_1"))
      expected = false;
    if (!expected) {
      CheckEmptyBoxes(rt_, true, {"G42"}, byDeal ? 514 : 2, 0, nullptr, {});
      return;
    }
    if ((info_.Procedure == "40" || info_.Procedure == "60") &&
        (info_.PrevProcedure == "77" || info_.PrevProcedure == "78") && goods_.FeatureCode.rfind("11", 0) == 0 &&
        IsItemHiddenGTD(rt_, THideSwitch::Kalinin, "42_1")) {
      CheckEmptyBoxes(rt_, true, {"G42"}, 196, 0, nullptr, {});
      return;
    }
    if (!CheckRequiredNumberBox(rt_, "G42", 1, TNumericMode::AnyNumber)) return;
    const double price = goods_.InvoicePrice;
    if (!(price > 0)) {
      AddError(rt_, "G42", 116);
      return;
    }
    if (!info_.ListDeclaring) {
      CompareWithRows(price);
    } else if (goods_.GoodsNo == 1 && R42(info_.InvoiceTotal) != R42(price)) {
      rt_.CheckState.ObjectText = "Общая фактурная стоимость"_w;
      AddError(rt_, "G42", 137, Text42(info_.InvoiceTotal));
    }
    // A quota in the invoice's currency below the invoice.
    if (Trim(GoodsFieldGTD(rt_, "G3911")) == HeaderFieldGTD(unit_, "G221") &&
        IsCurrentFieldFilledGTD(rt_, "G39") && TextToFloat(GoodsFieldGTD(rt_, "G39")) < info_.InvoiceTotal)
      AddError(rt_, "G42", 506);
  }

  // Step 5.4: the components' prices; whenever they record no 730, the
  // description rows' invoice costs.
  void CompareWithRows(double price) {
    const TGoodsWork& work = loop_.Work;
    if (info_.ComponentsDelivery && work.ComponentsPrice > 0 && R42(work.ComponentsPrice) != R42(price)) {
      AddError(rt_, "G42", 730, Text42(work.ComponentsPrice));
      return;
    }
    if (!(work.RowsInvoiceCost > 0)) return;
    if (R42(work.RowsInvoiceCost) != R42(price)) {
      AddError(rt_, "G42", 493, Text42(work.RowsInvoiceCost));
      loop_.Box42State |= work.RowsInvoiceCost < price ? 4 : 1;
    } else {
      loop_.Box42State |= 2;
    }
  }

  // Step 6: the item's currency and rate.
  void CheckCurrency() {
    const TOrderPtr link =
        MakeLinkGTD("10sr0257", "Решение 257 от 20.05.10 (Инструкции по заполнению ДТ, раздел X3)"_w);
    if (!(info_.DeclType == "ВДТ"_w && info_.PrevDocDatesDiffer)) {
      CheckEmptyBoxes(rt_, true, {"G42CURR", "G42RATE"}, 2, 0, link.get(), {});
      return;
    }
    TCheckState& state = rt_.CheckState;
    const std::string& currency = info_.CurrencyCode;
    const std::string given = Trim(GoodsFieldGTD(rt_, "G42CURR"));
    state.DateText = goods_.PrevDocDate;
    if (given.empty())
      AddError(rt_, "G42CURR", 1, currency, CopyOrder(link));
    else if (!currency.empty() && given != currency)
      AddError(rt_, "G42CURR", 125, currency, CopyOrder(link));
    // The declared rate picks the day's rate when the references give several,
    // and a rate quoted for 10 to 10000 units is read per single unit when the
    // declaration states it so.
    const std::string rate = Trim(GoodsFieldGTD(rt_, "G42RATE"));
    double expected = 0;
    if (currency == "RUB") {
      expected = 1;
    } else if (IsValidDateText(goods_.PrevDocDate)) {
      int units = 1;
      GetCurrencyRate(rt_, currency, SkipBackRestDays(rt_, goods_.PrevDocDate), expected, TextToFloat(rate),
                      units);
    }
    state.DateText = goods_.PrevDocDate;
    if (!rate.empty()) {
      if (expected >= 0.01 &&
          RoundValue(ModeOf(rt_), 4, TextToFloat(rate)) != RoundValue(ModeOf(rt_), 4, expected))
        AddError(rt_, "G42RATE", 140, FloatToText(expected), CopyOrder(link));
    } else {
      AddError(rt_, "G42RATE", 1, expected >= 0.01 ? FloatToText(expected) : std::string(), CopyOrder(link));
    }
    state.DateText.clear();
  }

  TRuntime& rt_;
  TGtdUnit& unit_;
  const TGtdInfo& info_;
  TGtdTovar& goods_;
  TGoodsLoopState& loop_;
  int decimals_;
};

}  // namespace

void CheckInvoiceBox42GTD(TRuntime& rt, TGtdUnit& unit, TGtdTovar& goods, TGoodsLoopState& loop) {
  TInvoiceBox(rt, unit, goods, loop).Run();
}

// ---- box 45 ------------------------------------------------------------------------

namespace {

// The goods table of the linked value declaration that box 45 reads (the
// first that serves any goods item), on the item's row; none when there is
// no such declaration or row.
TDBFFile* LinkedDtsGoodsRow(TGtdUnit& unit, TGoodsLoopState& loop, int goodsNo) {
  const TLinkedDtsIndex& index = unit.LinkedDtsIndex();
  return index.GoodsRow(index.Find(0, kDtsOrderSecond), goodsNo);
}

class TCustomsValueBox {
 public:
  TCustomsValueBox(TRuntime& rt, TGtdUnit& unit, TGtdTovar& goods, TGoodsLoopState& loop)
      : rt_(rt), unit_(unit), info_(*unit.Info), goods_(goods), loop_(loop), work_(loop.Work) {}

  void Run() {
    const bool import = IsImport(info_);
    if (!import && info_.Procedure == "00") {
      const TOrderPtr link = InstructionLink();
      CheckEmptyBoxes(rt_, true, {"G45"}, 342, 0, link.get(), {});
      return;
    }
    if (IsEventGoodsGTD(info_, goods_)) {
      CheckEventGoodsEmptyGTD(rt_, "G45");
      return;
    }
    if (!work_.BoxFlag) {
      CheckEmptyBoxes(rt_, true, {"G45"}, info_.MoneyDeclaring ? 571 : 2, 0, nullptr, {});
      return;
    }
    if (!CheckRequiredBoxes(rt_, true, {"G45"}, 1, 0, nullptr) ||
        !CheckNumericBoxes(rt_, true, {"G45"}, TNumericMode::AnyNumber, 8))
      return;
    const double value = goods_.CustomsValue;
    CompareWithLinkedDts(value);
    ExpectFromInvoice();
    CompareByTerms(value);
    const double expected = work_.Box45Expected;
    if (value >= 0 && expected != 0 && (expected < value / 2 || expected > value * 2))
      AddError(rt_, "G45", 229, {}, nullptr, work_.DtsMethod == 1 ? 0 : 2);
    if (value < 0) AddError(rt_, "G45", 116);
    CheckPriceLimit(value);
  }

 private:
  std::string ExpectedText() const { return FloatToText(work_.Box45Expected); }

  // Row 5.
  void CompareWithLinkedDts(double value) {
    TDBFFile* row = LinkedDtsGoodsRow(unit_, loop_, goods_.GoodsNo);
    if (!row) return;
    work_.Box45Expected = TextToFloat(row->GetFieldText("TAMST_R"));
    std::string method = Trim(GetRowFieldValue(*row, "NMET6"));
    if (method.empty() || TextToFloat(method) == 0) method = Trim(GetRowFieldValue(*row, "NMET"));
    const double number = TextToFloat(method);
    work_.DtsMethod = number >= 0 && number < 100 ? static_cast<int>(number) : 0;
    if (work_.DtsMethod != 0 && work_.Box45Expected != 0 && R2(rt_, value) != R2(rt_, work_.Box45Expected))
      AddError(rt_, "G45", 234, ExpectedText());
  }

  // Row 6.
  void ExpectFromInvoice() {
    work_.Box45Expected = 0;
    if (!IsCurrentFieldFilledGTD(rt_, "G42") ||
        !CheckNumericBoxes(rt_, false, {"G42"}, TNumericMode::AnyNumber, 8))
      return;
    double rate = 0;
    int units = 1;
    ItemCurrencyRate(info_, goods_, rate, units);
    work_.Box45Expected = R2(rt_, goods_.InvoicePrice * rate / units);
  }

  // Rows 7 to 12.
  void CompareByTerms(double value) {
    const std::string& p = info_.Procedure;
    const std::string& pp = info_.PrevProcedure;
    if ((p == "40" && (pp == "51" || pp == "91" || pp == "53")) || (p == "10" && pp == "21") ||
        ((p == "40" || p == "60") && pp == "78"))
      return;
    const double expected = work_.Box45Expected;
    const bool import = IsImport(info_);
    if (!import || expected == 0 || (info_.ListDeclaring && goods_.GoodsNo != 1)) {
      if (!import && expected != 0 && R2(rt_, value) != R2(rt_, expected)) AddError(rt_, "G45", 230, ExpectedText());
      return;
    }
    const std::string& terms = info_.DeliveryTermsCode;
    if (InListGTD(terms, "EXW,FCA,FAS,FOB")) {
      if (R2(rt_, expected) >= R2(rt_, value)) {
        rt_.CheckState.ObjectText = "Там.стоимость"_w;
        AddError(rt_, "G45", 228);
      }
    } else if (InListGTD(terms, "DAF,DES")) {
      if (R2(rt_, value) < expected) AddError(rt_, "G45", 625, ExpectedText());
    } else if (terms == "CFR") {
      if (expected > value - 0.011) AddError(rt_, "G45", 526);
    } else if (work_.DtsMethod == 0 && InListGTD(terms, "CIF,CIP,CPT") && R2(rt_, value) != R2(rt_, expected)) {
      AddError(rt_, "G45", 230, ExpectedText());
    }
  }

  // Rows 15 and 16: the price limit of Price2.dbf.
  void CheckPriceLimit(double value) {
    TStavka limit;
    GetPrice2Rate(rt_, goods_, info_.DeclDate, limit);
    if (Trim(limit.Rate1).empty()) return;
    double price = Quotient(Quotient(value, info_.UsdRate), UnitCount(info_.UsdUnits));
    if (limit.BaseLetter == "W") {
      const double mass =
          rt_.GTDSetup.Netto2 && goods_.NetMassNoPack > 0 ? goods_.NetMassNoPack : goods_.NetMass;
      price = Quotient(price, mass);
    } else {
      price = Quotient(price, goods_.AddQty);
    }
    if (price == 0) return;
    AddError(rt_, "G45", ParseNumber(rt_, limit.Rate1) <= price ? 326 : 267, {}, CopyOrder(limit.Order));
  }

  TRuntime& rt_;
  TGtdUnit& unit_;
  const TGtdInfo& info_;
  TGtdTovar& goods_;
  TGoodsLoopState& loop_;
  TGoodsWork& work_;
};

}  // namespace

void CheckCustomsValueBox45GTD(TRuntime& rt, TGtdUnit& unit, TGtdTovar& goods, TGoodsLoopState& loop) {
  TCustomsValueBox(rt, unit, goods, loop).Run();
}

// ---- box 46 ------------------------------------------------------------------------

namespace {

class TStatValueBox {
 public:
  TStatValueBox(TRuntime& rt, TGtdUnit& unit, TGtdTovar& goods)
      : rt_(rt), info_(*unit.Info), goods_(goods), mode_(ModeOf(rt)) {}

  void Run() {
    const std::string key = goods_.GoodsNo == 1 ? "46_1" : "G46";
    const bool event = IsEventGoodsGTD(info_, goods_);
    if (InListGTD(info_.DeclType, "ВТД,ДВД"_w) || event || IsItemHiddenGTD(rt_, THideSwitch::List, key)) {
      if (event)
        CheckEventGoodsEmptyGTD(rt_, "G461");
      else
        CheckEmptyBoxes(rt_, true, {"G461"}, 2, 0, nullptr, {});
    } else {
      ComputeExpected();
      const bool filled = IsCurrentFieldFilledGTD(rt_, "G46");
      if (filled && CheckNumericBoxes(rt_, false, {"G46"}, TNumericMode::AnyNumber, 8))
        CheckGiven(TextToFloat(GoodsFieldGTD(rt_, "G46")));
      else
        ReportMissing(filled ? 8 : 1);
      rt_.CheckState.DateText.clear();
    }
    if (goods_.GoodsNo != 1) return;
    const TOrderPtr link = InstructionX2Link();
    if (InListGTD(info_.DeclType, "ЗПК,ППК"_w))
      CheckRequiredBoxes(rt_, true, {"G46ZPK"}, 1, 0, link.get());
    else
      CheckEmptyBoxes(rt_, true, {"G46ZPK"}, 503, 0, link.get(), {});
  }

 private:
  bool ListFirst() const { return info_.ListDeclaring && goods_.GoodsNo == 1; }
  double R(int decimals, double value) const { return RoundValue(mode_, decimals, value); }
  std::string Text(double value) const { return FloatToText(R(2, value)); }

  // Step 2: the values in US dollars the item's invoice price and customs value give.
  void ComputeExpected() {
    TCheckState& state = rt_.CheckState;
    double usdRate = info_.UsdRate;
    int usdUnits = info_.UsdUnits;
    state.DateText = info_.UsdRateDate;
    if (info_.DeclType == "НВТ"_w) {
      state.DateText = info_.DeclDate;
      GetCurrencyRate(rt_, "USD", SkipBackRestDays(rt_, info_.DeclDate), usdRate, 0, usdUnits);
    } else if (info_.DeclType == "ВДТ"_w && info_.PrevDocDatesDiffer) {
      state.DateText = goods_.PrevDocDate;
      GetCurrencyRate(rt_, "USD", SkipBackRestDays(rt_, goods_.PrevDocDate), usdRate, 0, usdUnits);
    }
    usdUnits = UnitCount(usdUnits);
    double rate = 0;
    int units = 1;
    ItemCurrencyRate(info_, goods_, rate, units);
    const double price = ListFirst() ? info_.InvoiceTotal : goods_.InvoicePrice;
    const double value = ListFirst() ? info_.CustomsValueTotal : goods_.CustomsValue;
    if (usdRate == 0) {
      invoiceUsd_ = valueUsd_ = 0;
      AddError(rt_, "G46", 233);
      return;
    }
    invoiceUsd_ = RoundValue(TRoundMode::HalfUp, 2, price * rate) / units / usdRate / usdUnits;
    valueUsd_ = value / usdRate / usdUnits;
    if (rt_.GTDSetup.G46NoZero) {
      if (invoiceUsd_ == 0 && price * rate != 0) invoiceUsd_ = 1;
      if (valueUsd_ == 0 && value != 0) valueUsd_ = 1;
    }
  }

  bool Export() const { return !IsImport(info_); }
  bool G462Empty() const { return Trim(GoodsFieldGTD(rt_, "G462")).empty(); }
  bool InBand(double value, double given, double upper) const { return value / 1.5 <= given && given <= upper; }

  // The export rule of a value that differs: 232 for FOB and DAP, else 231 outside the band.
  void ExportDiffers(double value, double given) {
    if (InListGTD(info_.DeliveryTermsCode, "FOB,DAP"))
      AddError(rt_, "G46", 232, Text(value));
    else if (!InBand(value, given, value * 1.5))
      AddError(rt_, "G46", 231);
  }

  // Step 3.
  void CheckGiven(double given) {
    const std::string& terms = info_.DeliveryTermsCode;
    if (ListFirst()) {
      if (RoundValue(TRoundMode::HalfUp, 2, given) != RoundValue(TRoundMode::HalfUp, 2, info_.StatValueTotal)) {
        rt_.CheckState.ObjectText = "Статистическая стоимость"_w;
        AddError(rt_, "G46", 137, FloatToText(info_.StatValueTotal));
      }
      return;
    }
    if (valueUsd_ > 0 && R(2, valueUsd_) != R(2, given)) {
      if (R(0, valueUsd_) != R(0, given)) {
        if (Export()) {
          if (G462Empty()) ExportDiffers(valueUsd_, given);
        } else {
          AddError(rt_, "G46", 232, Text(valueUsd_));
        }
      } else {
        AddError(rt_, "G46", 227, Text(valueUsd_),
                 MakeLinkGTD("12kr0039", "Решение 39 от 26.04.12 (Инструкция по заполнениею ДТ)"_w));
      }
    } else if (invoiceUsd_ > 0 && R(2, invoiceUsd_) != R(2, given)) {
      if (Export()) {
        if (G462Empty()) ExportDiffers(invoiceUsd_, given);
      } else if (InListGTD(terms, "CFR,CIF,CPT,CIP,DAF,DES")) {
        AddError(rt_, "G46", 232, Text(invoiceUsd_));
      } else if (InListGTD(terms, "EXW,FCA,FAS,FOB")) {
        if (given < invoiceUsd_) {
          rt_.CheckState.ObjectText = "Стат.стоимость"_w;
          AddError(rt_, "G46", 228);
        } else if (given > invoiceUsd_ * 1.5) {
          AddError(rt_, "G46", 231);
        }
      } else if (!InBand(invoiceUsd_, given, invoiceUsd_)) {
        AddError(rt_, "G46", 231, Text(invoiceUsd_));
      }
    } else if (invoiceUsd_ > 0) {
      if (Export() && !InListGTD(terms, "FOB,DAP")) {
        AddError(rt_, "G46", 427, {}, InstructionLink());
      } else if (!Export() && InListGTD(terms, "EXW,FCA,FAS,FOB")) {
        rt_.CheckState.ObjectText = "Стат.стоимость"_w;
        AddError(rt_, "G46", 228);
      }
    }
    if (given < 0) AddError(rt_, "G46", 116);
  }

  // Step 4: the box is empty or no number. A value-based value below 0 (a
  // customs value below 0, which box 45 reports) gives no value to write:
  // nothing is recorded on the box.
  void ReportMissing(int code) {
    const bool from42 = rt_.GTDSetup.G46From42;
    if (valueUsd_ == 0 || from42) {
      if (!Export() && InListGTD(info_.DeliveryTermsCode, "EXW,FCA,FAS,FOB,CFR,CIF,CPT,CIP") && !from42)
        AddError(rt_, "G46", code);
      else
        AddError(rt_, "G46", code, invoiceUsd_ > 0 ? Text(invoiceUsd_) : std::string());
    } else if (valueUsd_ > 0) {
      AddError(rt_, "G46", code, Text(valueUsd_));
    }
  }

  TRuntime& rt_;
  const TGtdInfo& info_;
  TGtdTovar& goods_;
  TRoundMode mode_;
  double invoiceUsd_ = 0;
  double valueUsd_ = 0;
};

}  // namespace

void CheckStatValueBox46GTD(TRuntime& rt, TGtdUnit& unit, TGtdTovar& goods, TGoodsLoopState&) {
  TStatValueBox(rt, unit, goods).Run();
}

// ---- the price references ----------------------------------------------------------

namespace {

// The office of the price references: G3012 of eight characters other than
// "00000000", else the whole number of five characters before a "/" in G301,
// else G071 of eight characters; "0" added on the right to eight characters.
std::string PriceOfficeCode(TGtdUnit& unit) {
  std::string office = HeaderFieldGTD(unit, "G3012");
  if (office.size() != 8 || office == "00000000") {
    const std::string place = HeaderFieldGTD(unit, "G301");
    const std::string head = place.substr(0, 5);
    bool digits = head.size() == 5;
    for (char c : head) digits = digits && c >= '0' && c <= '9';
    if (place.size() >= 6 && place[5] == '/' && digits)
      office = head;
    else if (const std::string declared = HeaderFieldGTD(unit, "G071"); declared.size() == 8)
      office = declared;
    else
      office.clear();
  }
  if (office.size() < 8) office.append(8 - office.size(), '0');
  return office;
}

}  // namespace

void CheckPriceReferencesGTD(TRuntime& rt, TGtdUnit& unit, TGtdTovar& goods, TGoodsLoopState& loop) {
  const TGtdInfo& info = *unit.Info;
  if (IsEventGoodsGTD(info, goods)) return;
  const int n = goods.GoodsNo;
  SetCheckLabel3(rt, "Товар №"_w + IntToStr(n) + " (Опрос: Пользовательский справочник цен)"_w);
  const std::string customs = BeginBoxGTD(rt, unit, "45", false) ? std::string("G45") : FloatToText(goods.CustomsValue);
  const std::string stat = BeginBoxGTD(rt, unit, "46", false) ? std::string("G46") : FloatToText(goods.StatValue);
  if (!loop.PriceOfficeSet) {
    loop.PriceOffice = PriceOfficeCode(unit);
    loop.PriceOfficeSet = true;
  }
  ShowRefQueryText(rt, n, "Справочник пользовательских цен"_w);
  TMinPriceItem item;
  item.Direction = info.Direction;
  item.GoodsCode = goods.TnvedCode;
  item.ExtCode = goods.Code333;
  item.UsdRate = info.UsdRate;
  item.StatValue = stat;
  item.CustomsValue = customs;
  item.Quantity = FloatToText(goods.AddQty);
  item.NetMass = FloatToText(goods.NetMass);
  item.CustomsCode = loop.PriceOffice;
  item.Country1 = goods.Origin.Code;
  item.Country2 = goods.Origin.DigitalCode;
  if (!DeclDatabaseOf(rt).CheckMinPrice(rt, item) && rt.settings.CheckPrice) {
    ShowRefQueryText(rt, n, "Справочник среднеконтрактных цен"_w);
    // The value in roubles first (turned into US dollars by the rate), then the one in dollars.
    CheckPriceLimits(rt, info.Direction, goods.TnvedCode, goods.Origin.DigitalCode, customs, stat, goods.NetMass,
                     goods.AddQty, info.UsdRate);
  }
  SetCheckLabel3(rt, "Товар №"_w + IntToStr(n));
}

}  // namespace ferian
