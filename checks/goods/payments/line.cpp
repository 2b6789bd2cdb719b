// The calculation fields of one box-47 row whose payment the goods item's
// rates expect: the rate that applies (rate 1, a larger rate 2, a capping
// rate 3, or their preferential forms), base, rate value and amount
// recomputed, and every field of the row compared with them.
#include <string>
#include <string_view>
#include <vector>

#include "checklib/declaration/declinfo.h"
#include "checklib/declaration/holders.h"
#include "checklib/declaration/payments.h"
#include "checks/goods/frame/gtdunit.h"
#include "checks/goods/header/headerboxes.h"
#include "checks/goods/payments/amounts.h"
#include "checks/goods/payments/box47.h"
#include "checks/goods/payments/box47_common.h"
#include "checks/goods/payments/model.h"
#include "checks/goods/payments/rowindex.h"
#include "core/dbf/dbf.h"
#include "core/findings/adderror.h"
#include "core/findings/checkdoc.h"
#include "core/refs/reflookup.h"
#include "core/text/text.h"
#include "core/text/w1251.h"

namespace ferian {

using namespace box47rules;

namespace {

// One rate term with its kind, unit and currency.
struct TTerm {
  std::string Text;
  TRateBase Base;
};

struct TSplit {
  bool Composite = false;
  bool Minus = false;
  std::string Left, Right;
};

// The composite split with both terms trimmed.
TSplit SplitRate(std::string_view text) {
  // The trimmed terms are evaluated and, through x_, also quoted in messages.
  const TCompositeRate split = SplitComposite(text);
  return {split.Composite, split.Minus, Trim(split.Left), Trim(split.Right)};
}

// Checks the row the payments table stands on when Run is called; the table must not be moved in
// between. The members filled by the first steps of Run hold the expected values, and the Check
// methods compare the row with them.
class TLineCheck {
 public:
  TLineCheck(TRuntime& rt, TGtdUnit& unit, const TGtdTovar& goods, const TPaymentRowIndex& rows,
             const TStavka& rate, int group, int mode)
      : rt_(rt), unit_(unit), info_(*unit.Info), goods_(goods), rows_(rows), rate_(rate), group_(group),
        mode_(mode), table_(*unit.Table(TGtdTable::PlatR)) {}

  // The first four steps depend on each other: ReadRow supplies the rate texts, ChooseRate picks
  // one, Expect evaluates it, and Calculated decides whether the results may be enforced. The
  // checks after them leave the expected values unchanged.
  void Run() {
    ReadRow();
    ChooseRate();
    Expect();
    calc_ = Calculated();
    CheckBase();
    CheckBaseCurrency();
    CheckRate();
    CheckDate();
    CheckRateLine1();
    CheckAmount();
    if (Field(box47::kAmountCurrency) != kNationalCurrency) Require643(box47::kAmountCurrency);
    CheckSpecifics();
    CheckLines2And3();
    CheckWholeNumber();
  }

 private:
  std::string Field(std::string_view name) const { return PaymentRowField(table_, name); }
  void Error(std::string_view box, int code, std::string_view text = {}, TOrderPtr link = nullptr,
             std::uint8_t level = 0) {
    rt_.CheckState.CurrentTable = &table_;
    AddError(rt_, box, code, text, std::move(link), level);
  }
  // Assumes that the box does not hold the national currency; it only tells an empty box (code 1)
  // from a wrong one (code 101).
  void Require643(std::string_view box) {
    Error(box, Field(box).empty() ? 1 : 101, kNationalCurrency);
  }
  void MustBeEmpty(std::initializer_list<std::string_view> boxes, int code) {
    for (std::string_view box : boxes)
      if (!Field(box).empty()) Error(box, code);
  }
  // Differences in УР rows are passed on with level 2 in place of the default 0.
  std::uint8_t LevelW() const { return s_ == "УР"_w ? 2 : 0; }
  bool Proc(std::string_view p) const { return info_.Procedure == p; }
  bool Prev(std::string_view p) const { return info_.PrevProcedure == p; }
  bool Proc53VV() const { return Proc("53") && InExactListGTD(s_, "ВВ,УН"_w); }
  // Both comparisons below require Applied1 to be filled. Otherwise a payment without preferential
  // rates would count as differing as soon as it has an ordinary rate.
  bool HasApplied() const { return !rate_.Applied1.empty(); }
  bool AppliedDiffers1() const { return HasApplied() && rate_.Applied1 != rate_.Rate1; }
  bool AppliedDiffers2() const { return HasApplied() && rate_.Applied2 != rate_.Rate2; }
  bool PrefBeginsWith(std::string_view letter) const { return rate_.Pref.rfind(letter, 0) == 0; }
  std::string ListSpecifics() const { return GetPaymentSpecifics(rt_, code_, unit_.FillPayments); }
  int MonthsWhole() const {
    const double months = TextToFloat(Field(box47::kMonths));
    // The range is tested before the cast, since converting an oversized double to int is
    // undefined. A value of 2.9 gives 2; blank, zero, negative or huge values end as 1, so the
    // amount is never multiplied by zero.
    const int whole = std::isfinite(months) && months > 0 && months < 1e6 ? static_cast<int>(months) : 0;
    return whole == 0 ? 1 : whole;
  }

