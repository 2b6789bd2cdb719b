// Boxes 39, 40, 41 and 43 of a goods item: the quota, the previous
// documents, the quantity in the additional unit and the valuation method.
#include <memory>
#include <string>

#include "checklib/declaration/holders.h"
#include "checklib/declaration/payments.h"
#include "checklib/goods/pricelimits.h"
#include "checklib/numbers/chartests.h"
#include "checks/goods/frame/gate.h"
#include "checks/goods/frame/gtdunit.h"
#include "checks/goods/goods/box31.h"
#include "checks/goods/goods/goodsboxes.h"
#include "checks/goods/goods/goodsloop.h"
#include "checks/goods/header/headerboxes.h"
#include "core/dbf/dbf.h"
#include "core/dbf/dbfbase.h"
#include "core/findings/checkdoc.h"
#include "core/findings/adderror.h"
#include "core/findings/boxchecks.h"
#include "core/refs/reflookup.h"
#include "core/startup/runtime.h"
#include "core/text/numdates.h"
#include "core/text/text.h"
#include "core/text/w1251.h"

namespace ferian {

namespace {

// G3911 holds a currency code and G3912 a unit code; G392 is the short name that belongs to
// whichever of the two is used.
constexpr std::string_view kQuotaBoxes[] = {"G39", "G3911", "G3912", "G392"};
// The quantity, the code of its unit and the name of that unit; rules that want box 41 empty test
// the three together.
constexpr std::string_view kAddUnitBoxes[] = {"G31_7", "G41A", "G31_71"};

// The link of the rules on ship's supplies (import) or of the instruction.
TOrderPtr SuppliesOrInstructionLink(const TGtdInfo& info) {
  // The caller owns the link and must keep it until the check that gets the raw pointer has
  // returned.
  if (info.Direction == "ИМ"_w)
    return MakeLinkGTD("08pr1004", "Приказ 1004 от 15.08.08 (изменения в режим Перемещение припасов)"_w);
  return MakeLinkGTD("10sr0257", "Решение 257 от 20.05.10 (Инструкции по заполнению ДТ)"_w);
}

// An exact comparison: 3 equals its rounded value, while 2.5 rounds to 2 and fails.
bool IsWholeNumber(double value) { return RoundHalfEven(value) == value; }

// A box-44 row of the goods item with the code (or one of the codes of a list).
bool HasItemDoc44(TGtdUnit& unit, std::string_view codes, int goodsNo, TDoc44Codes form) {
  // Without a box-44 table the answer is false, as if the item had no such document.
  TDBFFile* docs = unit.Table(TGtdTable::TechD);
  return docs && LocateDoc44Row(*docs, codes, goodsNo, form);
}

}  // namespace

// ---- box 39 ------------------------------------------------------------------------

void CheckQuotaBox39GTD(TRuntime& rt, TGtdUnit& unit, TGtdTovar& goods, TGoodsLoopState&) {
  const TGtdInfo& info = *unit.Info;
  // The cases run from the ones where the box must stay empty to the ones where it is read; each
  // of the early cases ends the check.
  if (info.Procedure == "00") {
    const TOrderPtr link = SuppliesOrInstructionLink(info);
    ReportFilledBoxGTD(rt, unit, "39", 342, link.get(), {});
    return;
  }
  if (IsEventGoodsGTD(info, goods)) {
    rt.CheckState.ObjectText = EventGoodsText();
    const TOrderPtr link = EventGoodsLink();
    ReportFilledBoxGTD(rt, unit, "39", 27, link.get(), {});
    return;
  }
  if (info.DeclType == "НВТ"_w && IsBoxEmptyGTD(rt, unit, "39", goods.GoodsNo)) return;
  // A borrowed pointer that stays with the goods item. AddError takes ownership of its order, so
  // it is given a copy below.
  const TOrder* quotaOrder = goods.QuotaOrder.get();
  // A quota is accepted only under the listed procedures, and there only with document 01011 or a
  // QuotaState other than 0. Otherwise all four boxes must be empty.
  if (!InListGTD(info.Procedure, "10,40,52,91,78") ||
      (!HasItemDoc44(unit, "01011", goods.GoodsNo, TDoc44Codes::Single) && goods.QuotaState == 0)) {
    CheckEmptyBoxes(rt, true, kQuotaBoxes, 274, 0, quotaOrder, {});
    return;
  }
  // A silent test for all four boxes being empty. QuotaState then decides: 2 gives 657, 1 gives
  // 273, and 0, reached through document 01011 alone, gives nothing.
  if (CheckEmptyBoxes(rt, false, kQuotaBoxes, 0, 0, nullptr, {})) {
    if (goods.QuotaState == 2) AddError(rt, "G39", 657, {}, CopyOrder(quotaOrder));
    if (goods.QuotaState == 1) AddError(rt, "G39", 273, {}, CopyOrder(quotaOrder));
    return;
  }
  if (CheckRequiredBoxes(rt, true, {"G39"}, 1, 0, nullptr) &&
      CheckNumericBoxes(rt, true, {"G39"}, TNumericMode::AnyNumber, 8)) {
    // Pieces are counted whole only when no currency is given, since G3912 names the unit only
    // then. For 2.5 in unit 796 the proposed text is "2".
    const double quota = TextToFloat(GoodsFieldGTD(rt, "G39"));
    if (Trim(GoodsFieldGTD(rt, "G3911")).empty() && InListGTD(Trim(GoodsFieldGTD(rt, "G3912")), "796,715") &&
        !IsWholeNumber(quota))
      AddError(rt, "G39", 171, WholeCountTextGTD(quota));
  }
  TRefCheckOptions report;
  // A filled currency code turns the box into a value quota: the code and the name are looked up
  // as a pair among currencies and the unit code must be empty. Otherwise the pair is looked up
  // among units, as of the declaration date.
  if (!Trim(GoodsFieldGTD(rt, "G3911")).empty()) {
    CheckRefValues(rt, "Currency.dbf", {"Code", "ShName"}, {BoxKey("G3911"), BoxKey("G392")}, {}, report);
    CheckEmptyBoxes(rt, true, {"G3912"}, 2, 0, nullptr, {});
  } else {
    CheckRefValues(rt, "Units.dbf", {"Code", "Name10"}, {BoxKey("G3912"), BoxKey("G392")}, info.DeclDate, report);
  }
  // Reached with QuotaState 0 only when document 01011 is present. The filled boxes are then
  // reported under the same number as above, with 2 in place of 0.
  if (goods.QuotaState == 0) CheckEmptyBoxes(rt, true, kQuotaBoxes, 274, 2, quotaOrder, {});
}

// ---- box 40 ------------------------------------------------------------------------

// The kind of previous document that box 40 of the item expects: "01",
// "10", "11", "20" or none.
std::string PrevDocKindGTD(const TGtdInfo& info, std::string_view prevProcedure) {
  // The first condition that holds wins, so a previous procedure other than "00" outranks the
  // declaration type.
  std::string kind;
  if (!prevProcedure.empty() && prevProcedure != "00")
    kind = "01";
  else if (info.Procedure == "31" || info.Procedure == "60")
    kind = "01";
  else if (InListGTD(info.DeclType, "ПВД,ПДЗ,ДВД"_w))
    kind = "10";
  else if (info.DeclType == "ВДТ"_w)
    kind = "20";
  else if (info.ComponentsDelivery && info.LastComponent)
    kind = "11";
  // Takes "01" back where the direction and the previous procedure do not fit together. An import
  // after "40" ends with an empty kind and does not fall back to the later cases. Box 37 refuses
  // the same pairs with finding 219.
  if (kind == "01") {
    const bool import = info.Direction == "ИМ"_w;
    if ((!import && (prevProcedure == "10" || prevProcedure == "31")) ||
        (import && (prevProcedure == "40" || prevProcedure == "60")))
      kind.clear();
  }
  return kind;
}

void CheckPrevDocsBox40GTD(TRuntime& rt, TGtdUnit& unit, TGtdTovar& goods, TGoodsLoopState&) {
  const TGtdInfo& info = *unit.Info;
  // Characters 3 and 4 of the item's own code, counted from 1: "4010000" gives "10". The
  // declaration's previous procedure stands in only when the item has none.
  std::string prevProcedure = Trim(Copy(goods.ProcedureCode, 3, 2));
  if (prevProcedure.empty()) prevProcedure = info.PrevProcedure;
  const std::string kind = PrevDocKindGTD(info, prevProcedure);
  // Documents can be expected without a known kind: rows on item 1 are enough for that, unless the
  // previous procedure is "00". The table check below then receives an empty kind.
  const bool expected = !kind.empty() || (!unit.GoodsRowsOf(TGtdTable::PredD, 1).empty() && prevProcedure != "00");
  const auto rows = unit.GoodsRowsOf(TGtdTable::PredD, goods.GoodsNo);
  TDBFFile* prevDocs = unit.Table(TGtdTable::PredD);
  if (!rows.empty() && prevDocs) {
    if (expected) {
      CheckPrevDocsTableGTD(rt, unit, kind, goods.GoodsNo);
      return;
    }
    // The finding belongs to a row of the previous documents, so that table is made current and
    // placed on the item's first row. The goods table must be put back, since later box checks
    // read their fields through the current table.
    TCheckState& state = rt.CheckState;
    TDBFFile* saved = state.CurrentTable;
    state.CurrentTable = prevDocs;
    prevDocs->GoToRecord(rows.front());
    AddError(rt, "G40_3", 332);
    state.CurrentTable = saved;
    return;
  }
  // An item without rows is in order when none are expected or when the declaration type is НВТ.
  if (!expected || info.DeclType == "НВТ"_w) return;
  // Trimmed: a reference served by the database pads it to the column's width.
  const std::string name = Trim(GetRefFieldValue(rt, "T_Doc.Dbf", {"Kod"}, {LiteralKey(kind)}, "Naim"));
  // This looks at the declaration's previous procedure, not the item's; under procedure 31 with a
  // neutral one the finding is raised at level 2 instead of 0.
  const bool warning = info.Procedure == "31" && IsNeutralPrevProcedure(info.Procedure, info.PrevProcedure);
  AddError(rt, "40", 225, name, nullptr, warning ? 2 : 0);
}

// ---- box 41 ------------------------------------------------------------------------

namespace {

// Checks box 41 of one item. The constructor settles which unit the commodity code asks for, and
// Run goes through the exceptions before comparing the boxes with that unit. The object keeps
// references to its arguments, so it must not outlive the call that made it.
class TAddUnitBox {
 public:
  TAddUnitBox(TRuntime& rt, TGtdUnit& unit, TGtdTovar& goods, const TGoodsWork& work)
      : rt_(rt), info_(*unit.Info), goods_(goods), work_(work),
        mode_(RoundModeFromSetting(rt.GTDSetup.RoundMethod)) {
    // TnvedUnits holds two pairs of code and name. The first pair is used when either half is
    // filled, and a half that is blank is taken from the second pair: with {"", "шт", "796", ""}
    // the unit is code "796" and name "шт".
    const bool first = !goods.TnvedUnits[0].empty() || !goods.TnvedUnits[1].empty();
    unitCode_ = Trim(goods.TnvedUnits[first ? 0 : 2]);
    unitName_ = Trim(goods.TnvedUnits[first ? 1 : 3]);
    if (unitCode_.empty()) unitCode_ = Trim(goods.TnvedUnits[2]);
    if (unitName_.empty()) unitName_ = Trim(goods.TnvedUnits[3]);
  }

