// The customs fee of a declaration ("1010", declared on goods item 1): the
// fees the declaration owes are built from the scale St_Sbor.Dbf as a list
// of entries (fixed fees, a fee graded by value, fees per goods item or
// vessel, the fee of appendix goods), each fee row of box 47 is matched to
// one entry and checked against it, and every entry that no row declares is
// reported.
#include <string>
#include <string_view>
#include <vector>

#include "checklib/declaration/declinfo.h"
#include "checklib/declaration/holders.h"
#include "checklib/declaration/payments.h"
#include "checklib/goods/pricelimits.h"
#include "checklib/tariff/rates.h"
#include "checks/goods/frame/gtdunit.h"
#include "checks/goods/header/headerboxes.h"
#include "checks/goods/payments/box47.h"
#include "checks/goods/payments/box47_common.h"
#include "checks/goods/payments/model.h"
#include "checks/goods/payments/rowindex.h"
#include "checks/goods/payments/switches.h"
#include "checks/goods/tariff/box33.h"
#include "checks/goods/tariff/box36.h"
#include "core/dbf/dbf.h"
#include "core/findings/adderror.h"
#include "core/refs/reflookup.h"
#include "core/text/text.h"
#include "core/text/textutil.h"
#include "core/text/w1251.h"
#include "core/zorvel/docslist.h"

namespace ferian {

using namespace box47rules;

namespace {

bool IsImport(const TGtdInfo& info) { return info.Direction == "ИМ"_w; }
bool IsExport(const TGtdInfo& info) { return info.Direction == "ЭК"_w; }

// The invoice value counts instead of the customs value.
bool FeeOnInvoice(TRuntime& rt, TGtdUnit& unit) {
  // Setting 2 switches every declaration to the invoice value, setting 1 only those whose
  // transport kinds include 71, and any other setting keeps the customs value.
  const int setting = rt.GTDSetup.SborTodayRate;
  if (setting == 2) return true;
  return setting == 1 && InExactListGTD("71", GetTransportKinds(unit.Table(TGtdTable::Trans), "ALL"));
}

double InvoiceRoubles(const TGtdInfo& info, double amount) {
  // A unit count below 1 is read as 1, so the division below cannot be by zero. An amount of 1000
  // at a rate of 12.5 per 10 units gives 1250.00; a result that is not finite becomes 0.
  const int units = info.CurrencyUnits < 1 ? 1 : info.CurrencyUnits;
  const double value = amount * info.CurrencyRate / units;
  return RoundValue(TRoundMode::HalfUp, 2, std::isfinite(value) ? value : 0);
}

// The caller passes onInvoice in, so one sum never mixes invoice and customs values. The invoice
// branch converts the item's own price with the rate of the declaration.
double GoodsFeeValue(TRuntime& rt, TGtdUnit& unit, bool onInvoice, const TGtdTovar& goods) {
  if (onInvoice) return InvoiceRoubles(*unit.Info, goods.InvoicePrice);
  return GetGoodsCustomsValue(rt, unit.Doc, goods.GoodsNo, 2);
}

// Takes the low three bits of a sum mode. Mode 2 accepts a kind with bit 1 or bit 4 set, so kind 2
// fails it and is picked by mode 3 instead. A kind of 4 passes both mode 2 and mode 4, while a
// kind of 1 passes mode 2 but not mode 4.
bool SelectsKind(int low, int kind) {
  switch (low) {
    case 0: return kind < 2;
    case 1: return kind >= 2;
    case 2: return (kind & 1) || (kind & 4);
    case 3: return kind == 2;
    case 4: return kind == 4;
    default: return false;
  }
}

// The dates are compared as text, which works because the year comes first. Feature codes 134 and
// 138 count after both previous procedures, while 044, 133 and 136 count after procedure 51 alone.
bool IsRefeeReexport(const TGtdInfo& info, std::string_view feature) {
  return DateTextToYmd(info.DeclDate) >= "20210416" && IsExport(info) && info.Procedure == "31" &&
         ((info.PrevProcedure == "51" && InExactListGTD(feature, "044,133,134,136,138")) ||
          (info.PrevProcedure == "00" && InExactListGTD(feature, "134,138")));
}

TOrderPtr FeeScaleLink() { return Link("20ps0342", "Постановление 342 от 26.03.20 (Ставки таможенных сборов)"_w); }

// Collects the entries in entries_ and hands them over by move, so one object serves one Build
// call. The constructor dereferences unit.Info, which BuildCustomsFeeScaleGTD tests beforehand.
class TFeeScale {
 public:
  TFeeScale(TRuntime& rt, TGtdUnit& unit) : rt_(rt), unit_(unit), info_(*unit.Info) {}

