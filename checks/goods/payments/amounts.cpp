// The amount of a payment rate: one evaluator of rate terms (the split of a
// composite, the rate value, the quantity in the rate's unit, the currency
// conversion) under the bases and roundings of its two callers.
#include "checks/goods/header/headerboxes.h"
#include "checks/goods/payments/amounts.h"

#include <cmath>
#include <span>
#include <string>

#include "checklib/declaration/declinfo.h"
#include "checklib/declaration/holders.h"
#include "checklib/declaration/payments.h"
#include "checklib/tariff/tariff.h"
#include "checks/goods/frame/gtdunit.h"
#include "checks/goods/payments/model.h"
#include "checks/goods/payments/rowindex.h"
#include "core/dbf/dbf.h"
#include "core/refs/currency.h"
#include "core/startup/runtime.h"
#include "core/text/listmatch.h"
#include "core/text/numdates.h"
#include "core/text/text.h"
#include "core/text/textutil.h"
#include "core/text/w1251.h"
#include "core/zorvel/zrvsetup.h"

namespace ferian {

namespace {

// A rate of a hundred terms is no rate of a tariff: deeper composites count
// as 0 (with a log line) rather than exhaust the stack.
constexpr int kMaxTermDepth = 64;

TRoundMode RoundMode(const TRuntime& rt) {
  return RoundModeFromSetting(rt.GTDSetup.RoundMethod);
}

// The percent sign alone decides between a share of the value and an amount per unit. Composites
// must be split first, since one percent sign anywhere in the text makes the whole text ad
// valorem.
bool IsAdValorem(std::string_view text) {
  return text.find('%') != std::string_view::npos;
}

// The text passed in becomes the subject of the logged sentence, so it must be a phrase in the
// nominative.
void LogNotFinite(TRuntime& rt, const TGtdTovar& goods, std::string_view what) {
  rt.WriteLog("Товар №"_w + IntToStr(goods.GoodsNo) + ": "_w + std::string(what) +
              " не является конечным числом, сумма принята равной 0"_w);
}

// A finite amount, else 0 with a log line naming the goods item.
double FiniteOr0(TRuntime& rt, const TGtdTovar& goods, double value, std::string_view what) {
  // Catches NaN as well as both infinities, which would otherwise spread through every later sum
  // and comparison.
  if (std::isfinite(value)) return value;
  LogNotFinite(rt, goods, what);
  return 0;
}

// The roubles of one unit of the currency ("978" euro, "840" US dollar) for
// a specific rate: the declaration's rate, or for the feature "ВДТ" with
// differing box-40 dates the rate on the last working day before the goods
// item's box-40 date. 0 when the rate is missing (or not finite).
double CurrencyRoubles(TRuntime& rt, const TGtdInfo& info, const TGtdTovar& goods,
                       std::string_view currency) {
  const bool euro = currency == "978";
  double rate = euro ? info.EurRate : info.UsdRate;
  int units = euro ? info.EurUnits : info.UsdUnits;
  if (info.DeclType == "ВДТ"_w && info.PrevDocDatesDiffer && IsValidDateText(goods.PrevDocDate)) {
    // Reset so that the declaration's rate does not stand in for the rate of the earlier date when
    // the lookup finds none.
    rate = 0;
    units = 1;
    GetCurrencyRate(rt, euro ? "EUR" : "USD", SkipBackRestDays(rt, goods.PrevDocDate), rate, 0, units);
  }
  if (units < 1) units = 1;  // a unit count below 1 counts as 1, as the main parameters do
  // Rates may be quoted for several units: 90 roubles for 100 units give 0.9 per unit.
  const double roubles = rate / units;
  return std::isfinite(roubles) ? roubles : 0;
}

// A specific term's amount in roubles: quantity × rate value, converted for
// euro and dollar rates; the error code of a missing rate set.
double ConvertSpecific(TRuntime& rt, const TGtdInfo& info, const TGtdTovar& goods, std::string_view currency,
                       double quantity, double rateValue, int* errorCode) {
  // Any other currency code, the rouble's included, is taken as already being in roubles.
  if (currency != "978" && currency != "840") return quantity * rateValue;
  const double roubles = CurrencyRoubles(rt, info, goods, currency);
  // Without a rate the amount becomes 0, and the code tells this apart from a genuine zero: 670
  // for the euro, 669 for the dollar. Callers that need no code pass null.
  if (roubles == 0 && errorCode) *errorCode = currency == "978" ? 670 : 669;
  return quantity * rateValue * roubles;
}

// The quantity of a specific term rounded as the unit asks: 6 places for the
// units of mass, else the places of GetQuantityDigits.
double RoundedQuantity(TRuntime& rt, double quantity, std::string_view unit, std::string_view massUnits) {
  const int places = InExactListGTD(unit, massUnits) ? 6 : GetQuantityDigits(rt, quantity);
  return RoundValue(RoundMode(rt), places, quantity);
}

// Evaluates a rate text recursively, down to single terms. Every level rounds to 2 places, so a
// composite is the sum of rounded parts. With a customs value of 1000, "10%-5%" gives 100 from the
// left and -50 from the negated right, 50 in all.
double EvalSimpleTerm(TRuntime& rt, const TGtdInfo& info, std::string_view text, std::string_view prim,
                      std::string_view base, TNegate negate, const TGtdTovar& goods, int depth) {
  double amount = 0;
  const TCompositeRate split = SplitComposite(text);
  if (split.Composite) {
    if (depth >= kMaxTermDepth) {
      LogNotFinite(rt, goods, "Ставка из слишком многих частей"_w);
      return 0;
    }
    amount = EvalSimpleTerm(rt, info, split.Left, prim, base, TNegate::No, goods, depth + 1) +
             EvalSimpleTerm(rt, info, split.Right, prim, base, split.Minus ? TNegate::Yes : TNegate::No,
                            goods, depth + 1);
  } else if (IsAdValorem(text)) {
    // When the declaration is by list, the customs value of the whole declaration is the base
    // instead of the goods item's.
    double customsValue = info.ListDeclaring ? info.CustomsValueTotal : goods.CustomsValue;
    // The primary feature Z removes the ad valorem part: the term yields 0, while specific terms
    // are still computed.
    if (prim == "Z") customsValue = 0;
    amount = RoundValue(RoundMode(rt), 2, customsValue) * ParseNumber(rt, text) / 100;
  } else {
    const TRateQuantity q = GetGoodsQuantityForUnit(rt, goods, text, prim, base);
    double quantity = RoundedQuantity(rt, q.Quantity, q.Unit, "166,168");
    // A rate without "/" names no unit, so it is a flat amount: 500 stays 500 whatever the
    // quantity of the goods.
    if (text.find('/') == std::string_view::npos) quantity = 1;
    amount = ConvertSpecific(rt, info, goods, q.Currency, quantity, ParseNumber(rt, text), nullptr);
  }
  // The finite test comes before negation and rounding, so each bad term counts as 0 and leaves
  // the other terms of a composite intact.
  amount = FiniteOr0(rt, goods, amount, "Сумма по ставке"_w);
  if (negate == TNegate::Yes) amount = -amount;
  return RoundValue(RoundMode(rt), 2, amount);
}

// ---- the box-47 side ------------------------------------------------------------------

std::string RowField(TDBFFile& table, std::string_view name) { return PaymentRowField(table, name); }

// Under procedure 53 rows with these two features take their base from the УР rows, and their
// amounts stay unrounded unless RoundVV is set.
bool IsVvOrUn(std::string_view specifics) {
  return specifics == "ВВ"_w || specifics == "УН"_w;
}

// Calls visit for each of the goods item's box-47 rows whose code matches
// the code (or mask); the current record is put back afterwards.
template <typename TVisit>
void ForEachPaymentRow(TGtdUnit& unit, const TGtdTovar& goods, std::string_view code, TVisit visit) {
  if (code.empty()) return;
  ForEachGoodsPaymentRow(unit, goods.GoodsNo, [&](TDBFFile& table) {
    // A visitor returns true to go on and false to stop; rows of other codes pass as true so that
    // the walk continues behind them.
    if (!InPaymentFamily(RowField(table, box47::kCode), code)) return true;
    return static_cast<bool>(visit(table));
  });
}

// A field of the goods item's first row of the code that passes the test; empty when none.
template <typename TTest>
std::string FirstRowField(TGtdUnit& unit, const TGtdTovar& goods, std::string_view code, TTest test,
                          std::string_view field, bool& found) {
  std::string value;
  // Tells a matching row with an empty field from no matching row, since both return an empty
  // text.
  found = false;
  ForEachPaymentRow(unit, goods, code, [&](TDBFFile& table) {
    if (!test(table)) return true;
    value = RowField(table, field);
    found = true;
    return false;
  });
  return value;
}

double SumRows(TGtdUnit& unit, const TGtdTovar& goods, std::string_view code,
               std::string_view specificsList) {
  double sum = 0;
  ForEachPaymentRow(unit, goods, code, [&](TDBFFile& table) {
    // An empty list of features means no filter: every row of the code is added.
    if (specificsList.empty() || InExactListGTD(RowField(table, box47::kSpecifics), specificsList))
      sum += TextToFloat(RowField(table, box47::kAmount));
    return true;
  });
  return sum;
}

// The ad valorem base deducted by the base price of the rate: a price per
// unit of mass (or per item) in euro, dollars or roubles.
double BasePriceDeduction(TRuntime& rt, const TGtdInfo& info, const TGtdTovar& goods,
                          std::string_view basePrice) {
  const double price = ParseNumber(rt, basePrice);
  // Written as a negated comparison so that a price that is not a number also ends here.
  if (Trim(basePrice).empty() || !(price > 0)) return 0;
  const std::string currency = GetCurrencyCode(basePrice);
  const std::string unit = GetRateUnit(basePrice);
  double quantity = 1;
  if (InExactListGTD(unit, "КГ,Т,Г,МГ"_w)) {
    // The mass without packing is preferred, then the net mass. With neither, the quantity and so
    // the deduction are 0. Units outside the mass list keep the quantity of 1.
    quantity = goods.NetMassNoPack > 0 ? goods.NetMassNoPack : goods.NetMass > 0 ? goods.NetMass : 0;
    // The masses are in kilograms and the price is per the rate's unit: 2500 kg count as 2.5 for a
    // price per tonne and as 2500000 for a price per gram.
    if (unit == "Т"_w) quantity /= 1000;
    if (unit == "Г"_w) quantity *= 1000;
    if (unit == "МГ"_w) quantity *= 1000000;
  }
  double deduction = 0;
  if (currency == "978") {
    // A price of 2 euro per kilogram at 90 roubles for one euro deducts 1800 roubles for 10 kg. A
    // currency other than the three handled here deducts nothing.
    deduction = price * info.EurRate / (info.EurUnits < 1 ? 1 : info.EurUnits) * quantity;
  } else if (currency == "840") {
    deduction = price * info.UsdRate / (info.UsdUnits < 1 ? 1 : info.UsdUnits) * quantity;
  } else if (currency == "643") {
    deduction = price * quantity;
  }
  return RoundValue(RoundMode(rt), 2, FiniteOr0(rt, goods, deduction, "Вычет базовой цены"_w));
}

// Computes base and amount of a percentage term for the current box-47 row; code, group, features,
// base price and FirstRow must be set in the block by the caller. Returns false when the base had
// to be taken from box 47 itself or could not be derived otherwise, because comparing the row with
// such a base would prove nothing.
bool EvalAdValoremRow(TRuntime& rt, TGtdUnit& unit, const TGtdTovar& goods, std::string_view text,
                      std::string_view prim, TRateEvalBlock& block) {
  const TGtdInfo& info = *unit.Info;
  TDBFFile* table = unit.Table(TGtdTable::PlatR);
  const int saved = table ? table->RecNo() : 0;
  // Read before anything else, because the sums and searches below move the table away from the
  // row under check.
  const std::string rowBase = table ? RowField(*table, box47::kBase) : std::string();
  const std::string rowKind = table ? RowField(*table, box47::kRateKind) : std::string();
  const bool proc53 = info.Procedure == "53" && IsVvOrUn(block.Specifics);
  bool verifiable = true;
  block.RateValue = ParseNumber(rt, text);
  if (prim != "Z") {
    block.Base = info.ListDeclaring ? info.CustomsValueTotal : goods.CustomsValue;
    block.Base -= BasePriceDeduction(rt, info, goods, block.BasePrice);
    // Release after processing: the base is the value of the processing
    // document, which box 47 alone carries.
    const bool afterProcessing = info.Procedure == "40" && info.PrevProcedure == "21" &&
                                 (block.Group == kGroupDuties || block.Group == kGroupVat);
    if (!afterProcessing) {
      if (proc53) {
        // Under procedure 53 the base is the sum of the amounts in the УР rows of the same code,
        // replacing the customs value set above.
        block.Base = SumRows(unit, goods, block.Code, "УР"_w);
      }
    } else if (!block.FirstRow) {
      // Only later rows take the value of document 10014; the first row keeps the customs value
      // less the deduction. A missing document or a zero value falls back to the row's own base.
      TDBFFile* docs = unit.Table(TGtdTable::TechD);
      if (docs && LocateDoc44Row(*docs, "10014", goods.GoodsNo, TDoc44Codes::Single)) {
        block.Base = TextToFloat(RowField(*docs, "G44STPER"));
        if (block.Base == 0) {
          block.Base = TextToFloat(rowBase);
          verifiable = false;
        }
      } else {
        block.Base = TextToFloat(rowBase);
        verifiable = false;
      }
    }
    // A base of 0 for a percentage row means that nothing could be derived, so the declared base
    // is used and the result marked as not verifiable.
    if (block.Base == 0 && rowKind == "%") {
      block.Base = TextToFloat(rowBase);
      verifiable = false;
    }
  } else {
    bool found = false;
    // With the primary feature Z the base comes from the first percentage row of this code, which
    // need not be the row under check.
    block.Base = TextToFloat(FirstRowField(
        unit, goods, block.Code, [](TDBFFile& row) { return RowField(row, box47::kRateKind) == "%"; },
        box47::kBase, found));
    verifiable = false;
  }
  // Duties and excises are added only to a base derived here: a base read from box 47 is used as
  // declared, and adding them would count them twice if it already holds them.
  if (verifiable && block.Base != 0 && !proc53) {
    const auto duties = [&](std::string_view specifics) {
      return SumPaymentAmountsGTD(rt, unit, goods, "2010", specifics) +
             SumPaymentAmountsGTD(rt, unit, goods, "2020", specifics) +
             SumPaymentAmountsGTD(rt, unit, goods, "2030", specifics);
    };
    if ((block.Group == kGroupExcises || InPaymentFamily(block.Code, payfamily::kExcises)) && prim != "Z") {
      // The base of an excise is the customs value plus the duties of families 2010, 2020 and
      // 2030.
      block.Base += duties(block.Specifics);
    } else if (block.Code == payfamily::kVat) {
      const bool processed = info.Procedure == "21" || (info.Procedure == "60" && info.PrevProcedure == "21");
      const bool releaseLater = info.Procedure == "40" && info.PrevProcedure == "21" && !block.FirstRow;
      if (!processed && !releaseLater) {
        // VAT is charged on the customs value with duties and excises: 1000 plus 50 of duty plus
        // 200 of excise give a base of 1250, and at 20% an amount of 250. Procedure 21, 60 after
        // 21, and later rows of 40 after 21 are left without these additions.
        block.Base += duties(block.Specifics);
        if (goods.Origin.Code == "VN" && rt.GTDSetup.TrigPerNds)
          block.Base += SumPaymentAmountsGTD(rt, unit, goods, payfamily::kVietnamVatAddend, block.Specifics);
        // The masks differ in their second digit, so no row is counted under two of them.
        for (std::string_view excise : {"40?0", "41?0", "42?0", "43?0", "44?0"})
          block.Base += SumPaymentAmountsGTD(rt, unit, goods, excise, block.Specifics);
      }
    }
  }
  // The right part of a composite rate reads the same row after the left part, so the position
  // must be restored here.
  if (table && saved >= 1) table->GoToRecord(saved);
  block.Base = RoundValue(RoundMode(rt), 2, FiniteOr0(rt, goods, block.Base, "База начисления"_w));
  // Not rounded here: EvalExpression rounds after the sign is applied, to the places its block
  // asks for.
  block.Amount = block.Base * block.RateValue / 100;
  return verifiable;
}

// The counterpart of EvalAdValoremRow for rates per unit: the base is a quantity, and false again
// means that it was copied from the row under check.
bool EvalSpecificRow(TRuntime& rt, TGtdUnit& unit, const TGtdTovar& goods, std::string_view text,
                     std::string_view prim, std::string_view base, TRateEvalBlock& block) {
  const TGtdInfo& info = *unit.Info;
  TDBFFile* table = unit.Table(TGtdTable::PlatR);
  const std::string rowBase = table ? RowField(*table, box47::kBase) : std::string();
  const std::string rowKind = table ? RowField(*table, box47::kRateKind) : std::string();
  const std::string rowUnit = table ? RowField(*table, box47::kRateUnit) : std::string();
  bool verifiable = true;
  block.RateValue = ParseNumber(rt, text);
  const TRateQuantity q = GetGoodsQuantityForUnit(rt, goods, text, prim, base);
  block.Base = q.Quantity;
  if (info.Procedure == "53" && IsVvOrUn(block.Specifics)) {
    bool found = false;
    const std::string amount = FirstRowField(
        unit, goods, block.Code, [](TDBFFile& row) { return RowField(row, box47::kSpecifics) == "УР"_w; },
        box47::kAmount, found);
    // Without an УР row the quantity computed from the goods item stays the base.
    if (found) block.Base = TextToFloat(amount);
  }
  if (block.Base == 0 && rowKind == "*") {
    block.Base = TextToFloat(rowBase);
    verifiable = false;
  }
  // The list of mass units includes 163 here, unlike in EvalSimpleTerm, so quantities in that unit
  // keep 6 places in box 47.
  double quantity = RoundedQuantity(rt, block.Base, q.Unit, "163,166,168");
  if (text.find('/') == std::string_view::npos) {
    // A flat amount has no base and does not depend on the quantity, so it can be verified even if
    // the base had just been taken from the row.
    block.Base = 0;
    quantity = 1;
    verifiable = true;
  }
  block.Amount = ConvertSpecific(rt, info, goods, q.Currency, quantity, block.RateValue, &block.ErrorCode);
  // When the rate is per unit 251 and the row declares unit 214, the amount is rescaled: 75
  // becomes 100.
  if (q.Unit == "251" && rowUnit == "214") block.Amount /= 0.75;
  return verifiable;
}

// Evaluates a box-47 rate recursively and leaves amount, rate value, base and error code in the
// block. Single terms go to the ad valorem or the specific evaluator; composites are split and
// their parts added.
bool EvalExpression(TRuntime& rt, TGtdUnit& unit, const TGtdTovar& goods, std::string_view text,
                    std::string_view prim, std::string_view base, TRateEvalBlock& block, int depth) {
  bool verifiable = true;
  const TCompositeRate split = SplitComposite(text);
  if (split.Composite) {
    if (depth >= kMaxTermDepth) {
      LogNotFinite(rt, goods, "Ставка из слишком многих частей"_w);
      return false;
    }
    TRateEvalBlock left = block;
    // The parts keep 6 places and only their sum is rounded to the caller's places. With 2 places,
    // 10.004 + 10.004 gives 20.01; rounding each part first would give 20.00.
    left.Places = 6;
    left.Negate = TNegate::No;
    left.Amount = left.RateValue = left.Base = 0;
    verifiable = EvalExpression(rt, unit, goods, split.Left, prim, base, left, depth + 1);
    block.Amount = left.Amount;
    // A composite shows the rate value and base of its left part; the right part contributes its
    // amount and error code only.
    block.RateValue = left.RateValue;
    block.Base = left.Base;
    block.ErrorCode = left.ErrorCode;
    // Once the left part cannot be verified, the right one is not evaluated, and the amount left
    // in the block covers the left part alone.
    if (verifiable) {
      // Copied from the evaluated left block so that its error code survives when the right part
      // sets none; the figures are reset below.
      TRateEvalBlock right = left;
      right.Negate = split.Minus ? TNegate::Yes : TNegate::No;
      right.Amount = right.RateValue = right.Base = 0;
      verifiable = EvalExpression(rt, unit, goods, split.Right, prim, base, right, depth + 1);
      block.Amount += right.Amount;
      block.ErrorCode = right.ErrorCode;
    }
  } else {
    verifiable = IsAdValorem(text) ? EvalAdValoremRow(rt, unit, goods, text, prim, block)
                                   : EvalSpecificRow(rt, unit, goods, text, prim, base, block);
    block.Amount = FiniteOr0(rt, goods, block.Amount, "Сумма по ставке"_w);
    if (block.Negate == TNegate::Yes) block.Amount = -block.Amount;
  }
  const bool unrounded = unit.Info->Procedure == "53" && IsVvOrUn(block.Specifics) && !rt.GTDSetup.RoundVV;
  if (!unrounded) block.Amount = RoundValue(RoundMode(rt), block.Places, block.Amount);
  return verifiable;
}

}  // namespace

double EvalSimpleRateGTD(TRuntime& rt, const TGtdInfo& info, std::string_view rateText, std::string_view prim,
                         std::string_view base, TNegate negate, const TGtdTovar& goods) {
  return EvalSimpleTerm(rt, info, rateText, prim, base, negate, goods, 0);
}

double CalcRateAmountGTD(TRuntime& rt, const TGtdInfo& info, const TGtdTovar& goods, const TStavka& rate,
                         TUsePrefRates usePref) {
  // The first applied rate decides for all three, so the sets are not mixed: an empty second
  // applied rate means no second rate, even when the ordinary set has one.
  const bool applied = usePref == TUsePrefRates::Yes && !rate.Applied1.empty();
  const std::string& rate1 = applied ? rate.Applied1 : rate.Rate1;
  const std::string& rate2 = applied ? rate.Applied2 : rate.Rate2;
  const std::string& rate3 = applied ? rate.Applied3 : rate.Rate3;
  const auto amountOf = [&](const std::string& text) {
    return EvalSimpleRateGTD(rt, info, text, rate.BaseSpecifics, rate.BaseLetter, TNegate::No, goods);
  };
  double amount = amountOf(rate1);
  if (rate2.empty()) return amount;
  const double amount2 = amountOf(rate2);
  // The second rate works as a minimum. If it does not exceed the first, the first amount stands
  // and the third rate is not looked at: amounts of 100 and 80 give 100.
  if (!(amount2 > 0 && amount2 > amount)) return amount;
  amount = amount2;
  if (!rate3.empty()) {
    const double amount3 = amountOf(rate3);
    // The third rate caps the result once the second has won: 100, 150 and 120 give 120. An amount
    // of 0 is no cap.
    if (amount3 != 0 && amount3 < amount) amount = amount3;
  }
  return amount;
}

bool EvalRateExpressionGTD(TRuntime& rt, TGtdUnit& unit, const TGtdTovar& goods, std::string_view rateText,
                           std::string_view prim, std::string_view base, TRateEvalBlock& block) {
  if (!unit.Info) return false;
  return EvalExpression(rt, unit, goods, rateText, prim, base, block, 0);
}

// The feature decides which rows count. УН, and УР outside procedure 53, leave out the rows with
// the features listed as paid; a feature from that list takes only those rows; under procedure 53
// УР takes only the УР rows; anything else takes all.
double SumPaymentAmountsGTD(TRuntime& /*rt*/, TGtdUnit& unit, const TGtdTovar& goods, std::string_view code,
                            std::string_view specifics) {
  const std::string paid = "ИУ,УМ,ОП,РП,ВУ"_w;
  const bool proc53 = unit.Info && unit.Info->Procedure == "53";
  if (specifics == "УН"_w || (specifics == "УР"_w && !proc53)) {
    const double all = SumRows(unit, goods, code, {});
    const double paidSum = SumRows(unit, goods, code, paid);
    // Rows of 300 under ИУ and 200 under УН give 200. If nothing remains after the subtraction,
    // the full sum is returned instead of 0, so 300 under ИУ alone gives 300.
    return all != paidSum ? all - paidSum : all;
  }
  if (specifics == "УР"_w) return SumRows(unit, goods, code, "УР"_w);
  if (InExactListGTD(specifics, paid)) return SumRows(unit, goods, code, paid);
  return SumRows(unit, goods, code, {});
}

// Preferential rates apply only to rows featured ИУ or УМ, need a first applied rate, and are
// switched off altogether by rows mode 1.
bool UsesPrefRatesGTD(int rowsMode, std::string_view specifics, const TStavka& rate) {
  return rowsMode != 1 && InExactListGTD(specifics, "ИУ,УМ"_w) && !rate.Applied1.empty();
}

// False also when preferential rates are not in use, so false does not by itself mean that the
// rates differ.
bool PrefRatesEqualGTD(int rowsMode, std::string_view specifics, const TStavka& rate) {
  return UsesPrefRatesGTD(rowsMode, specifics, rate) && rate.Applied1 == rate.Rate1 &&
         rate.Applied2 == rate.Rate2;
}

// The first plus takes precedence over any minus: "10%-5%+2%" splits into "10%-5%" and "2%", and
// the left part is split again by the recursive callers.
TCompositeRate SplitComposite(std::string_view text) {
  TCompositeRate split;
  std::size_t at = text.find('+');
  if (at == std::string_view::npos) {
    at = text.find('-');
    split.Minus = at != std::string_view::npos;
  }
  // Without a sign Composite keeps its default and the parts are not set; callers then evaluate
  // the text itself.
  if (at == std::string_view::npos) return split;
  split.Composite = true;
  split.Left = text.substr(0, at);
  split.Right = text.substr(at + 1);
  return split;
}

}  // namespace ferian