  void Run() {
    // The order of the cases matters: each one that applies ends the check, so the comparison with
    // the expected unit runs only for items that none of them claims.
    if (info_.ListDeclaring && goods_.GoodsNo == 1) {
      CheckEmptyBoxes(rt_, true, kAddUnitBoxes, 618, 0, nullptr, {});
      return;
    }
    if (info_.ComponentsDelivery && !info_.LastComponent && info_.DeclType != "ЗКТ"_w) {
      CheckEmptyBoxes(rt_, true, kAddUnitBoxes, 539, 0, nullptr, {});
      return;
    }
    if (goods_.FeatureCode == "010" && info_.Direction == "ИМ"_w &&
        IsItemHiddenGTD(rt_, THideSwitch::PPim2, "41_1")) {
      // The direction was tested just above, so this is the link on ship's supplies.
      const TOrderPtr link = SuppliesOrInstructionLink(info_);
      CheckEmptyBoxes(rt_, true, kAddUnitBoxes, 342, 0, link.get(), kClearValue);
      return;
    }
    if (IsEventGoodsGTD(info_, goods_)) {
      rt_.CheckState.ObjectText = EventGoodsText();
      const TOrderPtr link = EventGoodsLink();
      CheckEmptyBoxes(rt_, true, kAddUnitBoxes, 14, 0, link.get(), kClearValue);
      return;
    }
    // For the last component filled boxes are checked only by themselves and against the
    // reference, not against the unit of the commodity code. With all three empty the item goes on
    // to the ordinary rules.
    if (info_.ComponentsDelivery && info_.LastComponent && info_.DeclType != "ЗПЗ"_w && AnyBoxFilled()) {
      CheckRequiredNumberBox(rt_, "G31_7", 1, TNumericMode::AnyNumber);
      // The goods table may lack the name field; the code is then looked up alone.
      if (HasGoodsFieldGTD(rt_, "G31_71"))
        CheckRefValues(rt_, "Units.dbf", {"Code", "Name10"}, {BoxKey("G41A"), BoxKey("G31_71")}, info_.DeclDate, {});
      else
        CheckRefValues(rt_, "Units.dbf", {"Code"}, {BoxKey("G41A")}, info_.DeclDate, {});
      return;
    }
    // No unit is known for the commodity. Only a full code of ten characters proves that none is
    // due, so a shorter one gives no finding.
    if (unitCode_.empty()) {
      if (goods_.TnvedCode.size() == 10) CheckEmptyBoxes(rt_, true, kAddUnitBoxes, 334, 0, nullptr, kClearValue);
      return;
    }
    CheckUnitCode();
    CheckQuantity();
    if (!Trim(Field("G31_71")).empty())
      CheckRefValues(rt_, "Units.dbf", {"Code", "Name10"}, {LiteralKey(unitCode_), BoxKey("G31_71")}, info_.DeclDate, {});
    else
      AddError(rt_, "G31_71", 1, unitName_);
  }