  std::vector<TStSborNew> Build() {
    // An exempt declaration gets an empty list, which still has an effect later: TFeeRows then
    // reports a declared fee row through NoEntryLeft. The std::move is needed because entries_ is
    // a member and would otherwise be copied on return.
    if (IsFeeExemptGTD(rt_, unit_, nullptr) || info_.FeePreference == "--") return std::move(entries_);
    const std::string& type = info_.DeclType;
    const std::string date = info_.DeclDate;
    // These types owe one flat fee whatever the goods are; the scale letter is "П" for ПВД and ПДЗ
    // and "В" for the other two.
    if (InExactListGTD(type, "ВТД,ДВД,ПВД,ПДЗ"_w)) {
      Fixed(
          GetCustomsFeeRate(rt_, date, TFeeReduced::No, InExactListGTD(type, "ПВД,ПДЗ"_w) ? "П"_w : "В"_w, 0),
          "временного декларирования"_w, false);
    } else if (InExactListGTD(type, "НТД,ПДТ"_w)) {
      if (IsExport(info_)) {
        int count = 0;
        double sum = 0;
        // Just the count matters here; the sum is discarded. With procedure 10 and ExNtd off the
        // mode is 4, so a declaration whose goods are all of kind 1 counts none and gets no flat
        // entry.
        SumGoodsValuesForFeeGTD(rt_, unit_, count, sum,
                                info_.Procedure != "10" || rt_.GTDSetup.ExNtd ? 2 : 4);
        if (count > 0)
          Fixed(GetCustomsFeeRate(rt_, date, TFeeReduced::No, "П"_w, 0),
                "особенности декларирования "_w + type, false);
      }
      // The graded entry is added beside the flat one, so an export declaration of these types can
      // owe two fees.
      ValueEntry(false);
    } else {
      int vessels = info_.ShipFeeGoods;
      // A negative vessel count is reported once and then read as zero, so the remaining checks go
      // on as for a declaration without vessels.
      if (vessels < 0) {
        rt_.CheckState.CurrentTable = unit_.Table(TGtdTable::PlatR);
        AddError(rt_, "47", 391);
        vessels = 0;
      }
      if (vessels < 1)
        NoVessels();
      else
        Vessels(vessels);
    }
    return std::move(entries_);
  }