  void ReadRow() {
    code_ = Field(box47::kCode);
    s_ = Field(box47::kSpecifics);
    pos_ = rows_.PositionOf(table_.RecNo());
    earlier_ = rows_.PriorCount(pos_) > 0;
    // Under procedure 53 a row counts as a three per cent row if it is marked ВВ or УН, or if
    // another row precedes it and it is not marked УР.
    threePct_ = Proc("53") && (InExactListGTD(s_, "ВВ,УН"_w) || (earlier_ && s_ != "УР"_w));
    // Marks the opening row of a release under procedure 40 after 21 or 53. Later rows of the same
    // payment follow looser rules in CheckRate, CheckRateLine1 and CheckSpecifics.
    firstRow_ = Proc("40") && (Prev("21") || Prev("53")) && mode_ != 1 && !earlier_;
    // The three rates are switched to their preferential forms together, so ChooseRate never
    // compares an ordinary rate with a preferential one.
    const bool pref = UsesPrefRatesGTD(mode_, s_, rate_);
    r1_ = pref ? rate_.Applied1 : rate_.Rate1;
    r2_ = pref ? rate_.Applied2 : rate_.Rate2;
    r3_ = pref ? rate_.Applied3 : rate_.Rate3;
  }

  // The amount of a rate text for this row, with the places and negation given.
  TRateEvalBlock Eval(std::string_view text, int places, TNegate negate, bool& verifiable) {
    TRateEvalBlock block;
    block.Places = places;
    block.Negate = negate;
    block.FirstRow = firstRow_;
    block.Group = group_;
    block.BasePrice = rate_.BasePrice;
    block.Specifics = s_;
    block.Code = code_;
    verifiable = EvalRateExpressionGTD(rt_, unit_, goods_, text, rate_.BaseSpecifics, rate_.BaseLetter, block);
    // Evaluation may leave another table current; without this line the next finding could be
    // filed under it.
    rt_.CheckState.CurrentTable = &table_;
    return block;
  }
  double Amount(std::string_view text, int places) {
    bool verifiable = false;
    return Eval(text, places, TNegate::No, verifiable).Amount;
  }

  void ChooseRate() {
    if (!rate_.Rate2.empty() || !rate_.Applied2.empty()) {
      // Six places keep close amounts apart. With 10.001 and 10.004, rate 2 wins at six places,
      // but at two places they tie and the tie goes to rate 1.
      const int q = rt_.GTDSetup.RoundStavka ? 2 : 6;
      const double a1 = Amount(r1_, q);
      const double a2 = r2_.empty() ? 0 : Amount(r2_, q);
      // With amounts of 100 for rate 1 and 150 for rate 2, rate 2 applies if rate 3 is absent or
      // gives at least 150; a rate 3 giving 120 caps it. With 80 for rate 2, rate 1 applies and
      // rate 3 is not looked at.
      if (a2 <= a1) {
        t_ = r1_;
        // The alternative and its mark are expected only if an ordinary rate 2 exists; an applied
        // rate 2 alone leaves f_ empty.
        if (!rate_.Rate2.empty()) {
          f_ = r2_;
          z2_ = "1";
        }
      } else {
        const double a3 = r3_.empty() ? 0 : Amount(r3_, q);
        if (r3_.empty() || a2 <= a3) {
          t_ = r2_;
          f_ = r1_;
          z2_ = "0";
        } else {
          t_ = r3_;
        }
      }
    } else {
      t_ = r1_;
      // VAT without a second rate takes the applied rate even if ReadRow kept the ordinary one.
      // The exception is mode 2 with a preference beginning with "Л", unless the listed specifics
      // are УР.
      if (code_ == payfamily::kVat && AppliedDiffers1() &&
          !(mode_ == 2 && ListSpecifics() != "УР"_w && PrefBeginsWith("Л"_w)))
        t_ = rate_.Applied1;
    }
    // Placed last because it overrides whatever was chosen above. f_ may still be set, which is
    // why CheckLines2And3 tests threePct_ first.
    if (threePct_) t_ = "3%";
  }

  // Stores the whole outcome for one term at once, so amount, rate value, base and error code
  // belong to the text kept in x_.
  void EvalInto(std::string_view text, TNegate negate) {
    bool verifiable = false;
    const TRateEvalBlock block = Eval(text, 2, negate, verifiable);
    e_ = block.Amount;
    d_ = block.RateValue;
    i_ = block.Base;
    h_ = block.ErrorCode;
    n_ = !verifiable;
    x_ = std::string(text);
  }

