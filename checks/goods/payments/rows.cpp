// One box-47 row of a goods item: its payment code valid and allowed for
// the procedure, the payment expected by the item's rates, the number of
// rows the payment may take, then the calculation fields (line.cpp); rows
// that carry an amount only have their own rules.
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
#include "checks/goods/payments/declared.h"
#include "checks/goods/payments/model.h"
#include "checks/goods/payments/rowindex.h"
#include "checks/goods/tariff/box33.h"
#include "core/dbf/dbf.h"
#include "core/findings/adderror.h"
#include "core/findings/checkdoc.h"
#include "core/refs/reflookup.h"
#include "core/text/text.h"
#include "core/text/textutil.h"
#include "core/text/w1251.h"
#include "core/zorvel/docslist.h"

namespace ferian {

using namespace box47rules;

namespace {

// Every calculation field of a row: bases, the three rate lines, amount.
constexpr std::string_view kCalcFields[] = {
    box47::kBase,         box47::kRateCurrency, box47::kRateUnit,  box47::kUnitFactor,   box47::kLine2Mark,
    box47::kAmount,       box47::kRate2,        box47::kRateKind2, box47::kRateCurrency2, box47::kRateUnit2,
    box47::kUnitFactor2,  box47::kAppliedLine,  box47::kRate3,     box47::kRateKind3,    box47::kRateCurrency3,
    box47::kRateUnit3,    box47::kUnitFactor3,  box47::kLine3Sign};

// The fields an amount-only row leaves empty.
constexpr std::string_view kAmountOnlyEmpty[] = {
    box47::kBase,          box47::kBaseCurrency, box47::kRate,          box47::kRateKind,   box47::kRateCurrency,
    box47::kRateUnit,      box47::kUnitFactor,   box47::kLine2Mark,     box47::kRate2,      box47::kRateKind2,
    box47::kRateCurrency2, box47::kRateUnit2,    box47::kUnitFactor2,   box47::kAppliedLine, box47::kRate3,
    box47::kRateKind3,     box47::kRateCurrency3, box47::kRateUnit3,    box47::kUnitFactor3, box47::kLine3Sign};

// Only the low five bits of EdStat count, so 38 (32 + 6) passes as 6. Without a document the
// status is taken as 0, which is not valid.
bool IsValidEdStat(const TGtdUnit& unit) {
  const int low = (unit.Doc ? unit.Doc->EdStat : 0) & 31;
  return low == 6 || low == 7 || low == 12 || low == 17;
}

// Puts the payment label and the current table back on every way out.
class TRowScope {
 public:
  TRowScope(TRuntime& rt, TDBFFile* table) : rt_(rt), table_(table) {}
  ~TRowScope() {
    rt_.CheckState.GoodsLabel.clear();
    rt_.CheckState.CurrentTable = table_;
  }
  // A copy would run the destructor a second time and clear the label while the row is still being
  // checked.
  TRowScope(const TRowScope&) = delete;
  TRowScope& operator=(const TRowScope&) = delete;

 private:
  TRuntime& rt_;
  TDBFFile* table_;
};

// Checks the record on which the payment table stands. Run reads the code, specifics and position
// first, since the other methods work from these members, and then hands the row to one of three
// paths: ComponentsRow, RateRow or OtherRow. Findings go through Error; where it stands in a
// return, the rest of that path is skipped. The object holds references only and must not outlive
// its arguments.
class TRowsCheck {
 public:
  // Info and the payment table are dereferenced here without a test; CheckPaymentRowsGTD makes
  // sure of both before it creates the object.
  TRowsCheck(TRuntime& rt, TGtdUnit& unit, TGtdTovar& goods, const TPaymentRowIndex& rows,
             std::vector<TStavka>& rates)
      : rt_(rt), unit_(unit), info_(*unit.Info), goods_(goods), rows_(rows), rates_(rates),
        table_(*unit.Table(TGtdTable::PlatR)) {}