 private:
  void Add(TStSborNew entry) { entries_.push_back(std::move(entry)); }
  // The rate is the whole fee and Base is left as the entry type initialises it. Kind 2 makes
  // CheckRow demand an empty base currency. The fixed flag is a separate matter: it feeds
  // Conditional and the specifics check.
  void Fixed(double rate, std::string title, bool fixed) {
    TStSborNew entry;
    entry.Rate = entry.Fee = rate;
    entry.Title = std::move(title);
    entry.Kind = 2;
    entry.Fixed = fixed;
    Add(std::move(entry));
  }
  // Base holds a count, not money. The fee is passed apart from the rate because goods items and
  // vessels differ: three goods items at rate 500 give a fee of 500, three vessels at rate 500
  // give 1500.
  void PerItem(double base, double rate, double fee, std::string title, bool fixed) {
    TStSborNew entry;
    entry.Base = base;
    entry.Rate = rate;
    entry.Fee = fee;
    entry.Title = std::move(title);
    entry.Kind = 1;
    entry.Fixed = fixed;
    Add(std::move(entry));
  }
  void Value(int count, double sum, bool fixed) {
    if (count < 1) return;
    TStSborNew entry;
    // A base of -1 marks a value that could not be established. CheckRow then reports the filled
    // base, rate and amount with codes of their own instead of comparing them, and Choose still
    // accepts the entry for a value row.
    entry.Base = sum > 0 ? sum : -1;
    entry.Rate = entry.Fee = GetCustomsFeeRate(rt_, info_.DeclDate, TFeeReduced::No, "", sum);
    entry.Title = "товаров с заявленной там.стоимостью"_w;
    entry.Kind = 0;
    entry.Fixed = fixed;
    Add(std::move(entry));
  }
  // The value entry: mode 3 outside imports, the declared value V for imports.
  void ValueEntry(bool fixed) {
    // The count of 1 makes the import entry unconditional: a total of zero still yields an entry,
    // with base -1.
    if (IsImport(info_)) return Value(1, DeclaredValue(), fixed);
    int count = 0;
    double sum = 0;
    SumGoodsValuesForFeeGTD(rt_, unit_, count, sum, 3);
    Value(count, sum, fixed);
  }
  double DeclaredValue() {
    // Both branches use totals of the declaration header; the goods items are not summed.
    if (FeeOnInvoice(rt_, unit_)) return InvoiceRoubles(info_, info_.InvoiceTotal);
    return info_.CustomsValueTotal;
  }
  // A fee per goods item of the goods the mode selects.
  void ItemsEntry(int mode, bool fixed) {
    int count = 0;
    double sum = 0;
    SumGoodsValuesForFeeGTD(rt_, unit_, count, sum, mode);
    if (count < 1) return;
    // The number of goods selects the rate in the scale, and that rate is already the fee for all
    // of them, so it is not multiplied by the count.
    const double rate = GetCustomsFeeRate(rt_, info_.DeclDate, TFeeReduced::No, "Э"_w, count);
    PerItem(count, rate, rate, "товаров без там. стоимости (от количества товаов)"_w, fixed);
  }

  void NoVessels() {
    const std::string& appendix = info_.Fee2023Rate;
    const bool bit8 = (info_.ExportDutyBits & 8) != 0;
    // For procedure 10 outside imports with bit 8 clear, the appendix fee does not replace the
    // other fees. An export then gets it as an extra entry at the end of this method; otherwise it
    // stands alone and the method returns.
    const bool exportOwn = !IsImport(info_) && info_.Procedure == "10" && !bit8;
    if (!Trim(appendix).empty() && !exportOwn) {
      Fixed(ParseNumber(rt_, appendix), "товаров из приложения 1"_w, false);
      return;
    }
    // These imports pay by the number of goods: the size of the whole goods list is taken, with no
    // selection by kind, and no value entry is built.
    if (IsImport(info_) && (InExactListGTD(info_.Procedure, "70,90,93,94") || info_.MoneyDeclaring)) {
      const double count = static_cast<double>(info_.Goods.size());
      const double rate = GetCustomsFeeRate(rt_, info_.DeclDate, TFeeReduced::No, "Э"_w, count);
      PerItem(count, rate, rate, "товаров без там. стоимости (от количества товаов)"_w, false);
      return;
    }
    const bool fixed = unit_.ChosenRegime && unit_.ChosenRegime->Key == "QV_ЭКТС"_w && (unit_.Info && IsAllOilProducts(rt_, *unit_.Info));
    // The order of entries matters, because Choose takes the first one that fits and falls back to
    // the first of the list. The value entry counts goods of kind 2 outside imports and the items
    // entry those the value entry leaves, so no item is charged in both.
    ValueEntry(fixed);
    if (!IsImport(info_)) ItemsEntry(info_.Procedure != "10" ? 2 : 4, fixed);
    if (!Trim(appendix).empty() && IsExport(info_) && info_.Procedure == "10" && !bit8)
      Fixed(ParseNumber(rt_, appendix), "товаров из приложения 1"_w, true);
  }