 private:
  std::string Field(std::string_view name) const { return GoodsFieldGTD(rt_, name); }

  // Whether a box of the goods table is filled.
  bool AnyBoxFilled() const {
    // Each box is tested silently and the first filled one settles the answer.
    for (std::string_view box : kAddUnitBoxes)
      if (!CheckEmptyBoxes(rt_, false, {box}, 0, 0, nullptr, {})) return true;
    return false;
  }

  // Rows 6 to 8: the unit's code.
  void CheckUnitCode() {
    // One finding at most: the code is blank, unknown on the declaration date, or valid but not
    // the expected one. All three propose the expected code.
    const std::string code = Trim(Field("G41A"));
    if (code.empty()) {
      AddError(rt_, "G41A", 1, unitCode_);
    } else if (!CheckRefValues(rt_, "Units.Dbf", {"Code"}, {BoxKey("G41A")}, info_.DeclDate, {.Report = false})) {
      AddError(rt_, "G41A", 4, unitCode_);
    } else if (code != unitCode_) {
      AddError(rt_, "G41A", 101, unitCode_);
    }
  }

  // The rows' quantity as the box's expected value, when the rows are in the item's unit.
  std::string RowsQuantityText() const {
    // Rows in another unit, or with no positive total, give an empty text, so the finding proposes
    // no value.
    return work_.RowsQuantity > 0 && goods_.AddUnit == work_.RowsUnit ? FloatToText(work_.RowsQuantity)
                                                                      : std::string();
  }