  void Run() {
    code_ = Field(box47::kCode);
    s_ = Field(box47::kSpecifics);
    pos_ = rows_.PositionOf(table_.RecNo());
    rt_.CheckState.GoodsLabel = "Платеж: "_w + code_;
    const int group = GetPaymentGroup(rt_, code_);
    rt_.CheckState.CurrentTable = &table_;
    // With list declaring, payment rows belong to goods item 1 only, so a row of a later item gets
    // this one finding and nothing else.
    if (info_.ListDeclaring && goods_.GoodsNo > 1) return Error(box47::kCode, 308);
    // Later steps rely on the four characters: OtherRow takes the fourth one with substr, which
    // would throw on a code shorter than three.
    if (code_.size() != 4)
      return Error(box47::kCode, 590, code_,
                   Link("10sr0378", "Решение 378 Комиссии ТС от 20.09.10 (Классификаторы используемые для "_w
                                    "заполнения ДТ)"_w));
    if (!CodeListed()) return;
    const bool components = ComponentsDocument();
    if (Import() && Proc("80") && code_ != payfamily::kCustomsFee) return Error(box47::kCode, 302);
    if (components) return ComponentsRow();
    // Fees take the rate path whatever the previous procedure is; duties, excises and VAT do so
    // unless it is 78. The range test relies on these groups being numbered 2 to 4 without a gap.
    if (group == kGroupFees || (group >= kGroupDuties && group <= kGroupVat && !Prev("78")))
      return RateRow(group);
    OtherRow();
  }

 private:
  std::string Field(std::string_view name) const { return PaymentRowField(table_, name); }
  void Error(std::string_view box, int code, std::string_view text = {}, TOrderPtr link = nullptr,
             std::uint8_t level = 0) {
    // The helpers work with other tables too, so the payment table is made current again before
    // each finding on a row.
    rt_.CheckState.CurrentTable = &table_;
    AddError(rt_, box, code, text, std::move(link), level);
  }
  bool Import() const { return info_.Direction == "ИМ"_w; }
  bool Export() const { return info_.Direction == "ЭК"_w; }
  bool Proc(std::string_view p) const { return info_.Procedure == p; }
  bool Prev(std::string_view p) const { return info_.PrevProcedure == p; }

  // Step 4: the code stands in 47_1.Dbf (reported there), or is the duty
  // code 2030 of procedure 60 from 2018.
  bool CodeListed() {
    TRefCheckOptions options;
    const bool listed = CheckPaymentCodeRef(rt_, options, BoxKey(box47::kCode), info_.DeclDate);
    rt_.CheckState.CurrentTable = &table_;
    // Both dates are texts with the year first, so comparing them as strings compares them as
    // dates.
    return listed || (code_ == "2030" && Proc("60") && DateTextToYmd(info_.DeclDate) >= "20180101");
  }

  bool ComponentsDocument() {
    if (info_.DeclType != "ЗКТ"_w) return false;
    TDBFFile* docs = unit_.Table(TGtdTable::TechD);
    if (!docs) return false;
    const int saved = docs->RecNo();
    // With list declaring the documents are looked up under goods item 1, whichever item is being
    // checked. The search moves the record of the documents table, hence the saved number around
    // it.
    const bool found = LocateDoc44Row(*docs, "07031,07032,07033,07034,07042",
                                      info_.ListDeclaring ? 1 : goods_.GoodsNo, TDoc44Codes::List);
    if (saved >= 1) docs->GoToRecord(saved);
    return found;
  }

  void ComponentsRow() {
    if (!InPaymentFamily(code_, payfamily::kAmountOnly))
      return Error(box47::kCode, 302, {}, Link("11pr0206", "Приказ 206 от 04.02.11 (Поставка компонентов)"_w));
    // For the items after the first, the code is the only thing checked.
    if (goods_.GoodsNo != 1) return;
    // The first row of a code and specifics pair gets the full amount-only check; each later row
    // with the same pair is reported as a repeat instead.
    const bool earlier = rows_.PriorWith(pos_, code_, s_);
    if (rows_.CountCodeSpecifics(code_, s_) < 2 || !earlier)
      CheckAmountOnlyRowGTD(rt_, unit_, code_);
    else
      Error(box47::kCode, 305);
  }