  void Vessels(int vessels) {
    const double rate = GetCustomsFeeRate(rt_, info_.DeclDate, TFeeReduced::No, "С"_w, 0);
    // The vessel entry comes first and its fee is rate times vessels: 4 vessels at a rate of 1000
    // have base 4, rate 1000 and fee 4000.
    PerItem(vessels, rate, rate * vessels, "временного ввоза/вывоза судов"_w, false);
    if (IsImport(info_)) {
      const bool onInvoice = FeeOnInvoice(rt_, unit_);
      int count = 0;
      double sum = 0;
      for (const auto& goods : info_.Goods) {
        // Goods flagged HasFee2023 stay out of the sum. All other imports goods are added whatever
        // their duty kind, which is why SumGoodsValuesForFeeGTD with its kind filter is not used
        // here.
        if (!goods || goods->HasFee2023) continue;
        ++count;
        sum += GoodsFeeValue(rt_, unit_, onInvoice, *goods);
      }
      Value(count, sum, false);
    } else {
      int count = 0;
      double sum = 0;
      // Mode 11 is 8 + 3: goods of kind 2 without HasFee2023. Mode 10 below is 8 + 2, the same
      // exclusion with the kinds that are charged per item.
      SumGoodsValuesForFeeGTD(rt_, unit_, count, sum, 11);
      Value(count, sum, false);
    }
    if (IsExport(info_)) ItemsEntry(10, false);
  }

  TRuntime& rt_;
  TGtdUnit& unit_;
  const TGtdInfo& info_;
  std::vector<TStSborNew> entries_;
};

// The match of the fee rows of goods item 1 to the entries.
class TFeeRows {
 public:
  // Dereferences unit.Info and the payments table, so both must exist; CheckCustomsFeeGTD returns
  // early when either is absent.
  TFeeRows(TRuntime& rt, TGtdUnit& unit, std::vector<TStSborNew> entries)
      : rt_(rt), unit_(unit), info_(*unit.Info), table_(*unit.Table(TGtdTable::PlatR)),
        entries_(std::move(entries)) {}

  void Run() {
    const std::string listSpecifics = GetPaymentSpecifics(rt_, "1010", unit_.FillPayments);
    listSpecifics_ = listSpecifics;
    // Worked out once, before any row removes an entry. Computed later it could change from row to
    // row, since an emptied list counts as conditional.
    conditional_ = Conditional();
    const bool appendixExport = !Trim(info_.Fee2023Rate).empty() && IsExport(info_) && info_.Procedure == "10" &&
                                (info_.ExportDutyBits & 8) == 0;
    for (const int recNo : unit_.GoodsRowsOf(TGtdTable::PlatR, 1)) {
      if (!table_.GoToRecord(recNo)) continue;
      rt_.CheckState.CurrentTable = &table_;
      if (Field(box47::kCode) != payfamily::kCustomsFee) continue;
      const std::string s = Field(box47::kSpecifics);
      // One message covers all remaining rows. The list is empty at this point, so the loop over
      // undeclared entries after the break has nothing to report.
      if (s != "УМ"_w && entries_.empty()) {
        NoEntryLeft();
        break;
      }
      // Such an УМ row does not consume an entry, so the entry stays open for another row. It is
      // reported only when the NOUM setting is on.
      if ((conditional_ || appendixExport) && s == "УМ"_w) {
        if (rt_.GTDSetup.NOUM) Error(box47::kCode, 305);
      } else if (!entries_.empty()) {
        const std::size_t chosen = Choose();
        // The entry must be erased after CheckRow, which holds a reference into the vector.
        // Removing it means that a second row for the same fee has to match another entry or is
        // reported.
        CheckRow(entries_[chosen], s);
        entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(chosen));
      } else {
        // Reached by an УМ row once earlier rows have used up the list. A list empty from the
        // start makes conditional_ true and goes to the branch above.
        Error(box47::kCode, 305);
      }
    }
    for (const TStSborNew& entry : entries_) {
      std::string text = entry.Title;
      if (entry.Rate > 0) text += ", ставка "_w + FloatToText(entry.Rate);
      rt_.CheckState.ObjectText = text;
      Error("47", 733, {}, FeeScaleLink());
    }
  }

 private:
  // Reads the record the table stands on, so Run must have positioned it with GoToRecord.
  std::string Field(std::string_view name) const { return PaymentRowField(table_, name); }
  void Error(std::string_view box, int code, std::string_view text = {}, TOrderPtr link = nullptr) {
    rt_.CheckState.CurrentTable = &table_;
    AddError(rt_, box, code, text, std::move(link));
  }