  // Rows 9 to 16: the quantity.
  void CheckQuantity() {
    // A quantity of 0 counts as not filled here, as in the required-box test.
    if (!IsCurrentFieldFilledGTD(rt_, "G31_7")) {
      AddError(rt_, "G31_7", 1, RowsQuantityText());
      return;
    }
    // The numeric test is silent so that the finding raised here can carry the quantity of the
    // rows.
    if (!CheckNumericBoxes(rt_, false, {"G31_7"}, TNumericMode::AnyNumber, 8)) {
      AddError(rt_, "G31_7", 8, RowsQuantityText());
      return;
    }
    const double qty = goods_.AddQty;
    // Two decimals are allowed from 0.01 up and six below it. 1.234 is reported because it differs
    // from 1.23, while 1.23001 passes: at four decimals it is 1.23 as well.
    if (qty >= 0.01) {
      if (RoundValue(mode_, 2, qty) != RoundValue(mode_, 4, qty)) {
        rt_.CheckState.ObjectText = "2-х"_w;
        AddError(rt_, "G31_7", 214, FormatRounded(2, mode_, TTrailingZeros::Keep, qty));
      }
    } else if (RoundValue(mode_, 6, qty) != RoundValue(mode_, 8, qty)) {
      rt_.CheckState.ObjectText = "6-ти"_w;
      AddError(rt_, "G31_7", 214, FormatRounded(6, mode_, TTrailingZeros::Keep, qty));
    }
    const double rows = work_.RowsQuantity;
    if (rows > 0 && goods_.AddUnit == work_.RowsUnit && !info_.ComponentsDelivery) {
      // Six decimals are compared only when both quantities are below 0.01. With two decimals,
      // 10.004 in the rows matches 10 in the box. Comparing formatted texts keeps binary
      // remainders of the numbers out of the result.
      const int decimals = rows < 0.01 && qty < 0.01 ? 6 : 2;
      if (FormatRounded(decimals, mode_, TTrailingZeros::Keep, rows) !=
          FormatRounded(decimals, mode_, TTrailingZeros::Keep, qty))
        AddError(rt_, "G31_7", 720, FloatToText(rows));
    }
    // The rows have a total that cannot be compared, being negative or in another unit. This
    // excludes the comparison above, so 719 and 720 are not raised together.
    if (rows != 0 && (!(rows > 0) || goods_.AddUnit != work_.RowsUnit)) AddError(rt_, "G31_7", 719);
    // The quota in the same unit.
    if (Trim(Field("G3912")) == Trim(Field("G41A")) && IsCurrentFieldFilledGTD(rt_, "G39") &&
        RoundValue(mode_, 6, TextToFloat(Field("G39"))) < RoundValue(mode_, 6, qty))
      AddError(rt_, "G31_7", 551);
    if (InListGTD(goods_.AddUnit, "796,715") && !IsWholeNumber(qty)) AddError(rt_, "G31_7", 171, WholeCountTextGTD(qty));
  }