  // Step 8 on: a payment of the goods item's rates.
  void RateRow(int group) {
    // The list of payments to fill is searched by the old form of the code, while the rest of the
    // method goes on with the code as declared.
    const std::string listCode = NewToOldPaymentCode(code_);
    if (!HasCodePrefix(listCode, unit_.FillPayments)) {
      if (code_ == payfamily::kCustomsFee && unit_.ChosenRegime && unit_.ChosenRegime->Key == "QV_ЭКТС"_w &&
          (unit_.Info && IsAllOilProducts(rt_, *unit_.Info)))
        return Error(
            box47::kCode, 302, {},
            Link("11ps0529", "Постановление Правительства РФ N 529 от 01.07.11 (Об отмене контроля)"_w),
            InExactListGTD(s_, "УН,УМ"_w) ? 2 : 0);
      return Error(box47::kCode, 302);
    }
    // Codes of the special, anti-dumping and countervailing families take the fixed part "ОО", so
    // the item's preference code does not affect them in the tests below.
    const std::string part = InPaymentFamily(code_, payfamily::kPrefPartOO)
                                 ? std::string("ОО"_w)
                                 : GetPreferencePart(goods_.PreferenceCode, group);
    // The mode is the number of row sets the payment may take: 1 for a single calculation, 2 when
    // a second one may stand beside it. The first condition below that holds settles it, and
    // AdjustMode may still change it once the rate is known.
    int mode = 1;
    const int kind = GetPaymentKind(rt_, code_);
    if (group == kGroupExcises ? !InExactListGTD(part, "О,-"_w) : !InExactListGTD(part, "ОО,ПВ--"_w))
      mode = 2;
    else if (group != kGroupFees && Proc("53"))
      mode = 2;
    else if ((kind == 3 || kind == 7) && Proc("40") && Prev("21"))
      mode = 2;
    else if (Proc("40") && Prev("53") && rows_.CountCode(code_) > 1)
      mode = 2;
    else if (rows_.HasCodeWithSpecificsIn(code_, "ОП,РП"_w))
      mode = 2;
    // A fee has no rate to look up, so its check ends here; it may stand only under goods item 1.
    if (code_ == payfamily::kCustomsFee) {
      if (goods_.GoodsNo != 1) Error(box47::kCode, 303);
      return;
    }
    // For the three special duty families the search is widened to the whole family. A row with
    // 2140 can thus meet a rate of kind 2040, and the difference in code is reported further down
    // instead of the payment being refused as having no rate.
    std::string family = code_;
    for (std::string_view f : {payfamily::kSpecialDuties, payfamily::kAntiDumpingDuties,
                               payfamily::kCountervailingDuties})
      if (InPaymentFamily(code_, f)) family = std::string(f);
    TStavka* rate = nullptr;
    // The first fitting rate wins, so the order of the rates matters when several belong to one
    // family.
    for (TStavka& candidate : rates_)
      if (InPaymentFamily(Trim(candidate.Kind), family)) {
        rate = &candidate;
        break;
      }
    if (!rate) return Error(box47::kCode, 302);
    const bool zero = ParseNumber(rt_, rate->Rate1) == 0;
    // A preference that starts with "-" on a rate other than zero means that the payment must not
    // be declared. A zero rate is left to ZeroRate, whatever its preference.
    if (!zero && rate->Pref.rfind('-', 0) == 0) {
      TOrderPtr link;
      if (IsReimportFeeOnlyGTD(rt_, unit_, goods_))
        link = Link("14p03022", "Письмо ФТС России N 05-18/М-3022 от 26.06.14 (Особенноси заполнения гр.47 при "_w
                                "реимпорте)"_w);
      rt_.CheckState.CurrentTable = &table_;
      return Error(box47::kCode, 302, {}, std::move(link));
    }
    if (zero) return ZeroRate();
    if (Trim(rate->Kind).empty()) rate->Kind = code_;
    const TStavka& applied = *rate;
    // The order matters from here on: the final mode decides which rate text applies, and the text
    // decides the number of terms and so of rows.
    mode = AdjustMode(applied, mode);
    const std::string t = AppliedRate(applied, mode);
    const int terms = CountTerms(t);
    const int earlier = rows_.PriorCount(pos_);
    const int all = rows_.CountCode(code_);
    // Only the first row of the code looks for missing rows, so a shortage is not reported again
    // for each row.
    if (earlier == 0 && all < mode * terms) MissingRows(applied, mode, terms, all);
    // This is the highest number of earlier rows, one less than the rows allowed. With mode 2 and
    // a rate such as "5+2" (two terms) it is 3, so four rows may stand; when the rate's specifics
    // are neither "ИУ" nor "ТР", it drops to 2 and the fourth row is one too many.
    int allowed = mode * terms - 1;
    if (mode == 2 && !InExactListGTD(applied.PaySpecifics, "ИУ,ТР"_w)) allowed -= terms - 1;
    if (earlier > allowed) return Error(box47::kCode, 305);
    if (code_ != Trim(applied.Kind)) Error(box47::kCode, 101, Trim(applied.Kind));
    CheckPaymentLineGTD(rt_, unit_, goods_, rows_, applied, group, mode);
    rt_.CheckState.CurrentTable = &table_;
    if (!Field(box47::kRowNumber).empty()) Error(box47::kRowNumber, 2);
  }

