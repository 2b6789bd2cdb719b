// The amount of a payment rate for a goods item. A rate text is an ad
// valorem term ("10%"), a specific term (an amount, a currency word and "/"
// with a unit: "0,5 ЕВРО/КГ") or two terms joined by "+" or "-". One
// evaluator of terms serves both callers: the box-33 rates, which compare
// what a rate would cost without looking at box 47 (EvalSimpleRateGTD,
// CalcRateAmountGTD), and the payment checks, which recompute a box-47 row
// with its bases (EvalRateExpressionGTD); each keeps its own bases and
// roundings.
#pragma once

#include <string>
#include <string_view>

namespace ferian {

class TRuntime;
class TGtdInfo;
struct TGtdUnit;
struct TGtdTovar;
struct TStavka;

// Whether an evaluation negates its amount.
enum class TNegate { No, Yes };

// EvalSimpleRateGTD: the amount of a rate text for the goods item, rounded
// to 2 places: the customs value (the declaration's total for a list
// declaration; none for note "Z") for an ad valorem term, the quantity in
// the rate's unit converted at the declaration's rates for a specific one.
double EvalSimpleRateGTD(TRuntime& rt, const TGtdInfo& info, std::string_view rateText, std::string_view prim,
                         std::string_view base, TNegate negate, const TGtdTovar& goods);

// Whether CalcRateAmountGTD takes the applied (preferential) rates.
enum class TUsePrefRates { No, Yes };
// CalcRateAmountGTD: the amount of rate 1, replaced by rate 2 when that
// gives more (and above 0), and only then capped by a non-zero rate 3.
double CalcRateAmountGTD(TRuntime& rt, const TGtdInfo& info, const TGtdTovar& goods, const TStavka& rate,
                         TUsePrefRates usePref);

// The inputs and outputs of EvalRateExpressionGTD. The outputs start at 0.
struct TRateEvalBlock {
  int Places = 2;     // places of the final rounding
  int ErrorCode = 0;  // 669 (US dollar) or 670 (euro) when a currency rate is missing
  double Amount = 0;
  double RateValue = 0;
  double Base = 0;
  TNegate Negate = TNegate::No;
  bool FirstRow = true;   // the first row of the payment
  int Group = 0;          // payment group (GetPaymentGroup)
  std::string BasePrice;  // BasePrice of the rate
  std::string Specifics;  // G475 of the row under check
  std::string Code;       // payment code
};

// EvalRateExpressionGTD: the amount of a rate text for the box-47 row under
// check (the current record of the declaration's box-47 table, put back
// before the return), with its rate value and base. True when the base came
// from the goods data, false when it had to be taken from the row itself.
bool EvalRateExpressionGTD(TRuntime& rt, TGtdUnit& unit, const TGtdTovar& goods, std::string_view rateText,
                           std::string_view prim, std::string_view base, TRateEvalBlock& block);

// SumPaymentAmountsGTD: the sum of G474 over the goods item's box-47 rows of
// the code (or mask) as the specifics ask (conditional rows less paid ones,
// paid ones, all).
double SumPaymentAmountsGTD(TRuntime& rt, TGtdUnit& unit, const TGtdTovar& goods, std::string_view code,
                            std::string_view specifics);

// UsesPrefRatesGTD: a payment in two rows whose paid row ("ИУ", "УМ") is
// computed with the applied rates, when the rate has them.
bool UsesPrefRatesGTD(int rowsMode, std::string_view specifics, const TStavka& rate);
// PrefRatesEqualGTD: UsesPrefRatesGTD and applied rates 1 and 2 equal rates 1 and 2.
bool PrefRatesEqualGTD(int rowsMode, std::string_view specifics, const TStavka& rate);

// A composite rate split at its first "+", else at its first "-".
struct TCompositeRate {
  bool Composite = false;
  bool Minus = false;
  std::string_view Left;
  std::string_view Right;
};
TCompositeRate SplitComposite(std::string_view text);

}  // namespace ferian