  void Expect() {
    // Each term of a composite rate has its own row, so the row must first be tied to one term.
    // For "10%+0.5 EUR/KG" the declared kind and unit show whether it is the percentage or the
    // specific part.
    const TSplit split = SplitRate(t_);
    if (!split.Composite) {
      EvalInto(t_, TNegate::No);
    } else {
      const TNegate right = split.Minus ? TNegate::Yes : TNegate::No;
      const TRateBase left = GetRateBase(rt_, goods_, split.Left, rate_.BaseSpecifics, rate_.BaseLetter);
      const std::string kind = Field(box47::kRateKind);
      const std::string unit = Field(box47::kRateUnit);
      if (left.Mark == kind && left.Unit == unit) {
        // If both terms have the same kind and unit, the first such row takes the left term and
        // the next one the right.
        if (rows_.PriorWithBase(pos_, code_, kind, unit, s_))
          EvalInto(split.Right, right);
        else
          EvalInto(split.Left, TNegate::No);
      } else {
        const TRateBase r = GetRateBase(rt_, goods_, split.Right, rate_.BaseSpecifics, rate_.BaseLetter);
        // A row that does not match the left term is held against the right one, unless an earlier
        // row already has that base; then the left term is the one still open. Only the right term
        // carries the minus.
        if (rows_.PriorWithBase(pos_, code_, r.Mark, r.Unit, s_))
          EvalInto(split.Left, TNegate::No);
        else
          EvalInto(split.Right, right);
      }
    }
    // Must follow the evaluation, because x_ now names the term that was picked, and kind, unit
    // and currency have to come from the same term.
    const TRateBase base = GetRateBase(rt_, goods_, x_, rate_.BaseSpecifics, rate_.BaseLetter);
    k_ = base.Mark;
    u_ = base.Unit;
    c_ = base.Currency;
  }

  // Tells whether the expected figures are binding. If false, the checks test just presence,
  // format and reference codes, since the declared figures cannot be recomputed from the rates.
  bool Calculated() const {
    if (mode_ == 1) return true;
    // Procedure 53 is recomputed, except for three per cent rows when the UMtoVV setting is on;
    // those still pass through the tests below.
    if (Proc("53") && !(threePct_ && rt_.GTDSetup.UMtoVV)) return true;
    if (InExactListGTD(s_, "ОП,РП,УН,УР"_w)) return true;
    if (InExactListGTD(s_, "ИУ,УМ"_w) && ListSpecifics() != "УР"_w &&
        (AppliedDiffers1() || AppliedDiffers2() || (Proc("40") && Prev("21")))) {
      // A VAT row marked УМ is recomputed here only for a preference beginning with "Л"; other
      // payments need no such test.
      if (code_ == payfamily::kVat && s_ == "УМ"_w) return PrefBeginsWith("Л"_w);
      return true;
    }
    return false;
  }

  int QuantityPlaces(double value) const {
    // Units 166 and 168 are compared to six places; for the others the number of places depends on
    // the quantity itself.
    return InExactListGTD(u_, "166,168") ? 6 : GetQuantityDigits(rt_, value);
  }

  void CheckBase() {
    const std::string base = PaymentRowBase(table_);
    const double value = TextToFloat(base);
    if (!calc_) {
      // If PrefRatesEqualGTD holds, an uncalculated row must have base, rate and amount all empty;
      // the same test with code 349 returns in CheckRate and CheckAmount.
      if (PrefRatesEqualGTD(mode_, s_, rate_)) {
        if (!base.empty()) Error(box47::kBase, 349);
      } else if (!base.empty() && !IsNumber(base)) {
        Error(box47::kBase, 8);
      }
      return;
    }
    if (base.empty()) {
      const int places = k_ == "%" ? 2 : QuantityPlaces(i_);
      // A base that rounds to zero at the given places is not demanded. A zero base with a slash
      // in the rate text means that a quantity is needed but unknown, so the box is required
      // without quoting a figure.
      if (i_ != 0 && Round(rt_, places, i_) != 0)
        Error(box47::kBase, 1, NumberText(rt_, places, i_));
      else if (i_ == 0 && x_.find('/') != std::string::npos)
        Error(box47::kBase, 1);
      return;
    }
    if (k_ != "%") {
      // There is nothing reliable to compare a declared quantity with, so the code depends on
      // whether the rate text has a slash.
      if (i_ == 0 || n_) {
        Error(box47::kBase, x_.find('/') != std::string::npos ? 525 : 767);
      } else {
        const int places = QuantityPlaces(i_);
        if (Differs(rt_, places, value, i_)) Error(box47::kBase, 101, NumberText(rt_, places, i_), nullptr, LevelW());
      }
      return;
    }
    const bool processed = Proc("21") || (Proc("60") && Prev("21"));
    // For VAT under procedure 21, or 60 after 21, a declared percentage base is accepted as it
    // stands.
    if (group_ == kGroupVat && processed) return;
    const bool n = n_ && !(group_ == kGroupDuties && processed);
    const bool z = rate_.BaseSpecifics == "Z";
    // A base that is non-zero but could not be verified is reported only for ВВ and УН rows of
    // procedure 53; elsewhere it passes without a message. Duties under the processing procedures
    // are compared even when unverifiable, because n is false for them.
    if (i_ == 0 || (n && !z)) {
      if (Proc53VV())
        Error(box47::kBase, 703, {}, nullptr, LevelW());
      else if (i_ == 0)
        Error(box47::kBase, 524, {}, nullptr, LevelW());
    } else if (!z) {
      if (Differs(rt_, 2, value, i_)) Error(box47::kBase, 101, NumberText(rt_, 2, i_), nullptr, LevelW());
    } else {
      Error(box47::kBase, 565);
    }
  }