  // The answer is false only if some entry is not fixed and some goods item has a preference code
  // beginning with "ОО". An empty list leaves allFixed true and so counts as conditional.
  bool Conditional() const {
    if (InExactListGTD(listSpecifics_, "УН,УР"_w)) return true;
    bool allFixed = true;
    for (const TStSborNew& entry : entries_) allFixed = allFixed && entry.Fixed;
    if (allFixed) return true;
    for (const auto& goods : info_.Goods)
      if (goods && goods->PreferenceCode.size() > 1 && goods->PreferenceCode.rfind("ОО"_w, 0) == 0) return false;
    return true;
  }

  // The first case that holds supplies the reason and its legal link under code 382, so the order
  // decides when several apply. With no known reason the plain code 302 is reported.
  void NoEntryLeft() {
    TCheckState& state = rt_.CheckState;
    const TGtdTovar* first = info_.Goods.empty() ? nullptr : info_.Goods.front().get();
    if (info_.DeclType == "ЗКТ"_w) {
      state.ObjectText = "При поставке компонентов"_w;
      Error(box47::kCode, 382, {}, Link("11pr0206", "Приказ 206 от 04.02.11 (Поставка компонентов)"_w));
    } else if (IsExport(info_) && info_.Procedure == "10" && info_.ExportDutyBits < 2) {
      state.ObjectText = "На товары не облагаемые ЭК пошлиной"_w;
      Error(box47::kCode, 382, {},
            Link("18fz0289", "Закон 289-ФЗ от 03.08.18 (О таможенном регулировании в РФ, ст.47 п.26)"_w));
    } else if (unit_.ChosenRegime && unit_.ChosenRegime->Key == "QV_ЭКТС"_w && (unit_.Info && IsAllOilProducts(rt_, *unit_.Info))) {
      state.ObjectText = "При вывозе в страны ЕАЭС"_w;
      Error(box47::kCode, 382, {},
            Link("11ps0529", "Постановление Правительства РФ N 529 от 01.07.11 (Об отмене контроля)"_w));
    } else if (first && IsRefeeReexport(info_, first->FeatureCode)) {
      state.ObjectText = "При реэкспорте продкутов переработки"_w;
      Error(box47::kCode, 382, {},
            Link("21ps0364", "Постановление Правительства РФ N 364 от 13.03.21 (Об освобождении от уплаты "_w
                             "таможенных сборов)"_w));
    } else {
      Error(box47::kCode, 302);
    }
  }

  // The entry for the current row.
  std::size_t Choose() {
    // Sorts the row by its declared base: 1500 or 250.75 looks for a value entry, 3 for a count, 0
    // for an entry without base. If no entry fits, index 0 is returned, so the list must not be
    // empty.
    const double v = TextToFloat(PaymentRowBase(table_));
    const auto first = [&](auto test) -> std::size_t {
      for (std::size_t i = 0; i < entries_.size(); ++i)
        if (test(entries_[i])) return i;
      return 0;
    };
    // Cleared for each row, because CheckRow reads it and would otherwise apply the vessel rule of
    // the previous row.
    vesselRate_ = 0;
    if (v != 0 && (!IsWhole(v) || v > 999))
      return first([](const TStSborNew& e) { return e.Base < 0 || e.Base > 999 || !IsWhole(e.Base); });
    if (v >= 1 && v <= 999 && IsWhole(v)) {
      double m = 0;
      if (info_.ShipFeeGoods > 0)
        m = Round(rt_, 0,
                  GetCustomsFeeRate(rt_, info_.DeclDate,
                                    IsFeeReducedForEdGTD(rt_, info_) ? TFeeReduced::Yes : TFeeReduced::No, "С"_w, 0));
      rt_.CheckState.CurrentTable = &table_;
      // A small whole base may count goods or vessels, and the declared rate tells them apart. If
      // m is 1000, a row with rate 1000 is a vessel row; a row with rate 500 takes the first entry
      // with a whole, non-negative base.
      if (Round(rt_, 0, TextToFloat(Field(box47::kRate))) != m) {
        vesselRate_ = 0;
        return first([](const TStSborNew& e) { return e.Base >= 0 && IsWhole(e.Base); });
      }
      vesselRate_ = m;
      return first([&](const TStSborNew& e) { return Round(rt_, 0, e.Rate) == m; });
    }
    if (v == 0) return first([](const TStSborNew& e) { return e.Base == 0; });
    return 0;
  }