  void ZeroRate() {
    // A filled rate box means the row claims a payment that the zero rate does not give, and that
    // one finding is enough. With the box empty, the row is held to the form of a zero-rate row:
    // calculation fields empty, both currencies 643, specifics "ИУ".
    if (!Field(box47::kRate).empty()) return Error(box47::kCode, 302);
    Error(box47::kCode, 337);
    for (std::string_view box : kCalcFields)
      if (!Field(box).empty()) Error(box, 336);
    for (std::string_view box : {box47::kBaseCurrency, box47::kAmountCurrency})
      if (Field(box) != kNationalCurrency) Error(box, 101, kNationalCurrency);
    if (s_ != "ИУ"_w) Error(box47::kSpecifics, 101, "ИУ"_w);
  }

  int AdjustMode(const TStavka& rate, int mode) {
    // Procedure 53 keeps the mode chosen in RateRow. Otherwise the rules below run in order and a
    // later one overrides an earlier one; the last, for VAT under 40 after 21, sets the mode both
    // ways.
    if (Proc("53")) return mode;
    if (GetPaymentSpecifics(rt_, code_, unit_.FillPayments) == "УР"_w && !rt_.GTDSetup.NOUMFORUR) mode = 1;
    // An empty Applied1 means there are no separate applied rates, so nothing can differ then.
    const bool differs = !rate.Applied1.empty() && (rate.Applied1 != rate.Rate1 || rate.Applied2 != rate.Rate2);
    if (code_ == payfamily::kVat && differs && rate.PaySpecifics == "ИУ"_w && rate.Pref.rfind("Л"_w, 0) == 0)
      mode = 1;
    if (code_ == "2010" && rate.Pref == "ВТ"_w && rate.PaySpecifics == "ИУ"_w && rt_.GTDSetup.VN2lines == 0)
      mode = 1;
    if (Proc("40") && Prev("21") && code_ == payfamily::kVat) mode = rt_.GTDSetup.NDSPer2 ? 2 : 1;
    return mode;
  }

  double Amount(const TStavka& rate, const std::string& text) {
    // A fresh block for each call keeps the result of one rate text from leaking into the next;
    // the amount is read back from it after the evaluation.
    TRateEvalBlock block;
    block.Places = 2;
    block.FirstRow = true;
    block.Group = GetPaymentGroup(rt_, code_);
    block.BasePrice = rate.BasePrice;
    block.Specifics = s_;
    block.Code = code_;
    EvalRateExpressionGTD(rt_, unit_, goods_, text, rate.BaseSpecifics, rate.BaseLetter, block);
    rt_.CheckState.CurrentTable = &table_;
    return block.Amount;
  }

  // Step 8.8: the rate text that applies.
  std::string AppliedRate(const TStavka& rate, int mode) {
    const bool pref = UsesPrefRatesGTD(mode, s_, rate);
    const std::string& r1 = pref ? rate.Applied1 : rate.Rate1;
    const std::string& r2 = pref ? rate.Applied2 : rate.Rate2;
    // Without a second rate there is nothing to compare, so the amounts are not evaluated.
    if (rate.Rate2.empty() && rate.Applied2.empty()) return r1;
    const double a1 = Amount(rate, r1);
    const double a2 = r2.empty() ? 0 : Amount(rate, r2);
    // The larger of the first two amounts wins, and the first on a tie; the third rate then caps
    // the second. With amounts 100, 150 and 120 the third applies; with 100, 150 and 160, or a
    // third of 0, the second does.
    if (a2 <= a1) return r1;
    const std::string r3 = pref && !rate.Applied3.empty() ? rate.Applied3 : rate.Rate3;
    const double a3 = r3.empty() ? 0 : Amount(rate, r3);
    return a3 != 0 && a3 < a2 ? r3 : r2;
  }

  // Counts the runs of characters between signs: "5+2" gives 2, and "-5" gives 1 because a leading
  // sign opens no term. Empty text counts as 1, so the row limits built from it never fall to
  // zero.
  static int CountTerms(std::string_view text) {
    int terms = 0;
    bool inWord = false;
    for (const char c : text) {
      const bool separator = c == '+' || c == '-';
      if (!separator && !inWord) ++terms;
      inWord = !separator;
    }
    return terms == 0 ? 1 : terms;
  }