  void CheckBaseCurrency() {
    const std::string currency = Field(box47::kBaseCurrency);
    std::string kind = k_;
    if (!calc_) {
      if (PaymentRowBase(table_).empty()) return;
      // Without binding figures the expected kind means nothing, so the row's own declared kind
      // decides whether a currency belongs here.
      kind = Field(box47::kRateKind);
    }
    if (kind != "%") {
      if (!currency.empty()) Error(box47::kBaseCurrency, 309);
    } else if (currency != kNationalCurrency) {
      Error(box47::kBaseCurrency, 101, kNationalCurrency);
    }
  }

  // The expected text of G473: the applied term, or "3%X" and the months.
  std::string RateText() const {
    // Four months give "3%X4"; an empty or unusable month box gives "3%X1".
    if (Proc53VV()) return "3%X" + IntToStr(MonthsWhole());
    return x_;
  }

  void CheckRate() {
    const std::string rate = Field(box47::kRate);
    if (!calc_) {
      // Later rows of procedure 40 after 21 are free in this box when they are not recomputed.
      if (Proc("40") && Prev("21") && !firstRow_) return;
      if (PrefRatesEqualGTD(mode_, s_, rate_)) {
        if (!rate.empty()) Error(box47::kRate, 349);
      } else if (!PaymentRowBase(table_).empty()) {
        if (rate.empty()) Error(box47::kRate, 1);
      } else if (!rate.empty()) {
        Error(box47::kRate, 2);
      }
      return;
    }
    if (rate.empty()) {
      // An empty box is accepted when the expected rate is zero.
      if (d_ != 0) Error(box47::kRate, 1, RateText());
      return;
    }
    const double value = TextToFloat(rate);
    // The month box is examined only once the rate itself agrees, so a wrong rate draws one
    // finding and not two.
    if (!Differs(rt_, 8, value, d_)) {
      const std::string months = Field(box47::kMonths);
      if (Proc53VV()) {
        if (months.empty()) {
          Error(box47::kMonths, 1, "3%X1");
        } else if (!IsNumber(months)) {
          // The text is tested before conversion. The cast drops the fraction, so 1.9 months
          // counts as 1 for an УН row.
          Error(box47::kMonths, 8);
        } else if (s_ == "УН"_w && static_cast<long long>(TextToFloat(months)) == 1) {
          Error(box47::kMonths, 727, "3%XN",
                Link("12kr0039", "Решение Коллегии ЕЭК №39 от 26-04-12 (Внесение изменений в Инструкцию о "_w
                                 "порядке заполнения ДТ)"_w));
        }
      } else if (!months.empty()) {
        Error(box47::kMonths, 702);
      }
    } else if (!(goods_.IsSerbian && goods_.SerbiaState == 1 && s_ == "УН"_w)) {
      // A differing rate is tolerated for УН rows of goods with IsSerbian set and SerbiaState 1;
      // all others get the expected rate and the order it comes from.
      Error(box47::kRate, 101, RateText(), CopyOrder(rate_.Order));
    }
  }