  TRuntime& rt_;
  const TGtdInfo& info_;
  TGtdTovar& goods_;
  const TGoodsWork& work_;
  // Rounds the decimals and the comparisons as the user's setting says; the whole-number test uses
  // half-to-even regardless of it.
  TRoundMode mode_;
  // Trimmed, and empty when neither pair of the item's units names a code.
  std::string unitCode_;
  std::string unitName_;
};

}  // namespace

void CheckAddUnitBox41GTD(TRuntime& rt, TGtdUnit& unit, TGtdTovar& goods, TGoodsLoopState& loop) {
  TAddUnitBox(rt, unit, goods, loop.Work).Run();
}

// ---- box 43 ------------------------------------------------------------------------

void CheckMethodBox43GTD(TRuntime& rt, TGtdUnit& unit, TGtdTovar& goods, TGoodsLoopState& loop) {
  const TGtdInfo& info = *unit.Info;
  // Without the flag and without a value in G45 no method is due, so a filled one is the finding.
  if (!loop.Work.BoxFlag && !IsCurrentFieldFilledGTD(rt, "G45")) {
    CheckEmptyBoxes(rt, true, {"G430"}, 708, 0, nullptr, {});
    return;
  }
  const std::string method = Trim(GoodsFieldGTD(rt, "G430"));
  if (method.empty()) {
    AddError(rt, "G430", 1);
    return;
  }
  // The look-up reports an unknown code itself; comparing such a code further would only add
  // findings about the same mistake.
  if (!CheckRefValues(rt, "N_Method.dbf", {"Code"}, {BoxKey("G430")}, {}, {})) return;
  if (InListGTD(info.DealNature, "018,028,038,048,058") && method == "1") {
    AddError(rt, "G430", 354);
    return;
  }
  // A linked document that covers the item decides alone: the rule on nature "010" at the end is
  // reached only without one.
  const TLinkedDtsIndex& index = unit.LinkedDtsIndex();
  const TCheckDoc* linked = index.Find(goods.GoodsNo, kDtsOrderSecond);
  if (linked) {
    TDBFFile* rows = index.GoodsRow(linked, goods.GoodsNo);
    if (!rows) return;
    std::string linkedMethod = Trim(GetRowFieldValue(*rows, "NMET"));
    // Method 6 may be refined by a second field. With NMET "6" and NMET6 "61" the box has to hold
    // "61"; when the setting G452Method6x is on, "6" is kept as it stands.
    if (linkedMethod == "6" && !rt.GTDSetup.DS2.G452Method6x) {
      const std::string sub = Trim(GetRowFieldValue(*rows, "NMET6"));
      if (!sub.empty()) linkedMethod = sub;
    }
    if (!linkedMethod.empty() && linkedMethod != method) AddError(rt, "G430", 226, linkedMethod);
    return;
  }
  if (info.DealNature == "010" && method != "1") AddError(rt, "G430", 390);
}

std::string WholeCountTextGTD(double value) {
  // The text proposed where pieces must be whole, never less than one: 2.6 gives "3", while 0.4
  // rounds to 0 and gives "1".
  const double whole = RoundHalfEven(value);
  return whole > 0 ? FloatToText(whole) : std::string("1");
}

}  // namespace ferian