  // Whether code 101 on a box that holds another value names the value
  // required; code 1 on an empty box always does.
  enum class TQuoted { Always, WhenEmpty };

  void RequireValue(std::string_view box, std::string_view value, TQuoted quoted) {
    const std::string declared = Field(box);
    if (declared.empty())
      Error(box, 1, value);
    else if (declared != value)
      Error(box, 101, quoted == TQuoted::Always ? value : std::string_view());
  }

  // Compares the current row with the entry Choose has just picked; vesselRate_ must still be the
  // one set for this row.
  void CheckRow(const TStSborNew& e, const std::string& s) {
    const std::string unitCode = Field(box47::kRateUnit);
    if (vesselRate_ != 0) {
      if (unitCode != "796") Error(box47::kRateUnit, 101, "796");
    } else if (!unitCode.empty()) {
      Error(box47::kRateUnit, 2);
    }
    const std::string base = PaymentRowBase(table_);
    // The sign of Base selects the rule: positive is compared to two places, zero requires an
    // empty box, negative means that there is no figure to compare with.
    if (e.Base > 0) {
      if (base.empty())
        Error(box47::kBase, 1, FloatToText(e.Base));
      else if (Differs(rt_, 2, TextToFloat(base), e.Base))
        Error(box47::kBase, 101, FloatToText(e.Base), FeeScaleLink());
    } else if (e.Base == 0) {
      if (!base.empty()) Error(box47::kBase, 2);
    } else {
      Error(box47::kBase, 316);
    }
    const std::string currency = Field(box47::kBaseCurrency);
    if (e.Kind != 0) {
      if (!currency.empty()) Error(box47::kBaseCurrency, 309);
    } else {
      RequireValue(box47::kBaseCurrency, kNationalCurrency, TQuoted::Always);
    }
    const std::string rate = Field(box47::kRate);
    // An empty box is tested before the negative base, so a missing rate is reported even when the
    // value could not be established. The amount below follows the same order.
    if (rate.empty())
      Error(box47::kRate, 1, FloatToText(e.Rate));
    else if (e.Base < 0)
      Error(box47::kRate, 306);
    else if (Differs(rt_, 2, TextToFloat(rate), e.Rate))
      Error(box47::kRate, 101, FloatToText(e.Rate), FeeScaleLink());
    const std::string amount = Field(box47::kAmount);
    if (amount.empty())
      Error(box47::kAmount, 1, AmountText(rt_, e.Fee));
    else if (e.Base < 0)
      Error(box47::kAmount, 307);
    else if (Differs(rt_, 2, TextToFloat(amount), e.Fee))
      Error(box47::kAmount, 101, AmountText(rt_, e.Fee));
    // The third-line operator is among them: a fee row has no rate lines.
    for (std::string_view box : {box47::kRowNumber, box47::kLine2Mark, box47::kRate2, box47::kRateKind2,
                                 box47::kRateCurrency2, box47::kRateUnit2, box47::kUnitFactor2, box47::kAppliedLine,
                                 box47::kRate3, box47::kRateKind3, box47::kRateCurrency3, box47::kRateUnit3,
                                 box47::kUnitFactor3, box47::kLine3Sign})
      if (!Field(box).empty()) Error(box, 2);
    const std::string date = Field(box47::kCalcDate);
    const auto law = [] {
      return Link("18fz0289", "Закон 289-ФЗ от 03.08.18 (О таможенном регулировании в РФ, ст.6)"_w);
    };
    if (date.empty()) {
      Error(box47::kCalcDate, 1, info_.DeclDate, law());
    } else {
      const std::string ymd = DateTextToYmd(date);
      // Two dates pass, that of the declaration and RateDate, though the message names the first.
      if (ymd != DateTextToYmd(info_.DeclDate) && ymd != DateTextToYmd(info_.RateDate))
        Error(box47::kCalcDate, 141, info_.DeclDate, law());
    }
    RequireValue(box47::kRateKind, "*", TQuoted::Always);
    RequireValue(box47::kRateCurrency, kNationalCurrency, TQuoted::WhenEmpty);
    const std::string factor = Field(box47::kUnitFactor);
    if (!factor.empty() && Differs(rt_, 2, TextToFloat(factor), 1)) Error(box47::kUnitFactor, 101, "1.00");
    // Specifics other than ИУ must be repeated exactly. With ИУ the row is judged by its own code:
    // conditional or fixed entries call for УН or УР, the others refuse them, and a code not in
    // the reference draws no finding here.
    if (listSpecifics_ != "ИУ"_w) {
      if (s != listSpecifics_) Error(box47::kSpecifics, 101, listSpecifics_);
    } else {
      TRefCheckOptions silent;
      silent.Report = false;
      const bool listed =
          !s.empty() && CheckRefValues(rt_, "47_5.Dbf", {"Code"}, {LiteralKey(s)}, info_.DeclDate, silent);
      // The lookup may leave another table current, so the payments table is set again.
      rt_.CheckState.CurrentTable = &table_;
      const bool conditionalRow = InExactListGTD(s, "УН,УР"_w);
      if (conditional_ || e.Fixed) {
        if (listed && !conditionalRow) Error(box47::kSpecifics, 578, "УН"_w);
      } else if (listed && conditionalRow) {
        Error(box47::kSpecifics, 101, "ИУ"_w);
      }
    }
    RequireValue(box47::kAmountCurrency, kNationalCurrency, TQuoted::WhenEmpty);
  }

