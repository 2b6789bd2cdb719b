// Box 31's last rules of a goods item: the supply period of periodic and
// temporary declarations (G31_D1, G31_D2), the actual quantity carried by
// pipeline or power line (G31_FACT), the number of control marks (G31_10)
// or identification codes (G31_DTI) with their indicator G31_101, the timber
// rows, and the quantity under traceability (G31_TRC).
#include <cmath>
#include <cstdint>
#include <string>

#include "checklib/declaration/holders.h"
#include "checklib/declaration/payments.h"
#include "checklib/tariff/tarifflookup.h"
#include "checks/goods/goods/box31.h"
#include "checks/goods/goods/goodsboxes.h"
#include "checks/goods/goods/goodsloop.h"
#include "checks/goods/header/headerboxes.h"
#include "checks/goods/tariff/measures.h"
#include "core/dbf/dbf.h"
#include "core/findings/adderror.h"
#include "core/findings/boxchecks.h"
#include "core/refs/reflookup.h"
#include "core/startup/runtime.h"
#include "core/text/datetime.h"
#include "core/text/listmatch.h"
#include "core/text/numdates.h"
#include "core/text/text.h"
#include "core/text/textutil.h"
#include "core/text/w1251.h"

namespace ferian {

namespace {

// Checks the closing entries of box 31 against the declaration's type, transport, reference
// requirements and sub-table rows, and reports each mismatch through AddError.
// CheckMarkingBox31GTD bundles the references in one TMarkingItem and hands it to five steps in
// turn, stopping when the check is aborted. The steps share the current table and
// CheckState.ObjectText, so a step that walks or looks up another table returns to the goods
// record, and a step that sets the object text empties it again. The marking step relies on the
// row totals in loop.Work, which the description rows of box 31 must have filled beforehand.
struct TMarkingItem {
  TRuntime& rt;
  TGtdUnit& unit;
  TGtdInfo& info;
  TGtdTovar& goods;
  TGoodsLoopState& loop;
  bool Import() const { return info.Direction == "ИМ"_w; }
  std::string Field(std::string_view name) const { return Trim(GoodsFieldGTD(rt, name)); }
  // A count or quantity box: its text, empty when blank or 0 in a numeric field.
  std::string Count(std::string_view name) const {
    return CheckRequiredBoxes(rt, false, {name}, 0, 0, nullptr) ? Field(name) : std::string();
  }
};

// The empty test comes first so that a blank box or code counts as outside the list, whatever the
// list matcher would make of an empty item.
bool InWords(std::string_view value, std::string_view list) {
  return !value.empty() && ListMatch(list, value, BlankCommaSemicolon(), TMatchItems::Any);
}

// a later than b, both date texts.
bool Later(std::string_view a, std::string_view b) { return !CompareDateTexts(a, b, TDateOrder::LessOrEqual); }

// Only the verdict counts here; the normalized text is dropped. Callers test a date with this
// before AddMonthsText, which hands a text that is no date back unchanged and so gives no usable
// limit.
bool ValidDate(std::string_view text) {
  std::string display;
  return NormalizeDateText(text, display);
}

bool ReadNumber(std::string_view text, double& value) { return TryStrToFloat(Trim(text), value); }

// A whole-number reading of a quantity for the comparisons (halves up).
std::int64_t Rounded(double value) {
  // The bound lies just under the largest 64-bit integer (about 9.22e18), since llround has no
  // defined result beyond it. Such values, infinities and NaN read as 0, which callers testing for
  // a count above 0 treat as no count.
  if (!std::isfinite(value) || std::fabs(value) > 9.0e18) return 0;
  return static_cast<std::int64_t>(std::llround(value));
}

// A quantity as declared (to 6 places) against a count rounded to a whole number.
bool DiffersFromCount(double quantity, double count) {
  // Only the count is rounded to a whole number. A quantity of 10.4 against a count of 10 differs,
  // while 10 against a count of 10.4 does not; 10.0000004 becomes 10 at six places and matches 10.
  return RoundValue(TRoundMode::HalfUp, 6, quantity) != static_cast<double>(Rounded(count));
}

// Cuts the fraction instead of rounding, so 12.9 gives "12". The result is used only as the
// expected number shown in a finding.
std::string WholePart(double value) {
  if (!std::isfinite(value) || std::fabs(value) > 9.0e18) return "0";
  return IntToStr(static_cast<long long>(std::trunc(value)));
}

// The date n months later (earlier) on the given day, or (day 0) on the same
// day held at the month's last day; the text unchanged when it is no date.
std::string AddMonthsText(std::string_view date, int n, int day = 0) {
  // The month arithmetic runs on a single count of months from year 0, so year changes need no
  // special case. For 15.01.2024 with n = -1 and day = 20, 2024 * 12 + 0 - 1 = 24287, which splits
  // into year 2023 and month 12, giving 20.12.2023.
  TDateTime value = 0;
  if (!TryDateTextToDate(date, value)) return std::string(date);
  int year = 0, month = 0, today = 0;
  DecodeDate(value, year, month, today);
  const int months = year * 12 + (month - 1) + n;
  year = months / 12;
  month = months % 12 + 1;
  if (year < 1 || year > 9999) return std::string(date);
  int target = day > 0 ? day : today;
  TDateTime result = 0;
  while (target > 0 && !TryEncodeDate(year, month, target, result)) --target;
  // The loop above lowers the day until the date exists: 31.01.2023 plus one month tries 31, 30
  // and 29 February and settles on the 28th.
  return target > 0 ? DateToDisplayText(result) : std::string(date);
}

TOrderPtr LawLink() {
  return MakeLinkGTD("18fz0289", "Закон 289-ФЗ от 03.08.18 (О таможенном регулировании в РФ, ст.204)"_w);
}

// ---- supply dates ----------------------------------------------------------

void SupplyDates(TMarkingItem& item) {
  TRuntime& rt = item.rt;
  const std::string& feature = item.info.DeclType;
  // Other declaration types have no supply period, so both dates must be blank and none of the
  // rules below apply.
  if (!InWords(feature, "ПДТ,ППД,ВТД,ДВД,ПВД,ПДЗ,ЗПК,ППК,ЗПЗ"_w)) {
    CheckEmptyBoxes(rt, true, {"G31_D1", "G31_D2"}, 619, 0, nullptr, {});
    return;
  }
  const std::string from = item.Field("G31_D1");
  const std::string to = item.Field("G31_D2");
  const std::string& declDate = item.info.DeclDate;
  const std::string firstKind = Trim(item.loop.Facts.TransportKind);
  // This looks for 71 anywhere in the list of transport kinds, while firstKind holds the single
  // TransportKind. The first decides the deadline rules, the second only which finding a wholly
  // missing period gets.
  const bool pipeline = ListMatch(item.loop.Facts.TransportKinds, "71", BlankCommaSemicolon(), TMatchItems::Any);
  if (from.empty() && to.empty()) {
    if (InWords(feature, "ЗПК,ППК,ЗПЗ"_w) || firstKind == "71") {
      AddError(rt, "G31_D1", 677);
    } else {
      AddError(rt, "G31_D1", 614, {},
               MakeLinkGTD("12p22418",
                           "Письмо ФТС №01-11/22418 от 04.05.12 (Заполнение гр.31 при периодическом декларировании)"_w));
    }
    return;
  }
  if (from.empty()) {
    AddError(rt, "G31_D1", 1);
  } else {
    // For these types the supply lies ahead, so a start before the declaration date is an error.
    // The remaining types report supplies already begun, and there a start after the declaration
    // date is the error.
    const bool fifthRuleFeature = InWords(feature, "ВТД,ДВД,ПДТ,ПКТ,ППК"_w);
    if (fifthRuleFeature && Later(declDate, from)) {
      AddError(rt, "G31_D1", 264, AddDays(declDate, 1));
    } else if (fifthRuleFeature) {
      // Pipeline goods must be declared by the 20th of the month before the supply starts. With a
      // start of 01.03.2024 the limit is 20.02.2024, so a declaration dated 21.02.2024 gets 293.
      if (InWords(feature, "ВТД,ДВД"_w) && pipeline && ValidDate(from) &&
          !Later(declDate, from) && Later(declDate, AddMonthsText(from, -1, 20)))
        AddError(rt, "G31_D1", 293, {}, LawLink());
    } else if (Later(from, declDate)) {
      AddError(rt, "G31_D1", 265, declDate);
    }
    if (to.empty()) AddError(rt, "G31_D2", 1);
  }
  // The rules from here on compare the two ends of the period, so a half-filled period stops after
  // its finding for the blank date.
  if (from.empty() || to.empty()) return;
  // A reversed period ends the step, because limits worked out from its ends would only add
  // misleading findings.
  if (Later(from, to)) {
    AddError(rt, "G31_P2", 357, from);
    return;
  }
  // The period must end at least one day after the declaration date: declared on 10.05, an end of
  // 10.05 gets 266 and an end of 11.05 passes.
  if (InWords(feature, "ВТД,ДВД,ПДТ"_w) && Later(AddDays(declDate, 1), to))
    AddError(rt, "G31_D2", 266, AddDays(declDate, 1));
  // Here the declaration follows the supply and is due by the 20th of the month after the period's
  // end. An end of 31.03.2024 allows a declaration up to 20.04.2024.
  if (InWords(feature, "ПВД,ПДЗ"_w) && pipeline && ValidDate(to) &&
      Later(declDate, AddMonthsText(to, 1, 20)))
    AddError(rt, "G31_D1", 294, {}, LawLink());
  if (InWords(feature, "ВТД,ДВД,ПВД,ПДЗ"_w) && pipeline && ValidDate(from)) {
    // The two listed codes may be supplied over 12 months, other pipeline goods over 3. From
    // 01.01.2024 the shorter limit is 01.04.2024; ending on that day still passes, the day after
    // gets 295.
    const bool gas = InWords(Trim(item.goods.TnvedCode), "2711110000,2711210000");
    const std::string limit = AddMonthsText(from, gas ? 12 : 3);
    if (Later(to, limit)) AddError(rt, "G31_D2", 295, limit, LawLink());
  }
}

// ---- actual quantity -------------------------------------------------------

void ActualQuantity(TMarkingItem& item) {
  TRuntime& rt = item.rt;
  // An actual quantity belongs only to transport kinds 71 and 72. Under another kind both boxes
  // must be blank, and the step ends before the object text is set.
  if (!InWords(Trim(item.loop.Facts.TransportKind), "71,72")) {
    CheckEmptyBoxes(rt, true, {"G31_FACT", "G31_FC_1"}, 676, 0, nullptr, {});
    return;
  }
  const std::string fact = item.Count("G31_FACT");
  rt.CheckState.ObjectText = "\"8-\"";
  // Only these six headings need the quantity, judged by the first four digits of the code. For
  // other goods under kinds 71 and 72 nothing is asked and nothing is reported.
  if (InWords(item.goods.TnvedCode.substr(0, 4), "2709,2710,2711,2712,2713,2714")) {
    double value = 0;
    if (fact.empty()) {
      AddError(rt, "G31_FACT", 1);
    } else if (!ReadNumber(fact, value)) {
      AddError(rt, "G31_FACT", 8);
    }
    // The unit code is optional: a blank one raises nothing, a stated one must be in Units.dbf at
    // the declaration date.
    if (!item.Field("G31_FC_1").empty())
      CheckRefValues(rt, "Units.dbf", {"Code"}, {BoxKey("G31_FC_1")}, item.info.DeclDate, {});
  }
  rt.CheckState.ObjectText.clear();
}

// ---- control marks and identification codes --------------------------------

// The goods quantity in pieces the number of codes is compared with, and its unit.
double PieceQuantity(const TMarkingItem& item, std::string& unit) {
  // The item's own additional quantity takes precedence over the sum of its description rows,
  // provided its unit is 796 or 715.
  if (item.goods.AddQty != 0 && InWords(Trim(item.goods.AddUnit), "796,715")) {
    unit = Trim(item.goods.AddUnit);
    return item.goods.AddQty;
  }
  // Rows with differing units carry a quantity of -1 and the unit "---", so they fail here and the
  // result is 0 with an empty unit. Callers read that 0 as no quantity to compare with.
  if (item.loop.Work.RowsQuantity > 0 && InWords(item.loop.Work.RowsUnit, "796,715")) {
    unit = item.loop.Work.RowsUnit;
    return item.loop.Work.RowsQuantity;
  }
  unit.clear();
  return 0;
}

// Called once rows or a count have been found, so "ПВ" contradicts what was declared and gets 788,
// and a different value is not an accepted one and gets 2. In the opposite case, with neither rows
// nor count, the callers accept "ПВ" as the explanation.
void Indicator(TMarkingItem& item, const TOrderPtr& link) {
  const std::string indicator = item.Field("G31_101");
  if (indicator.empty()) return;
  if (indicator == "ПВ"_w) {
    AddError(item.rt, "G31_101", 788, {}, CopyOrder(link));
  } else {
    AddError(item.rt, "G31_101", 2);
  }
}

// The object text has to be in place before AddError and is emptied afterwards, so that it does
// not stay attached to later findings.
void MissingRows(TMarkingItem& item, std::string_view kind, std::string_view objectText, const TOrderPtr& link) {
  item.rt.CheckState.ObjectText = std::string(objectText);
  AddError(item.rt, "31", 546, kind, CopyOrder(link));
  item.rt.CheckState.ObjectText.clear();
}

// There are three cases: neither rows nor a count, where the indicator may explain the absence;
// rows present, where they are counted and compared with the stated number; and a count without
// rows, where the rows are reported missing.
void IdentCodes(TMarkingItem& item, bool rows, bool special) {
  TRuntime& rt = item.rt;
  TGoodsWork& work = item.loop.Work;
  const TOrderPtr& link = work.MarkingLink;
  const std::string objectText = "\"13-\", коды идентификации товаров"_w;
  const std::string stated = item.Count("G31_DTI");
  if (!rows && stated.empty()) {
    const std::string indicator = item.Field("G31_101");
    if (indicator.empty()) {
      // Missing codes are reported only for imports whose feature code is not among the exceptions
      // listed. With an indicator of "ПВ" nothing is reported at all.
      if (special && item.Import() && !InWords(item.goods.FeatureCode, "001,002,003,004,006,007,020,064"))
        MissingRows(item, "13-", objectText, link);
    } else if (indicator != "ПВ"_w) {
      AddError(rt, "G31_101", 101, "ПВ"_w, CopyOrder(link));
    }
    return;
  }
  if (rows) {
    const TIdentCodeCounts counts =
        CheckIdentCodesGTD(rt, item.unit, item.goods, work.MarkingMasks, work.MarkingPatterns);
    BackToGoodsGTD(item.rt, item.unit, item.goods);
    // Checked is false when the code check is switched off or the user stopped it. The counts are
    // then no basis for comparison, so the only question is whether G31_DTI was filled in.
    if (!counts.Checked) {
      AddError(rt, "G31_DTI", stated.empty() ? 1 : 491);
    } else {
      const std::int64_t total = counts.Individual + counts.Packages + counts.Aggregated;
      // The setting names the codes of any level (1) or the individual means
      // (0); a value of neither kind asks for no comparison of the count.
      const bool anyLevel = rt.GTDSetup.DTIAnyLevel == 1;
      const bool individual = rt.GTDSetup.DTIAnyLevel == 0;
      std::string unit;
      const double quantity = PieceQuantity(item, unit);
      double value = 0;
      if (!stated.empty() && !ReadNumber(stated, value)) {
        AddError(rt, "G31_DTI", 8);
      } else if (!stated.empty() && anyLevel) {
        // Five individual codes, two packages and one aggregate make a total of 8, so a stated 7
        // gets 797. When the total agrees but packages or aggregates are among the codes, the
        // number of codes should stay below the number of pieces: 2 codes for 20 pieces pass, 2
        // codes for 2 pieces get 791.
        if (total > 0 && Rounded(value) != total) {
          AddError(rt, "G31_DTI", 797, IntToStr(total));
        } else if (counts.Packages + counts.Aggregated > 0 && Rounded(quantity) > 0 &&
                   Rounded(quantity) <= Rounded(value)) {
          AddError(rt, "G31_DTI", 791);
        }
      } else if (!stated.empty() && individual) {
        rt.CheckState.ObjectText =
            unit.empty() ? std::string()
                         : GetRefFieldValue(rt, "Units.Dbf", {"CODE"}, {LiteralKey(unit)}, "NAME10", item.info.DeclDate);
        // The unit name was just looked up in another table, so the goods record is made current
        // again before the finding.
        BackToGoodsGTD(item.rt, item.unit, item.goods);
        if (quantity > 0 && DiffersFromCount(quantity, value))
          AddError(rt, "G31_DTI", 789, WholePart(quantity));
        rt.CheckState.ObjectText.clear();
      } else if (!stated.empty()) {
        // A count stated under a setting of neither kind: nothing to compare.
      } else if (anyLevel && total > 0) {
        // The box is blank, so the finding carries the number expected in it: the total of codes
        // under the any-level setting, the whole pieces under the individual one. Without a number
        // to offer, 778 is raised instead.
        AddError(rt, "G31_DTI", 1, IntToStr(total));
      } else if (individual && quantity > 0) {
        AddError(rt, "G31_DTI", 1, WholePart(quantity), CopyOrder(link));
      } else {
        AddError(rt, "G31_DTI", 778, {}, CopyOrder(link));
      }
      // This holds whatever the comparison above gave: more than one aggregate code for a single
      // goods item is reported separately.
      if (counts.Aggregated > 1) AddError(rt, "G31_DTI", 698);
    }
  } else {
    MissingRows(item, "13-", objectText, link);
  }
  Indicator(item, link);
}

// Follows the same three cases as IdentCodes, but reports missing rows without regard to direction
// or feature code, and compares the count with AddQty directly instead of going through
// PieceQuantity.
void ControlMarks(TMarkingItem& item, bool rows, bool special) {
  TRuntime& rt = item.rt;
  const TOrderPtr& link = item.loop.Work.MarkingLink;
  const std::string objectText = "\"10-\", идентификационне номера"_w;
  const std::string stated = item.Count("G31_10");
  if (!rows && stated.empty()) {
    const std::string indicator = item.Field("G31_101");
    if (indicator.empty()) {
      if (special) MissingRows(item, "10-", objectText, link);
    } else if (indicator != "ПВ"_w) {
      AddError(rt, "G31_101", 101, "ПВ"_w, CopyOrder(link));
    }
    return;
  }
  if (rows) {
    const std::int64_t marks = CheckControlMarksGTD(rt, item.unit, item.goods, link.get());
    BackToGoodsGTD(item.rt, item.unit, item.goods);
    double value = 0;
    if (!stated.empty()) {
      if (!ReadNumber(stated, value)) {
        AddError(rt, "G31_10", 8);
      } else if (marks > 0 && Rounded(value) != marks) {
        // A result of 0 means a number or range was invalid, so the count cannot be held against
        // it, and the test moves on to the additional quantity. A range counts its length, so
        // marks may exceed the number of rows.
        AddError(rt, "G31_10", 797, IntToStr(marks));
      } else if (item.goods.AddQty != 0 && DiffersFromCount(item.goods.AddQty, value)) {
        AddError(rt, "G31_10", 789, WholePart(item.goods.AddQty));
      }
    } else if (marks < 1) {
      // With no valid marks there is no number to propose for the blank box; otherwise the counted
      // marks are given as the expected value.
      AddError(rt, "G31_10", 778, {}, CopyOrder(link));
    } else {
      AddError(rt, "G31_10", 1, IntToStr(marks));
    }
  } else {
    MissingRows(item, "10-", objectText, link);
  }
  Indicator(item, link);
}

void Marking(TMarkingItem& item) {
  TRuntime& rt = item.rt;
  const TGoodsWork& work = item.loop.Work;
  const int goodsNo = item.goods.GoodsNo;
  const std::string& group = work.MarkingGroup;
  const bool marks = HasControlMarkRowsGTD(item.unit, goodsNo);
  const bool codes = HasIdentCodeRowsGTD(item.unit, goodsNo, group);
  // The row lookups concern other tables, and the Field calls below need the goods record to be
  // current.
  BackToGoodsGTD(item.rt, item.unit, item.goods);
  const std::string& procedure = item.info.Procedure;
  // Marks must be present only when all of this holds: state 2, a blank G334, and either procedure
  // 40 or 60, or procedure 78 on import with a header G141 beginning with "39". In other cases
  // absent rows raise no finding of their own.
  const bool special = work.MarkingState == 2 && item.Field("G334").empty() &&
                       (InWords(procedure, "40,60") ||
                        (procedure == "78" && item.Import() &&
                         Trim(HeaderFieldGTD(item.unit, "G141")).starts_with("39")));
  // A full requirement applies with or without rows. The export state counts only once the
  // declarant has supplied rows, so goods with that state alone and no rows go on to the part for
  // no requirement.
  if (work.MarkingState != 0 || ((marks || codes) && work.ExportMarkingState != 0)) {
    // Group "10" means control marks; other groups are handled as identification codes.
    if (group != "10") {
      IdentCodes(item, codes, special);
    } else {
      ControlMarks(item, marks, special);
    }
    return;
  }
  // No marking requirement.
  const bool allEmpty = CheckEmptyBoxes(rt, false, {"G31_10", "G31_DTI", "G31_101"}, 0, 0, nullptr, {});
  CheckEmptyBoxes(rt, true, {"G31_10", "G31_DTI", "G31_101"}, 777, 0, work.MarkingLink.get(), {});
  // When a box was filled, the call above has already reported 777 for it. The rows get that
  // finding only if all three boxes are blank, which avoids reporting the same excess twice.
  if (allEmpty && (marks || codes) && work.ExportMarkingState == 0)
    AddError(rt, "31", 777, {}, CopyOrder(work.MarkingLink));
  // Rows that nothing requires still have their contents checked. The counts returned are dropped,
  // and marks take precedence when both kinds are present.
  if (marks) {
    CheckControlMarksGTD(rt, item.unit, item.goods, work.MarkingLink.get());
  } else if (codes) {
    CheckIdentCodesGTD(rt, item.unit, item.goods, work.MarkingMasks, work.MarkingPatterns);
  }
  BackToGoodsGTD(item.rt, item.unit, item.goods);
}

// ---- timber ------------------------------------------------------------------

void Timber(TMarkingItem& item) {
  TRuntime& rt = item.rt;
  const bool rows = !item.unit.GoodsRowsOf(TGtdTable::Wood, item.goods.GoodsNo).empty();
  const auto finding = [&](int code) {
    rt.CheckState.ObjectText = "\"16-\", сведения о лесоматериалах"_w;
    AddError(rt, "31", code, {},
             MakeLinkGTD("21kr0198", "Решение коллегии ЕЭК 198 от 28.12.21 (Изменения в инструкцию)"_w));
    rt.CheckState.ObjectText.clear();
  };
  // Timber rows are accepted only for codes beginning with 44; elsewhere their presence is itself
  // the finding.
  if (!item.goods.TnvedCode.starts_with("44")) {
    if (rows) finding(651);
    return;
  }
  const TDoc44* document = FindDoc44(item.goods.Docs44, "09032", kDoc44Needed, 0);
  // A document of code 09032 in box 44 calls for timber rows. Without that document missing rows
  // are not reported, but rows that exist are checked either way.
  if (document && !rows) finding(546);
  if (rows) {
    CheckTimberMarkingGTD(rt, item.unit, item.goods, item.loop.Work.TimberGroup);
    BackToGoodsGTD(item.rt, item.unit, item.goods);
  }
}

// ---- traceability -------------------------------------------------------------

void Traceability(TMarkingItem& item) {
  TRuntime& rt = item.rt;
  TGoodsWork& work = item.loop.Work;
  const char* const clear = "<очистить>"_w;
  // Traceability applies only to import under procedure 40. In other cases the three boxes must be
  // blank, and the finding proposes clearing them.
  if (!(item.Import() && item.info.Procedure == "40")) {
    rt.CheckState.ObjectText = "режиме отличном от ИМ40"_w;
    CheckEmptyBoxes(rt, true, {"G31_TRC", "G31_TRC2", "G31_TRC1"}, 14, 0, nullptr, clear);
    rt.CheckState.ObjectText.clear();
    return;
  }
  // With the export state alone, the check goes on only if the declarant opted in, by "П" in G335
  // or by a quantity in G31_TRC. Otherwise the item is treated as not traceable and its boxes must
  // be blank.
  if (work.TraceState == 0 &&
      (work.ExportTraceState == 0 || (item.Field("G335") != "П"_w && item.Count("G31_TRC").empty()))) {
    CheckEmptyBoxes(rt, true, {"G31_TRC", "G31_TRC2", "G31_TRC1"}, 2, 0, nullptr, clear);
    return;
  }
  std::string unit;
  TOrderPtr found;
  GetRefValue(rt, work.TraceState != 0 ? "PROSLEZH.DBF" : "PROSL_EXPR.DBF", item.goods, item.info.DeclDate, "UNCODE",
              unit, found, kTariffModeNormal);
  BackToGoodsGTD(item.rt, item.unit, item.goods);
  // With a trace state set, the link already in the loop's work is kept. Only the other case takes
  // it from this lookup, so the findings below cite the reference that applied.
  if (work.TraceState == 0) work.TraceLink = std::move(found);
  const TOrderPtr& link = work.TraceLink;
  unit = Trim(unit);
  const std::string stated = item.Field("G31_TRC2");
  // The unit from the reference outranks the declared one: a wrong G31_TRC2 is reported, but the
  // checks below continue with the reference's unit. The declared unit serves only when the
  // reference names none.
  if (!unit.empty()) {
    if (stated.empty()) {
      AddError(rt, "G31_TRC2", 1, unit, CopyOrder(link));
    } else if (stated != unit) {
      AddError(rt, "G31_TRC2", 101, unit, CopyOrder(link));
    }
  } else {
    unit = stated;
  }
  // Code and name are checked as a pair, so G31_TRC1 must hold the name belonging to the unit
  // chosen above, not just a name found in the table.
  CheckRefValues(rt, "Units.dbf", {"Code", "Name10"}, {LiteralKey(unit), BoxKey("G31_TRC1")}, item.info.DeclDate, {});
  BackToGoodsGTD(item.rt, item.unit, item.goods);
  const std::string quantity = item.Count("G31_TRC");
  double value = 0;
  if (quantity.empty()) {
    AddError(rt, "G31_TRC", 1, {}, CopyOrder(link));
    return;
  }
  if (!ReadNumber(quantity, value)) {
    AddError(rt, "G31_TRC", 8);
    return;
  }
  const auto round6 = [](double v) { return RoundValue(TRoundMode::HalfUp, 6, v); };
  // Unit 166 is compared with the gross mass, and the finding quotes G35. Another unit is compared
  // with the additional quantity only if it equals the item's AddUnit; with differing units there
  // is no common measure and nothing is compared. Rounding to six places makes 12.5 and 12.5000001
  // equal.
  if (unit != "166") {
    if (unit == Trim(item.goods.AddUnit) && round6(value) != round6(item.goods.AddQty))
      AddError(rt, "G31_TRC", 101, item.Field("G31_7"), CopyOrder(link));
  } else if (round6(value) != round6(item.goods.GrossMass)) {
    AddError(rt, "G31_TRC", 101, item.Field("G35"), CopyOrder(link));
  }
}

}  // namespace

void CheckMarkingBox31GTD(TRuntime& rt, TGtdUnit& unit, TGtdTovar& goods, TGoodsLoopState& loop) {
  // The item holds a reference to the declaration's info, so without it there is nothing to bind
  // and the steps are skipped.
  if (!unit.Info) return;
  TMarkingItem item{rt, unit, *unit.Info, goods, loop};
  using TStep = void (*)(TMarkingItem&);
  constexpr TStep kSteps[] = {SupplyDates, ActualQuantity, Marking, Timber, Traceability};
  for (TStep step : kSteps) {
    if (rt.CheckAborted) return;
    // Steps read their boxes from the current record, so each one starts on the goods item
    // wherever the previous one left off.
    BackToGoodsGTD(item.rt, item.unit, item.goods);
    step(item);
  }
  BackToGoodsGTD(item.rt, item.unit, item.goods);
}

}  // namespace ferian