  void CheckDate() {
    const std::string date = Field(box47::kCalcDate);
    const bool prevValid = IsValidDateText(goods_.PrevDocDate);
    const std::string transportKinds = GetTransportKinds(unit_.Table(TGtdTable::Trans), "ALL");
    // Both sides are normalised first, so two spellings of one day count as equal.
    const auto same = [&](const std::string& expected) { return DateTextToYmd(date) == DateTextToYmd(expected); };
    const auto law289 = [](const char* article) {
      return Link("18fz0289", std::string("Закон 289-ФЗ от 03.08.18 (О таможенном регулировании в РФ, "_w) +
                                  article + ")");
    };
    // This case and the next return early, so the general rules below do not apply to these
    // declarations. Here the previous document's date is expected if it is valid, otherwise the
    // declaration date.
    if (info_.Direction == "ЭК"_w && InExactListGTD(info_.DeclType, "ВТД,ДВД,ПВД,ПДЗ"_w) &&
        InExactListGTD("71", transportKinds)) {
      const std::string expected = prevValid ? goods_.PrevDocDate : info_.DeclDate;
      if (date.empty())
        Error(box47::kCalcDate, 1, expected, law289("ст.204"_w));
      else if (!same(expected))
        Error(box47::kCalcDate, 101, expected, law289("ст.204"_w));
      return;
    }
    // No single date is expected for these types: it must lie between the previous document and
    // the declaration. For НВТ it is enough that the box is filled.
    if (InExactListGTD(info_.DeclType, "ПВД,ПДЗ,НВТ"_w)) {
      if (date.empty())
        Error(box47::kCalcDate, 1);
      else if (info_.DeclType != "НВТ"_w && !DateInRange(goods_.PrevDocDate, info_.DeclDate, date))
        Error(box47::kCalcDate, 101, {}, law289("ст.102"_w));
      return;
    }
    struct TDateRule {
      bool Holds;
      const char* Article;  // null: no link
    };
    // The first rule that holds wins. A release under procedure 40 after 51 expects the previous
    // document's date with code 623 and article 175.
    const TDateRule rules[] = {
        {Proc("40") && Prev("51"), "Статья 175"_w},
        {Proc("40") && Prev("53"), "Статья 226"_w},
        {Proc("10") && Prev("21"), "Статья 187"_w},
        {(Proc("40") || Proc("60")) && Prev("78"), nullptr},
        {info_.DeclType == "ВДТ"_w, "Статья 120 п.18"_w},
    };
    std::string expected = info_.DeclDate;
    int code = 141;
    const char* article = "Статья 53"_w;
    for (const TDateRule& rule : rules) {
      // Without a valid previous date no rule takes effect, and the defaults remain: declaration
      // date, code 141, article 53.
      if (rule.Holds && prevValid) {
        expected = goods_.PrevDocDate;
        code = 623;
        article = rule.Article;
        break;
      }
    }
    const auto link = [&]() -> TOrderPtr {
      if (!article) return nullptr;
      return Link("16bn0124", std::string("Таможенный кодекс ЕАЭС ("_w) + article + ")");
    };
    if (date.empty())
      Error(box47::kCalcDate, 1, expected, link());
    else if (!same(expected))
      Error(box47::kCalcDate, code, expected, link());
  }

  // Currency, unit and factor of a specific rate line.
  void CheckSpecificLine(std::string_view currencyBox, std::string_view unitBox, std::string_view factorBox,
                         const std::string& currency, const std::string& unit) {
    // The currency must agree both ways: a missing one is demanded, and one declared where none is
    // expected is reported. The unit is compared only if the rate has one.
    const std::string declaredCurrency = Field(currencyBox);
    if (!declaredCurrency.empty() && declaredCurrency != currency)
      Error(currencyBox, 101, currency);
    else if (declaredCurrency.empty() && !currency.empty())
      Error(currencyBox, 1, currency);
    const std::string declaredUnit = Field(unitBox);
    if (!unit.empty()) {
      if (declaredUnit.empty())
        Error(unitBox, 1, unit);
      else if (declaredUnit != unit && !(unit == "251" && declaredUnit == "214") &&
               !(unit == "111" && declaredUnit == "112"))
        Error(unitBox, 101, unit);
    }
    const double factor = TextToFloat(Field(factorBox));
    // Unit 214 is accepted for 251 and unit 112 for 111, but the factor must then convert between
    // them: 0.75 and 0.001. Otherwise the factor must round to 0 or 1 at two places.
    if (unit == "251" && declaredUnit == "214") {
      if (Differs(rt_, 2, factor, 0.75)) Error(factorBox, 101, "0.75");
    } else if (unit == "111" && declaredUnit == "112") {
      if (Differs(rt_, 3, factor, 0.001)) Error(factorBox, 101, "0.001");
    } else {
      const double rounded = Round(rt_, 2, factor);
      if (rounded != 0 && rounded != 1) Error(factorBox, 101);
    }
  }