  TRuntime& rt_;
  TGtdUnit& unit_;
  const TGtdInfo& info_;
  TDBFFile& table_;
  std::vector<TStSborNew> entries_;
  std::string listSpecifics_;
  bool conditional_ = false;
  double vesselRate_ = 0;
};

}  // namespace

void SumGoodsValuesForFeeGTD(TRuntime& rt, TGtdUnit& unit, int& count, double& sum, int mode) {
  // Both outputs are cleared first, so each early return leaves zero goods and a zero sum.
  count = 0;
  sum = 0;
  if (!unit.Info) return;
  const int low = mode & 7;
  // A mode is a kind selector from 0 to 4, plus 8 to skip goods with HasFee2023. Thus 11 is valid,
  // while 7, 13 or 16 selects nothing.
  if (low > 4 || (mode & ~15) != 0) return;
  const TGtdInfo& info = *unit.Info;
  const bool onInvoice = FeeOnInvoice(rt, unit);
  for (const auto& goods : info.Goods) {
    if (!goods) continue;
    // In list declaring without the AllExLst setting, the sum stops at the first goods item
    // numbered above 1.
    if (info.ListDeclaring && !rt.GTDSetup.AllExLst && goods->GoodsNo > 1) break;
    if (!SelectsKind(low, goods->ExportDutyKind)) continue;
    if ((mode & 8) && goods->HasFee2023) continue;
    ++count;
    sum += GoodsFeeValue(rt, unit, onInvoice, *goods);
  }
}

std::vector<TStSborNew> BuildCustomsFeeScaleGTD(TRuntime& rt, TGtdUnit& unit) {
  if (!unit.Info) return {};
  return TFeeScale(rt, unit).Build();
}

void CheckCustomsFeeGTD(TRuntime& rt, TGtdUnit& unit) {
  TDBFFile* table = unit.Table(TGtdTable::PlatR);
  if (!unit.Info || !table) return;
  TCheckState& state = rt.CheckState;
  // The destructor clears the label and puts the table back on its record on every way out,
  // including an exception. The record number is taken before Run starts moving through the rows.
  struct TLabel {
    TCheckState& state;
    TDBFFile* table;
    int recNo;
    ~TLabel() {
      state.GoodsLabel.clear();
      state.CurrentTable = table;
      // A number below 1 means that there was no record to return to.
      if (recNo >= 1) table->GoToRecord(recNo);
    }
  } label{state, table, table->RecNo()};
  state.GoodsLabel = "Платеж: 1010"_w;
  state.CurrentTable = table;
  TFeeRows(rt, unit, BuildCustomsFeeScaleGTD(rt, unit)).Run();
}

}  // namespace ferian