  // Step 8.10: the first row of a payment that needs more rows.
  void MissingRows(const TStavka& rate, int mode, int terms, int all) {
    bool missing = true;
    // A rate of two terms needs a second row with the same code and specifics after this one. Once
    // its lack is reported, the search for the second calculation goes on only if this is the sole
    // row of the code.
    if (terms == 2 && InExactListGTD(s_, "ИУ,УН,УР,ОП,РП"_w) && !rows_.NextWith(pos_, code_, s_)) {
      Error("47", 734);
      missing = false;
    }
    if (mode != 2 || !(missing || all == 1)) return;
    TCheckState& state = rt_.CheckState;
    state.ObjectText = rt_.GTDSetup.G47Line2Code;
    const bool differs = !rate.Applied1.empty() && (rate.Applied1 != rate.Rate1 || rate.Applied2 != rate.Rate2);
    if (Proc("53")) {
      if (all < 3) return Error("47", 701);
    } else if (InExactListGTD(s_, "ОП,РП"_w)) {
      return Error("47", 681);
    } else if (InExactListGTD(s_, "УН,УР"_w)) {
      if (differs && InExactListGTD(rate.PaySpecifics, "ИУ,ТР"_w)) return Error("47", 681);
      state.ObjectText = "УМ"_w;
      // The minimum agrees with the limit in RateRow for rates without "ИУ" or "ТР": with two
      // terms it is 2 * 2 - 2 + 1 = 3 rows, with one term 2.
      if (!rt_.GTDSetup.NOUM && all < mode * terms - terms + 1) return Error("47", 681);
    } else if (InExactListGTD(s_, "ИУ,УМ"_w)) {
      state.ObjectText = "УН"_w;
      return Error("47", 682);
    }
    // Reached only when nothing was reported above, so that the text prepared for a finding does
    // not stay in the check state.
    state.ObjectText.clear();
  }

  // Step 9: a payment outside the rates (group 0, or previous procedure 78).
  void OtherRow() {
    if (InPaymentFamily(code_, payfamily::kAmountOnly)) return CheckAmountOnlyRowGTD(rt_, unit_, code_);
    const bool excepted = (Import() && Proc("40") && Prev("53")) || (Export() && Proc("10") && Prev("23"));
    // The fourth character is tested, so 5013 is reported and 5010 is not. The check goes on after
    // this finding.
    if (!excepted && !IsValidEdStat(unit_) && info_.DeclType != "НВТ"_w &&
        InExactListGTD(code_.substr(3, 1), "1,2,3"))
      Error(box47::kCode, 302);
    // In a table without the base field this reads "0", so the tests of the rate kind run there as
    // well.
    const std::string base = PaymentRowBase(table_);
    const std::string kind = Field(box47::kRateKind);
    if (!base.empty()) {
      if (!IsNumber(base)) {
        Error(box47::kBase, 8);
      } else if (kind == "*") {
        TRefCheckOptions options;
        CheckRefValues(rt_, "Currency.dbf", {"Code"}, {BoxKey(box47::kRateCurrency)}, info_.DeclDate, options);
        options.ValidityRequired = true;
        CheckRefValues(rt_, "Units.dbf", {"Code"}, {BoxKey(box47::kRateUnit)}, info_.DeclDate, options);
        rt_.CheckState.CurrentTable = &table_;
        const double quantity = TextToFloat(base);
        if (InExactListGTD(Field(box47::kRateUnit), "796,715") && !IsWhole(quantity)) {
          // The finding carries a whole number to use instead, but at least 1: a base of 0.3
          // rounds to 0 and is given as "1".
          const double whole = Round(rt_, 0, quantity);
          Error(box47::kBase, 171, whole <= 0 ? std::string("1") : FloatToText(whole));
        }
      } else if (kind == "%" || kind.empty()) {
        // An ad valorem rate, or one without a kind, is not tied to a quantity, so the boxes that
        // describe a specific rate have to be empty.
        for (std::string_view box : {box47::kRateCurrency, box47::kRateUnit, box47::kUnitFactor})
          if (!Field(box).empty()) Error(box, 310);
      } else {
        Error(box47::kRateKind, 101);
      }
    }
    const std::string amount = Field(box47::kAmount);
    if (amount.empty()) {
      // An empty amount is no number either; with the specifics "УМ" it may
      // stay empty, and then it is not asked for as a number.
      if (s_ != "УМ"_w) {
        Error(box47::kAmount, 1);
        Error(box47::kAmount, 8);
      }
    } else if (!IsNumber(amount)) {
      Error(box47::kAmount, 8);
    }
    const std::string currency = Field(box47::kAmountCurrency);
    if (currency != kNationalCurrency) Error(box47::kAmountCurrency, currency.empty() ? 1 : 101, kNationalCurrency);
    TRefCheckOptions options;
    CheckRefValues(rt_, "47_5.Dbf", {"Code"}, {BoxKey(box47::kSpecifics)}, info_.DeclDate, options);
    rt_.CheckState.CurrentTable = &table_;
    if (s_ == "ВУ"_w && !IsValidEdStat(unit_)) Error(box47::kSpecifics, 101, "ИУ"_w);
    // The date only has to be present here; CheckAmountOnlyRowGTD also compares it with the
    // declaration date.
    if (Field(box47::kCalcDate).empty()) Error(box47::kCalcDate, 1, info_.DeclDate);
  }