  void CheckRateLine1() {
    const std::string kind = Field(box47::kRateKind);
    const std::string base = PaymentRowBase(table_);
    if (calc_) {
      // A recomputed row is held to the kind of the chosen term, and the fields beside it follow
      // from that expected kind, not from the declared one.
      if (kind != k_) Error(box47::kRateKind, 101, k_);
      if (k_ != "*")
        MustBeEmpty({box47::kRateCurrency, box47::kRateUnit, box47::kUnitFactor}, 310);
      else
        CheckSpecificLine(box47::kRateCurrency, box47::kRateUnit, box47::kUnitFactor, c_, u_);
      return;
    }
    const bool baseNumber = !base.empty() && IsNumber(base);
    if (baseNumber && kind != "%" && kind != "*") Error(box47::kRateKind, 101);
    if (kind == "*") {
      TRefCheckOptions options;
      CheckRefValues(rt_, "Currency.dbf", {"Code"}, {BoxKey(box47::kRateCurrency)}, info_.DeclDate, options);
      rt_.CheckState.CurrentTable = &table_;
      // Set after the currency lookup, so the stricter option applies to the unit alone.
      options.ValidityRequired = true;
      const bool unitValid =
          CheckRefValues(rt_, "Units.dbf", {"Code"}, {BoxKey(box47::kRateUnit)}, info_.DeclDate, options);
      rt_.CheckState.CurrentTable = &table_;
      const std::string unit = Field(box47::kRateUnit);
      // The factor is judged only beside a unit the reference knows, because 0.75 and 0.001 are
      // allowed for particular units.
      if (unitValid) {
        const double factor = Round(rt_, 3, TextToFloat(Field(box47::kUnitFactor)));
        if (factor != 0 && factor != 1 && !(factor == 0.75 && unit == "214") && !(factor == 0.001 && unit == "112"))
          Error(box47::kUnitFactor, 101);
      }
      const double quantity = TextToFloat(base);
      if (InExactListGTD(unit, "796,715") && baseNumber && !IsWhole(quantity)) {
        // Units 796 and 715 take whole quantities. The message proposes the rounded one, but at
        // least 1: 2.4 gives 2 and 0.3 gives 1.
        const double whole = Round(rt_, 0, quantity);
        Error(box47::kBase, 171, whole <= 0 ? std::string("1") : FloatToText(whole));
      }
    }
    if (kind == "%") MustBeEmpty({box47::kRateCurrency, box47::kRateUnit, box47::kUnitFactor}, 310);
    // Without a numeric base the first rate line must be blank, except for the later rows of
    // procedure 40 after 21.
    if (!baseNumber && !(Proc("40") && Prev("21") && !firstRow_))
      MustBeEmpty({box47::kRateKind, box47::kRateCurrency, box47::kRateUnit, box47::kUnitFactor}, 2);
  }

  // Called just before a message with the evaluator's own error code. For ВДТ the date is that of
  // the previous document, taken from the goods item when those dates differ between items.
  void SetMessageDate() {
    std::string date = info_.DeclDate;
    if (info_.DeclType == "ВДТ"_w) date = info_.PrevDocDatesDiffer ? goods_.PrevDocDate : info_.DeclPrevDocDate;
    rt_.CheckState.DateText = date;
  }

  void CheckAmount() {
    const std::string amount = Field(box47::kAmount);
    if (!calc_) {
      if (PrefRatesEqualGTD(mode_, s_, rate_)) {
        if (!amount.empty()) Error(box47::kAmount, 349);
      } else if (!PaymentRowBase(table_).empty() && amount.empty()) {
        Error(box47::kAmount, 1);
      }
      return;
    }
    if (amount.empty()) {
      // A zero expected amount makes the empty box correct, unless the evaluator returned an error
      // code explaining why nothing could be calculated.
      if (e_ != 0) {
        Error(box47::kAmount, 1, AmountText(rt_, e_), nullptr, LevelW());
      } else if (h_ != 0) {
        SetMessageDate();
        Error(box47::kAmount, h_, {}, nullptr, LevelW());
      }
      return;
    }
    if (e_ != 0) {
      // With a base of 10000 the monthly three per cent is 300. Four months give 1200; 40 months
      // would give 12000, so the base of 10000 is expected instead.
      double expected = e_ * (Proc53VV() ? MonthsWhole() : 1);
      if (threePct_ && expected > i_) expected = i_;
      if (Differs(rt_, 2, TextToFloat(amount), expected))
        Error(box47::kAmount, 101, AmountText(rt_, expected), nullptr, LevelW());
    } else if (h_ != 0) {
      SetMessageDate();
      Error(box47::kAmount, h_, {}, nullptr, LevelW());
    }
  }

  static bool IsValidEdStat(int edStat) {
    // Just the low five bits count: 38 is 32 + 6 and passes as 6.
    const int low = edStat & 31;
    return low == 6 || low == 7 || low == 12 || low == 17;
  }