  TRuntime& rt_;
  TGtdUnit& unit_;
  const TGtdInfo& info_;
  TGtdTovar& goods_;
  const TPaymentRowIndex& rows_;
  // Not const, because RateRow works on the entries in place through a non-const pointer.
  std::vector<TStavka>& rates_;
  TDBFFile& table_;
  std::string code_, s_;
  // Stays -1 when the record is not in the index; the row then counts as having no earlier rows,
  // and a search for later ones covers the whole item.
  int pos_ = -1;
};

}  // namespace

// Checks one row, not all of them: the caller places the payment table on the record and passes an
// index built for the same goods item. The scope object is created before the check so that its
// reset runs on each early return in Run.
void CheckPaymentRowsGTD(TRuntime& rt, TGtdUnit& unit, TGtdTovar& goods, const TPaymentRowIndex& rows,
                         std::vector<TStavka>& rates) {
  TDBFFile* table = unit.Table(TGtdTable::PlatR);
  if (!unit.Info || !table) return;
  TRowScope scope(rt, table);
  TRowsCheck(rt, unit, goods, rows, rates).Run();
}

// Serves both the components path and the rows outside the rates. It sets no label itself and
// leaves the payment table current. Unlike OtherRow, it reports an empty amount whatever the
// specifics are.
void CheckAmountOnlyRowGTD(TRuntime& rt, TGtdUnit& unit, std::string_view code) {
  TDBFFile* table = unit.Table(TGtdTable::PlatR);
  if (!unit.Info || !table) return;
  const TGtdInfo& info = *unit.Info;
  TCheckState& state = rt.CheckState;
  state.CurrentTable = table;
  const auto field = [&](std::string_view name) { return PaymentRowField(*table, name); };
  const std::string amount = field(box47::kAmount);
  if (amount.empty()) {
    // An empty amount is no number either.
    AddError(rt, box47::kAmount, 1);
    AddError(rt, box47::kAmount, 8);
  } else if (!IsNumber(amount)) {
    AddError(rt, box47::kAmount, 8);
  }
  const std::string currency = field(box47::kAmountCurrency);
  if (currency != kNationalCurrency) AddError(rt, box47::kAmountCurrency, currency.empty() ? 1 : 101, kNationalCurrency);
  TRefCheckOptions options;
  CheckRefValues(rt, "47_5.Dbf", {"Code"}, {BoxKey(box47::kSpecifics)}, info.DeclDate, options);
  state.CurrentTable = table;
  const std::string date = field(box47::kCalcDate);
  const auto link = [] { return Link("16bn0124", "Таможенный кодекс ЕАЭС (Статья 53)"_w); };
  if (date.empty())
    AddError(rt, box47::kCalcDate, 1, info.DeclDate);
  else if (DateTextToYmd(date) != DateTextToYmd(info.DeclDate))
    AddError(rt, box47::kCalcDate, 141, info.DeclDate, link());
  for (std::string_view box : kAmountOnlyEmpty) {
    if (field(box).empty()) continue;
    // The payment code goes into the check state before each finding, because the box name alone
    // does not tell which payment has to leave it empty.
    state.ObjectText = std::string(code);
    AddError(rt, box, 550);
  }
}

}  // namespace ferian