  void CheckSpecifics() {
    TRefCheckOptions options;
    const bool listed =
        CheckRefValues(rt_, "47_5.Dbf", {"Code"}, {BoxKey(box47::kSpecifics)}, info_.DeclDate, options);
    rt_.CheckState.CurrentTable = &table_;
    // A code missing from the reference gets no further findings here, since it cannot be judged
    // against the expected one.
    if (!listed) return;
    const std::string line2 = rt_.GTDSetup.G47Line2Code;
    const std::string paid = "ИУ,ОП,РП,УМ"_w;
    if (mode_ == 2 && s_ == "УМ"_w && !Proc("53")) {
      // A recomputed УМ row in mode 2 must match the code from the setup. Otherwise, with NOUM on,
      // an УМ row with a zero amount is reported on the payment code.
      if (calc_) {
        if (s_ != line2) Error(box47::kSpecifics, 101, line2);
      } else if (rt_.GTDSetup.NOUM && TextToFloat(Field(box47::kAmount)) == 0) {
        Error(box47::kCode, 305);
      }
    } else if (!Proc("53") && Proc("40") && (Prev("21") || Prev("53")) && mode_ != 1) {
      if (!earlier_) {
        // The first row shows how the earlier procedure was secured, УР after 21 and УН after 53;
        // the rows after it may have any code of the paid list.
        const std::string expected = Prev("21") ? "УР"_w : "УН"_w;
        if (s_ != expected) Error(box47::kSpecifics, 101, expected);
      } else if (!InExactListGTD(s_, paid)) {
        Error(box47::kSpecifics, 101, line2);
      }
    } else if (!Proc("53")) {
      const std::string& sr = rate_.PaySpecifics;
      const bool conditional = InExactListGTD(sr, "УН,УР"_w);
      if (mode_ == 2) {
        // A rate with a plus takes two rows, so for "10%+0.5 EUR/KG" the second row is still
        // judged as a first one and the third falls under the rule for later rows.
        const int terms = t_.find('+') != std::string::npos ? 1 : 0;
        if (rows_.PriorCount(pos_) > terms) {
          if (!InExactListGTD(s_, paid)) Error(box47::kSpecifics, 101, conditional ? "УМ"_w : line2);
        } else if (conditional) {
          if (!InExactListGTD(s_, "УН,УР"_w)) Error(box47::kSpecifics, 101, sr);
        } else if (sr == "ИУ"_w) {
          // A preference turns the expected ИУ into УН. A preference beginning with "О" does not
          // do so by itself, only if the applied rates differ.
          const bool preference =
              AppliedDiffers1() || AppliedDiffers2() || (!rate_.Pref.empty() && !PrefBeginsWith("О"_w));
          if (preference) {
            if (s_ != "УН"_w) Error(box47::kSpecifics, 101, "УН"_w);
          } else if (s_ != sr && !InExactListGTD(s_, "ОП,РП"_w)) {
            Error(box47::kSpecifics, 101, sr);
          }
        }
      } else if (s_ != sr) {
        // УН and УР may stand for each other. ИУ may be replaced by ОП, РП or ВУ, where mode 2
        // above allows just the first two.
        const bool bothConditional = conditional && InExactListGTD(s_, "УН,УР"_w);
        const bool paidOther = sr == "ИУ"_w && InExactListGTD(s_, "ОП,РП,ВУ"_w);
        if (!bothConditional && !paidOther) Error(box47::kSpecifics, 101, sr);
      }
    } else if (threePct_) {
      const int part = group_ == kGroupExcises ? 3 : group_;
      // The preference code is read by parts, excises in part 3; a group outside 1 to 4 falls back
      // to part 1. The mark for no preference is one letter in the excise part and two in the
      // others.
      const std::string prefPart = GetPreferencePart(goods_.PreferenceCode, part < 1 || part > 4 ? 1 : part);
      const bool none = group_ == kGroupExcises ? prefPart == "О"_w : prefPart == "ОО"_w;
      const std::string expected = none ? "ВВ"_w : rt_.GTDSetup.UMtoVV ? "УМ"_w : "УН"_w;
      if (s_ != expected) Error(box47::kSpecifics, 101, expected);
    } else if (s_ != "УР"_w) {
      Error(box47::kSpecifics, 101, "УР"_w);
    }
    const TCheckDoc* doc = unit_.Doc;
    // ВУ needs a document in one of the accepted states. With no document the state is 0, which is
    // not among them, so ИУ is demanded.
    if (s_ == "ВУ"_w && !IsValidEdStat(doc ? doc->EdStat : 0)) Error(box47::kSpecifics, 101, "ИУ"_w);
  }

  // One alternative rate line (2 or 3) holding the term.
  void CheckAltLine(const std::string& term, std::string_view rateBox, std::string_view kindBox,
                    std::string_view currencyBox, std::string_view unitBox, std::string_view factorBox) {
    // The number is read from the term's text and compared to eight places, while kind, currency
    // and unit come from its parsed base.
    const double value = ParseNumber(rt_, term);
    const TRateBase base = GetRateBase(rt_, goods_, term, rate_.BaseSpecifics, rate_.BaseLetter);
    const std::string declared = Field(rateBox);
    if (declared.empty())
      Error(rateBox, 1, FloatToText(value));
    else if (Differs(rt_, 8, TextToFloat(declared), value))
      Error(rateBox, 101, FloatToText(value), CopyOrder(rate_.Order));
    if (Field(kindBox) != base.Mark) Error(kindBox, 101, base.Mark);
    if (base.Mark != "*")
      MustBeEmpty({currencyBox, unitBox, factorBox}, 310);
    else
      CheckSpecificLine(currencyBox, unitBox, factorBox, base.Currency, base.Unit);
  }

  void CheckLines2And3() {
    if (!calc_) return;
    // No alternative line is expected for three per cent rows or when ChooseRate left none, and
    // then all thirteen fields must be blank.
    if (threePct_ || f_.empty()) {
      MustBeEmpty({box47::kLine2Mark, box47::kRate2, box47::kRateKind2, box47::kRateCurrency2, box47::kRateUnit2,
                   box47::kUnitFactor2, box47::kAppliedLine, box47::kRate3, box47::kRateKind3,
                   box47::kRateCurrency3, box47::kRateUnit3, box47::kUnitFactor3, box47::kLine3Sign},
                  2);
      return;
    }
    if (Field(box47::kLine2Mark) != "<") Error(box47::kLine2Mark, 101, "<");
    const TSplit split = SplitRate(f_);
    std::string line2 = f_;
    std::string line3;
    if (split.Composite) {
      line2 = split.Right;
      line3 = split.Left;
      if (Differs(rt_, 2, TextToFloat(Field(box47::kRate2)), ParseNumber(rt_, split.Right)) &&
          Differs(rt_, 2, TextToFloat(Field(box47::kRate3)), ParseNumber(rt_, split.Left)))
        std::swap(line2, line3);
    }
    CheckAltLine(line2, box47::kRate2, box47::kRateKind2, box47::kRateCurrency2, box47::kRateUnit2,
                 box47::kUnitFactor2);
    // The mark is "1" when rate 1 applies and "0" when the larger rate 2 does, as ChooseRate set
    // it.
    if (Field(box47::kAppliedLine) != z2_) Error(box47::kAppliedLine, 101, z2_);
    if (split.Composite) {
      CheckAltLine(line3, box47::kRate3, box47::kRateKind3, box47::kRateCurrency3, box47::kRateUnit3,
                   box47::kUnitFactor3);
      const std::string sign = split.Minus ? "-" : "+";
      if (Field(box47::kLine3Sign) != sign) Error(box47::kLine3Sign, 101, sign);
    } else {
      MustBeEmpty({box47::kRate3, box47::kRateKind3, box47::kRateCurrency3, box47::kRateUnit3, box47::kUnitFactor3,
                   box47::kLine3Sign},
                  2);
    }
  }

  void CheckWholeNumber() {
    const std::string value = Field(box47::kWholeNumber);
    // The fourth character of the payment code decides whether the box is required; a code shorter
    // than four characters never requires it.
    const bool required = code_.size() >= 4 && InExactListGTD(code_.substr(3, 1), "1,2,3,4");
    if (!required) {
      if (!value.empty()) Error(box47::kWholeNumber, 2);
      return;
    }
    if (value.empty()) {
      // An empty box is no number either.
      Error(box47::kWholeNumber, 1);
      Error(box47::kWholeNumber, 8);
    } else if (!IsNumber(value)) {
      Error(box47::kWholeNumber, 8);
    } else {
      // A fraction passes: the value is compared with 999 as it stands.
      if (TextToFloat(value) > 999) Error(box47::kWholeNumber, 299);
    }
  }

  TRuntime& rt_;
  TGtdUnit& unit_;
  const TGtdInfo& info_;
  const TGtdTovar& goods_;
  const TPaymentRowIndex& rows_;
  const TStavka& rate_;
  const int group_;
  const int mode_;
  TDBFFile& table_;

  // Set by ReadRow and left alone afterwards: the row's code, its specifics and its position in
  // the row index.
  std::string code_, s_;
  int pos_ = -1;
  bool earlier_ = false, threePct_ = false, firstRow_ = false, calc_ = false;
  std::string r1_, r2_, r3_;
  std::string t_, f_, z2_;
  // The expected amount, rate value and base, all from the same evaluation in EvalInto.
  double e_ = 0, d_ = 0, i_ = 0;
  // Reported in the amount box, and only when the expected amount is zero.
  int h_ = 0;
  bool n_ = false;
  std::string x_, k_, u_, c_;
};

}  // namespace

void CheckPaymentLineGTD(TRuntime& rt, TGtdUnit& unit, const TGtdTovar& goods, const TPaymentRowIndex& rows,
                         const TStavka& rate, int group, int rowsMode) {
  // TLineCheck dereferences both in its constructor, so they have to be tested here.
  if (!unit.Info || !unit.Table(TGtdTable::PlatR)) return;
  TLineCheck(rt, unit, goods, rows, rate, group, rowsMode).Run();
}

}  // namespace ferian
