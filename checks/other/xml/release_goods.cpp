// The goods items of the application for release before the declaration:
// the item record in the holder's goods list, the item number, the goods
// code, the marking and traceability codes, the descriptions, the means of
// identification, the units, the value, the origin and the masses, then the
// item's preceding and presented documents.
#include <memory>

#include "checklib/declaration/countries.h"
#include "checklib/declaration/holders.h"
#include "checklib/declaration/registers.h"
#include "checklib/numbers/chartests.h"
#include "checklib/goods/transportdocs.h"
#include "checklib/declaration/payments.h"
#include "checklib/nomenclature/tnved.h"
#include "checklib/tariff/tarifflookup.h"
#include "checks/other/xml/release.h"
#include "core/documents/document.h"
#include "core/findings/adderror.h"
#include "core/findings/boxchecks.h"
#include "core/dbf/dbf.h"
#include "core/refs/reflookup.h"
#include "core/refs/refs.h"
#include "core/run/progress.h"
#include "core/startup/runtime.h"
#include "core/text/listmatch.h"
#include "core/text/numdates.h"
#include "core/text/text.h"
#include "core/text/textutil.h"
#include "core/text/w1251.h"

namespace ferian {

namespace {

// Stands as the expected text of findings whose remedy is an empty box, so the user sees an
// instruction instead of a value.
const char* const kClear = "<очистить>"_w;

TOrderPtr MakeLink(const char* code, const char* title) {
  return std::make_unique<TOrder>(TOrder{code, "", title});
}

// A value that cannot be read as a number gives 0. A missing mass and a mass of zero therefore
// look alike in the item record, and the section checks test the box itself before they trust the
// number.
double NumberOf(const TReleaseCheck& check, const char* path) {
  double value = 0;
  return TryTextToFloatEitherSeparator(check.Value(path), value) ? value : 0;
}

TRoundMode RoundMode(const TRuntime& rt) { return RoundModeFromSetting(rt.GTDSetup.RoundMethod); }

// Two country codes agree when they are equal or when both stand in the list: "HK" against "CN" is
// true, "HK" against "RU" is false. Two empty codes are equal too.
bool SameOrChinese(const std::string& a, const std::string& b) {
  if (a == b) return true;
  return ListMatch(a, "CN,HK,MO,TW", BlankCommaSemicolon()) && ListMatch(b, "CN,HK,MO,TW", BlankCommaSemicolon());
}

// The applicant's procedure asks for the marking code of marked goods.
bool MarkingProcedure(const TReleaseCheck& check) {
  const std::string& procedure = check.info.Procedure;
  if (ListMatch(procedure, "40,60,53", BlankCommaSemicolon(), TMatchItems::Any, TMatchMasks::Exact)) return true;
  return procedure == "78" && StartsText("39", check.Value("DeclarantDetails_RFOrganizationFeatures_INN"));
}

// The item record of the current goods item.
std::unique_ptr<TGtdTovar> BuildItemRecord(TReleaseCheck& check, int goodsNo) {
  // The paths are relative to the current block, so the caller must have selected the item's
  // GoodsItemDetails block first. Only the record is filled here; findings on these values come
  // from the later sections.
  TRuntime& rt = check.rt;
  const TGtdInfo& info = check.info;
  auto item = std::make_unique<TGtdTovar>();
  item->GoodsNo = goodsNo;
  item->TnvedCode = check.Value("GoodsTNVEDCode");
  item->Code333 = check.Value("CommodityAddCode");
  item->Description = check.Value("GoodsDescription");
  // The country record is looked up as of DeclDate and must be filled before the two flags below,
  // which compare its code.
  GetCountryInfo(rt, nullptr, check.Value("OriginCountryDetails_CountryCode"), info.DeclDate, item->Origin);
  item->OriginIsTrading = SameOrChinese(item->Origin.Code, info.TradingCountry.Code);
  // An empty dispatch country counts as agreement, unlike an empty trading country above, which
  // agrees only with an empty origin.
  item->OriginIsDispatch =
      info.DispatchCountry.Code.empty() || SameOrChinese(item->Origin.Code, info.DispatchCountry.Code);
  item->GrossMass = NumberOf(check, "UnifiedGrossMassMeasure");
  item->NetMass = NumberOf(check, "UnifiedNetMassMeasure");
  // One net mass element is read, so both net fields of the record receive the same figure.
  item->NetMassNoPack = item->NetMass;
  item->InvoicePrice = NumberOf(check, "ValueAmount_Amount");
  // The national value divides by the unit count of the rate, taken as at least 1.
  const int units = info.CurrencyUnits > 0 ? info.CurrencyUnits : 1;
  // A price of 1000 at a rate of 90 for 100 units gives 1000 * 90 / 100 = 900.00.
  item->CustomsValue = RoundValue(RoundMode(rt), 2, item->InvoicePrice * info.CurrencyRate / units);
  // Taken from the customs value already rounded: 900.00 at a dollar rate of 90 gives 10.00. A
  // zero rate gives 0 instead of a division by zero.
  item->StatValue = info.UsdRate != 0 ? RoundValue(RoundMode(rt), 2, item->CustomsValue / info.UsdRate) : 0;
  // The traceability quantity has fields of its own: the record's
  // additional-unit fields stay empty, so that the price and mass limits do
  // not take it for a quantity in pieces.
  item->TraceQty = NumberOf(check, "GoodsTraceabilityMeasureDetails_GoodsQuantity");
  item->TraceUnit = check.Value("GoodsTraceabilityMeasureDetails_MeasureUnitQualifierCode");
  // A single registry entry of the item is enough for the letter; its content is not read here.
  item->MarkLetter = check.doc.GetBlockCount("IPObjectRegistryIdDetails") > 0 ? 'W' : 0;
  return item;
}

// ---- the marking and traceability codes ------------------------------------------------

void CheckMarkingCode(TReleaseCheck& check, const TReleaseItemAnswers& answers, bool hasDti) {
  // Settles the marking sign from the list answers and from whether the item has DTI blocks.
  // Listed goods with DTI must not carry the sign "М", listed goods without DTI may carry no other
  // sign, and for the rest the box is expected to be empty.
  TRuntime& rt = check.rt;
  constexpr const char* path = "CIMSignCode";
  // Latin letters that look like Cyrillic ones are replaced before the comparison, so a Latin "M"
  // passes for the Cyrillic sign.
  const bool markedCode = ReplaceLatinLookalikes(check.Value(path), TLookalikeWords::All) == "М"_w;
  // The answer in MarkingExpr counts only together with DTI blocks. Without them such goods fall
  // through to the rule for unlisted goods below.
  if (answers.Marking != 0 || (hasDti && answers.MarkingExpr != 0)) {
    if (hasDti) {
      if (markedCode)
        AddError(rt, path, 780, kClear);
      else
        CheckEmptyBoxes(rt, true, {path}, 2, 0, nullptr, kClear);
    } else if (check.Filled(path) && answers.Marking == 2 && !markedCode) {
      // Another sign is reported only on a sure answer (2). An empty box gets no finding here,
      // because CheckMarkingLists judges missing means of identification on the goods code.
      AddError(rt, path, 783, "М"_w);
    }
    // Listed goods must leave here, or the rule for unlisted goods below would ask them to clear a
    // rightful sign.
    return;
  }
  // The sign "М" on unlisted goods has its own finding under the marking procedures. Under other
  // procedures it goes through the general emptiness check with code 2, like any other text.
  if (MarkingProcedure(check) && markedCode)
    AddError(rt, path, 779, kClear);
  else
    CheckEmptyBoxes(rt, true, {path}, 2, 0, nullptr, kClear);
}

// Only procedure 40 can ask for the code, and ReleaseItemAnswers looks up the traceability lists
// for that procedure alone. Under the others both answers are still 0, and the box is checked for
// being empty.
void CheckTraceabilityCode(TReleaseCheck& check, const TReleaseItemAnswers& answers) {
  TRuntime& rt = check.rt;
  constexpr const char* path = "GoodsTraceabilityCode";
  if (check.info.Procedure == "40") {
    if (answers.Traceable == 0 && answers.TraceableExpr == 0) {
      CheckEmptyBoxes(rt, true, {path}, 2, 0, nullptr, {});
      return;
    }
    // The box is demanded only when the goods come from the main list; for goods of the experiment
    // the requirement is switched off. ReleaseItemAnswers asks the second list only after a 0 from
    // the first, so the two answers are not both set.
    if (CheckRequiredBoxes(rt, answers.TraceableExpr == 0, {path}, 1, 0, nullptr) &&
        check.Value(path) != "П"_w)
      AddError(rt, path, 772, "П"_w,
               MakeLink("10sr0257", "Решение 257 от 20.05.10 (Инструкции по заполнению ДТ, раздел X2)"_w));
    return;
  }
  // ObjectText belongs to the shared check state. It is set for this one check and cleared right
  // after it, so that the wording does not stay for the next finding.
  rt.CheckState.ObjectText = "режиме отличном от ИМ40"_w;
  const TOrder link{"19bn0037", "", "Соглашение от 29.05.19 (О механизме прослеживаемости товаров)"_w};
  CheckEmptyBoxes(rt, true, {path}, 14, 0, &link, {});
  rt.CheckState.ObjectText.clear();
}

// ---- the walks of the item --------------------------------------------------------------

// The groups of the item's description, each with its description required.
bool WalkReleaseGoodsDescriptions(TReleaseCheck& check, int goodsNo) {
  // The number of groups may be zero, in which case nothing is recorded and the walk succeeds. A
  // false result means only that the stop flag was raised, not that a description was missing.
  TDocument& doc = check.doc;
  SetCheckLabel3(check.rt, "Товар №"_w + IntToStr(goodsNo) + " Описание и характеристика товаров"_w);
  TKeepBlock keep(doc);
  // The item block is remembered before the loop because each SelectBlock changes the current
  // block. The next group has to be counted from the item, not from the group before it.
  TDataBlock* item = doc.CurrentBlock();
  const int groups = doc.GetBlockCount("GoodsGroupDescription");
  for (int g = 1; g <= groups; ++g) {
    doc.SelectBlock(item, "GoodsGroupDescription", g);
    check.Required("GoodsDescription");
    if (!check.StepAndGoOn()) return false;
    // The count is taken inside the group just selected. The lines have no check of their own and
    // only move the gauge, so a group with 3 lines takes 4 steps.
    const int lines = doc.GetBlockCount("CommodityGroupItemDetails");
    for (int l = 1; l <= lines; ++l)
      if (!check.StepAndGoOn()) return false;
  }
  return true;
}

// Records no finding: each DTI block gives one gauge step and one poll of the stop flag. The
// sections that follow read paths of the item, which is why the block is kept at entry.
bool WalkReleaseDti(TReleaseCheck& check) {
  TDocument& doc = check.doc;
  TKeepBlock keep(doc);
  TDataBlock* item = doc.CurrentBlock();
  const int count = doc.GetBlockCount("DTI");
  for (int i = 1; i <= count; ++i) {
    doc.SelectBlock(item, "DTI", i);
    if (!check.StepAndGoOn()) return false;
  }
  return true;
}

// ---- the masses --------------------------------------------------------------------------

std::string MassText(const TRuntime& rt, double mass, bool sixDecimals) {
  // The decimals are padded with zeros, so a mass of 1.5 is written with three decimals as 1.500,
  // or with six when sixDecimals is set.
  return FormatRounded(sixDecimals ? 6 : 3, RoundModeFromSetting(rt.GTDSetup.RoundMethod), TTrailingZeros::Keep,
                       mass);
}

// A mass given more finely than the grams (or, below a gram, the milligrams) allow.
bool CheckMassPrecision(TReleaseCheck& check, const char* path, double mass) {
  // True means that a finding was recorded, which lets CheckGrossMass leave out its last
  // comparison.
  TRuntime& rt = check.rt;
  const TRoundMode mode = RoundMode(rt);
  // The mass is compared at five and at three decimals. 1.2345 differs from its three-decimal
  // value and gets the finding, while 1.234 is the same at both. The expected text is the mass
  // rounded to grams.
  if (mass >= 0.001 && RoundValue(mode, 5, mass) != RoundValue(mode, 3, mass)) {
    rt.CheckState.ObjectText = "3-х"_w;
    AddError(rt, path, 214, MassText(rt, mass, false));
    return true;
  }
  // The same test for tiny masses, at eight and six decimals: 0.0001234 gets the finding, 0.000123
  // does not. A mass of zero is equal at both and passes.
  if (mass < 0.001 && RoundValue(mode, 8, mass) != RoundValue(mode, 6, mass)) {
    rt.CheckState.ObjectText = "6-ти"_w;
    AddError(rt, path, 214, MassText(rt, mass, true));
    return true;
  }
  return false;
}

// The numeric test runs only on a filled box, so an empty mass gets the finding of a missing value
// and not a second one for its digits.
bool NumericMass(TReleaseCheck& check, const char* path) {
  return check.Required(path) && CheckNumericBoxes(check.rt, true, {path}, TNumericMode::AnyNumber, 8);
}

void CheckGrossMass(TReleaseCheck& check, const TGtdTovar& item) {
  TRuntime& rt = check.rt;
  constexpr const char* path = "UnifiedGrossMassMeasure";
  if (!NumericMass(check, path)) return;
  const TRoundMode mode = RoundMode(rt);
  const double gross = item.GrossMass, net = item.NetMass;
  // Both masses are rounded to six decimals so that noise of the floating point does not decide. A
  // gross mass of 9.5 with a net mass of 10 gives 216 with the net mass as expected text; a gross
  // mass of zero is left out.
  if (RoundValue(mode, 6, gross) > 0 && RoundValue(mode, 6, gross) < RoundValue(mode, 6, net)) {
    AddError(rt, path, 216, MassText(rt, net, net < 0.001));
    return;
  }
  if (CheckMassPrecision(check, path, gross)) return;
  // The ratio needs a gross mass: without one there is nothing to compare.
  if (net != 0 && gross != 0 && RoundValue(TRoundMode::HalfUp, 2, net / gross) < 0.8) AddError(rt, path, 321);
}

void CheckNetMass(TReleaseCheck& check, const TGtdTovar& item) {
  TRuntime& rt = check.rt;
  constexpr const char* path = "UnifiedNetMassMeasure";
  if (!NumericMass(check, path)) return;
  const TRoundMode mode = RoundMode(rt);
  const double gross = item.GrossMass, net = item.NetMass;
  // The mirror of the test in CheckGrossMass. A net mass above the gross mass is thus reported on
  // both boxes, each time with the other mass as the expected text.
  if (RoundValue(mode, 6, gross) > 0 && RoundValue(mode, 6, net) > RoundValue(mode, 6, gross)) {
    AddError(rt, path, 217, MassText(rt, gross, gross <= 0.001));
    return;
  }
  // The result is not needed, as no further test follows for the net mass.
  CheckMassPrecision(check, path, net);
}

// ---- the sections of one item ----------------------------------------------------------

// The sections after the goods code, each ended by a gauge step and a stop
// poll; false when the stop flag ended them.
bool CheckItemSections(TReleaseCheck& check, TGtdTovar& item, const TReleaseItemAnswers& answers) {
  // The item block must be current throughout, since each section reads its boxes relative to it.
  // The label is set before the checks of a section, so a new section belongs between a label and
  // a step of its own.
  TRuntime& rt = check.rt;
  const bool hasDti = check.doc.GetBlockCount("DTI") > 0;

  // Marking and traceability codes, still under the goods code's label.
  CheckMarkingCode(check, answers, hasDti);
  CheckTraceabilityCode(check, answers);
  if (!check.StepAndGoOn()) return false;

  rt.CheckState.BoxLabel = "Наименование товара"_w;
  check.Required("GoodsDescription");
  CheckReleaseDescriptionList(check, item);
  if (!WalkReleaseGoodsDescriptions(check, item.GoodsNo)) return false;
  if (!check.StepAndGoOn()) return false;

  rt.CheckState.BoxLabel = "Средства идентификации"_w;
  // A stop inside the walk also skips the gauge step that would end the section.
  if (!WalkReleaseDti(check) || !check.StepAndGoOn()) return false;

  rt.CheckState.BoxLabel = "Доп.единицы"_w;
  // The emptiness of the traceability measure is tested only under a full code of ten characters;
  // with a shorter code the section just takes its gauge step.
  if (item.TnvedCode.size() == 10)
    CheckEmptyBoxes(rt, true,
                    {"GoodsTraceabilityMeasureDetails_GoodsQuantity",
                     "GoodsTraceabilityMeasureDetails_MeasureUnitQualifierName",
                     "GoodsTraceabilityMeasureDetails_MeasureUnitQualifierCode"},
                    334, 0, nullptr, kClear);
  if (!check.StepAndGoOn()) return false;

  rt.CheckState.BoxLabel = "Стоимость"_w;
  // The tests are chained so that only a filled, numeric amount reaches the last one. "0" and a
  // negative amount give 116, while an empty or unreadable amount keeps its own finding.
  if (check.Required("ValueAmount_Amount") &&
      CheckNumericBoxes(rt, true, {"ValueAmount_Amount"}, TNumericMode::AnyNumber, 8) && !(item.InvoicePrice > 0))
    AddError(rt, "ValueAmount_Amount", 116);
  // The item must repeat the currency of the application, so an empty currency is a finding too
  // unless the application has none.
  if (check.Value("ValueAmount_CurrencyCode") != check.info.CurrencyCode)
    AddError(rt, "ValueAmount_CurrencyCode", 101, check.info.CurrencyCode);
  if (!check.StepAndGoOn()) return false;

  rt.CheckState.BoxLabel = "Страна происхождения"_w;
  TRefCheckOptions reported;
  // Code and name are checked against the table together, the columns in the order of the boxes.
  // Origin "RU" is looked at only after that check has succeeded.
  if (CheckRefValues(rt, "Countrs.dbf", {"Alfa2", "KRNAME"},
                     {BoxKey("OriginCountryDetails_CountryCode"), BoxKey("OriginCountryDetails_CountryName")}, {}, reported) &&
      check.Value("OriginCountryDetails_CountryCode") == "RU") {
    rt.CheckState.ObjectText = "происхождения"_w;
    AddError(rt, "OriginCountryDetails_CountryCode", 119);
  }
  if (!check.StepAndGoOn()) return false;

  rt.CheckState.BoxLabel = "Вес брутто"_w;
  CheckGrossMass(check, item);
  if (!check.StepAndGoOn()) return false;

  rt.CheckState.BoxLabel = "Вес нетто"_w;
  CheckNetMass(check, item);
  // The poll after the last section is the result, so the caller needs no poll of its own before
  // it goes on to the documents.
  return check.StepAndGoOn();
}

}  // namespace

namespace {

// Fields of the tariff row the last lookup of the table took; empty when the
// table or the row cannot be reached.
std::string LastTariffRowField(TRuntime& rt, std::string_view refName, std::string_view field) {
  // Relies on ChosenRow, which the last tariff lookup left in the shared state. It must be called
  // right after the lookup in the same table, because another lookup in between would make the
  // number point to a row of a different table.
  std::string name(refName);
  TDBFFile* table = nullptr;
  const std::int32_t record = rt.CheckState.RefInfo.ChosenRow;
  if (record < 1 || !FindReferenceFile(rt, name) || !OpenReference(rt, name, table) || table == nullptr ||
      !table->GoToRecord(record))
    return {};
  return Trim(table->GetFieldText(field));
}

// The marking of goods by means of identification: the answer of MARK_ID.dbf
// (or, for goods not listed there, of the experiment MRK_EXPR.dbf), and the
// marking a procedure asks of goods without means of identification.
void CheckMarkingLists(TReleaseCheck& check, TGtdTovar& item, TReleaseItemAnswers& answers) {
  // Asks MARK_ID.dbf first and leaves its answer in one of the two marking fields. The findings
  // 776 and 778 come from here, on the goods code; CheckMarkingCode later judges the sign itself
  // from the same answers.
  TRuntime& rt = check.rt;
  const std::string& date = check.DocDate();
  TOrderPtr act;
  std::uint8_t marking = IsGoodsInRef(rt, "MARK_ID.dbf", item, date, act, kTariffModeNormal);
  if (marking == 2 && act && act->Code == "15sr0070")
    act = MakeLink("16kr0008", "Решение 8 от 26.01.16 (Изменения в инструкцию по заполнению ДТ)"_w);
  // Goods missing from the main list are only looked up in the experiment. That answer gives no
  // finding here, so its act is dropped.
  if (marking == 0) {
    TOrderPtr dropped;
    answers.MarkingExpr = IsGoodsInRef(rt, "MRK_EXPR.dbf", item, date, dropped, kTariffModeNormal);
    return;
  }
  // Both fields are read at once, while the shared lookup state still points to the row taken from
  // MARK_ID.dbf.
  const std::string gr31 = LastTariffRowField(rt, "MARK_ID.dbf", "GR31");
  const std::string sign = LastTariffRowField(rt, "MARK_ID.dbf", "prznk");
  // A row with an empty GR31 lowers a sure answer to a possible one. Missing identification then
  // gives 776 instead of 778, and CheckMarkingCode no longer records 783.
  if (gr31.empty()) marking = 1;
  // Goods marked by a sign of their own: left to the rules of the marking code.
  if (sign == "1") {
    // The answer goes to MarkingExpr while Marking stays 0, so CheckMarkingCode heeds it only for
    // goods with DTI blocks, and neither 776 nor 778 is recorded.
    answers.MarkingExpr = marking;
    return;
  }
  answers.Marking = marking;
  const std::string& procedure = check.info.Procedure;
  const bool asksMarking =
      ListMatch(procedure, "40,60,53,70", BlankCommaSemicolon(), TMatchItems::Any, TMatchMasks::Exact) ||
      (procedure == "78" && StartsText("39", check.Value("DeclarantDetails_RFOrganizationFeatures_INN")));
  if (check.doc.GetBlockCount("DTI") > 0 || !asksMarking) return;
  const bool signFilled = check.Filled("CIMSignCode");
  // 778 is left for the clear case, a sure answer with an empty sign box. A possible answer or a
  // filled sign gives 776.
  if (marking == 1 || signFilled)
    AddError(rt, "GoodsTNVEDCode", 776, {}, std::move(act));
  else
    AddError(rt, "GoodsTNVEDCode", 778, {}, std::move(act));
}

// The lists of goods that need a permit, whatever the direction.
void CheckPermitLists(TReleaseCheck& check, TGtdTovar& item) {
  TRuntime& rt = check.rt;
  static const struct {
    const char* Table;
    int Code;
  } kLists[] = {{"Permit.dbf", 198}, {"Uk_226.dbf", 285}, {"Cits_Rng.dbf", 331}};
  // The lists are independent of each other, so goods found in two of them get two findings, and a
  // possible answer counts like a sure one. A list whose messages are switched off is not looked
  // up at all.
  for (const auto& list : kLists) {
    if (!IsRefMessageEnabled(rt, list.Table)) continue;
    TOrderPtr act;
    if (IsGoodsInRef(rt, list.Table, item, check.DocDate(), act, kTariffModeNormal) != 0)
      AddError(rt, "GoodsTNVEDCode", list.Code, {}, std::move(act));
    // The routine has no result to tell of a stop, so the caller polls the flag again after it.
    if (PollAbort(rt)) return;
  }
}

}  // namespace

// After a stop the answers come back only partly filled, with 0 for lists not yet asked. The
// caller must poll the stop flag before using them, as CheckReleaseGoodsItems does.
TReleaseItemAnswers ReleaseItemAnswers(TReleaseCheck& check, TGtdTovar& item) {
  TRuntime& rt = check.rt;
  TReleaseItemAnswers answers;
  CheckMarkingLists(check, item, answers);
  if (PollAbort(rt)) return answers;
  CheckPermitLists(check, item);
  if (PollAbort(rt)) return answers;
  if (check.info.Direction == "ИМ"_w) {
    // Goods under traceability: asked of imports for home use only.
    if (check.info.Procedure == "40") {
      TOrderPtr act;
      answers.Traceable = IsGoodsInRef(rt, "PROSLEZH.DBF", item, check.DocDate(), act, kTariffModeNormal);
      if (answers.Traceable == 0) {
        TOrderPtr dropped;
        answers.TraceableExpr =
            IsGoodsInRef(rt, "PROSL_EXPR.DBF", item, check.DocDate(), dropped, kTariffModeNormal);
      }
      if (PollAbort(rt)) return answers;
    }
    if (!CheckReleaseImportControls(check, item)) return answers;
  }
  // Runs for both directions, unlike the controls above, and fills the requirement list of the
  // item record in place.
  if (!CheckReleaseRequirements(check, item)) return answers;
  CheckReleaseTn2Price(check, item);
  if (PollAbort(rt)) return answers;
  CheckReleaseAddCode(check, item);
  return answers;
}

// ---- the documents of one item -----------------------------------------------------------

bool CheckReleasePrecedingDocs(TReleaseCheck& check) {
  TRuntime& rt = check.rt;
  TDocument& doc = check.doc;
  // The presence tests see the preceding documents for this routine only.
  struct TUnitSwitch {
    TVornDocUnit& unit;
    TVornDocUnit saved;
    // Runs on each way out, a stop included. If the unit stayed switched, the tests for presented
    // permits of the next item would search its preceding documents instead.
    ~TUnitSwitch() { unit = saved; }
  } unitSwitch{check.unit, check.unit};
  check.unit = {"PrecedingDocDetails", "PrecedingDocumentModeCode"};

  TKeepBlock keep(doc);
  TDataBlock* item = doc.CurrentBlock();
  const int count = doc.GetBlockCount("PrecedingDocDetails");
  // With no document block to carry the finding, it goes to the item number. The result is still
  // true, because false is kept for a stop.
  if (count == 0) {
    AddError(rt, "GoodsNumeric", 857);
    return true;
  }
  TRefCheckOptions onDate;
  onDate.ValidityRequired = true;
  for (int i = 1; i <= count; ++i) {
    doc.SelectBlock(item, "PrecedingDocDetails", i);
    const std::string code = check.Value("PrecedingDocumentModeCode");
    CheckRefValues(rt, "doc_44.dbf", {"Cod5"}, {BoxKey("PrecedingDocumentModeCode")}, check.DocDate(), onDate);
    check.Required("PrecedingDocumentName");
    CheckPrecedingDocNumber(rt, code, "PrecedingDocumentNum");
    // The kind of document decides which parts of its number must be filled: customs code, date
    // and number for the three listed codes, series and number for 02024. Other codes get only the
    // common tests above.
    if (ListMatch(code, "09013,09031,09035", BlankCommaSemicolon(), TMatchItems::Any, TMatchMasks::Exact)) {
      CheckRequiredBoxes(rt, true,
                         {"CustomsDocIdDetails_CustomsCode", "CustomsDocIdDetails_RegistrationDate",
                          "CustomsDocIdDetails_GTDNumber"},
                         1, 0, nullptr);
    } else if (code == "02024") {
      CheckRequiredBoxes(rt, true, {"TIRIdDetails_TIRSeries", "TIRIdDetails_TIRID"}, 1, 0, nullptr);
    }
    if (!check.StepAndGoOn()) return false;
  }
  return true;
}

namespace {

// The codes of the documents that need no date.
constexpr const char* kUndatedDocs =
    "02*,*99,08011,08012,08013,09013,09020,09021,09022,09023,10011,10012,10013,10014,10015,10017,10018,10020,"
    "10041,10042,10053,10023";

// The date of a presented document against the application and the
// document's own register or number (its date already filled).
void CheckPresentedDocDate(TReleaseCheck& check, const std::string& code, const std::string& date) {
  // The caller passes only a filled date. The tests then go from the general to the particular:
  // whether the code may have a date, whether the date is readable, its order against the
  // application, and last the rule of the code itself.
  TRuntime& rt = check.rt;
  constexpr const char* path = "PrDocumentDate";
  const std::string& docDate = check.DocDate();
  const auto inList = [&](const char* list) {
    return ListMatch(code, list, BlankCommaSemicolon(), TMatchItems::Any, TMatchMasks::Exact);
  };
  rt.CheckState.ObjectText = code;
  // For these codes the presence of a date is itself the finding, so comparing it further would
  // have no sense.
  if (inList("10011,10012,10013,10014,10015,10017,10018,10020,10041,10042")) {
    AddError(rt, path, 629);
    return;
  }
  // The comparisons below need a real date, so an unreadable one ends the routine here without a
  // finding.
  if (!IsValidDateText(date)) {
    rt.CheckState.ObjectText.clear();
    return;
  }
  // A document may bear the application's own date but not a later one. Presentation kind "3" is
  // exempt from this rule and still goes through the tests by code below.
  if (check.Value("DocumentPresentingDetails_DocPresentKindCode") != "3" &&
      !CompareDateTexts(date, docDate, TDateOrder::LessOrEqual)) {
    AddError(rt, path, 157, SubtractDays(docDate, 1));
    rt.CheckState.ObjectText = code;
  }
  if (inList("06011,06013,06017")) {
    // A document of origin serves a year.
    const std::string later = OneYearLater(date);
    // The last day is excluded: if the date one year later is 10.03.2024, an application of that
    // day gets 640 and one of 09.03.2024 does not.
    if (!later.empty() && DateTextToYmd(later) <= DateTextToYmd(docDate)) AddError(rt, path, 640);
  } else if (code == "01011") {
    // The register is searched by the licence number in the box. When it gives no valid date,
    // there is nothing to compare and no finding follows.
    const std::string licence = GetRefFieldValue(rt, "my_lic.Dbf", {"NOMLIC"}, {BoxKey("PrDocumentNumber")}, "DATLIC");
    if (IsValidDateText(licence) && DateTextToYmd(licence) != DateTextToYmd(date)) AddError(rt, path, 5, licence);
  } else if (inList("09013,09031,09035,09037,07031,07035,07042,09026")) {
    // The date is drawn from the declaration number itself and must agree with the date box; a
    // number that yields no valid date is passed over here.
    const std::string numberDate = GetDeclNumberDate(rt, "PrDocumentNumber");
    if (IsValidDateText(numberDate) && DateTextToYmd(numberDate) != DateTextToYmd(date))
      AddError(rt, path, 792, numberDate);
  } else if (code == "09011") {
    const std::vector<std::string> parts = SplitText(check.Value("PrDocumentNumber"), "/");
    // The first two parts are joined without the slash and later parts are dropped, so "12/34" and
    // "12/34/5" are both searched as "1234".
    const std::string number = parts.empty() ? std::string() : parts.size() > 1 ? parts[0] + parts[1] : parts[0];
    std::string begin =
        HolderRegisterValue(rt, check.Value("DeclarantDetails_RFOrganizationFeatures_INN"), "UEO.DBF",
                            {"STATUS", "NLIC"}, {LiteralKey("ДЕЙСТВУЕТ"_w), LiteralKey(number)}, "D_BEGIN", docDate);
    // The first search is bound to the holder and to a valid status. If it gives no start date,
    // the number alone is tried.
    if (begin.empty()) begin = GetRefFieldValue(rt, "UEO.DBF", {"NLIC"}, {LiteralKey(number)}, "D_BEGIN");
    if (IsValidDateText(begin) && DateTextToYmd(begin) != DateTextToYmd(date)) AddError(rt, path, 5, begin);
  }
  rt.CheckState.ObjectText.clear();
}

}  // namespace

bool CheckReleasePresentedDocs(TReleaseCheck& check) {
  TRuntime& rt = check.rt;
  TDocument& doc = check.doc;
  TKeepBlock keep(doc);
  TDataBlock* item = doc.CurrentBlock();
  const int count = doc.GetBlockCount("PresentedDocDetails");
  TRefCheckOptions onDate;
  onDate.ValidityRequired = true;
  for (int i = 1; i <= count; ++i) {
    doc.SelectBlock(item, "PresentedDocDetails", i);
    const std::string code = check.Value("Code");
    const std::string date = check.Value("PrDocumentDate");
    CheckRefValues(rt, "doc_44.dbf", {"Cod5"}, {BoxKey("Code")}, check.DocDate(), onDate);
    check.Required("PrDocumentName");
    CheckPrecedingDocNumber(rt, code, "PrDocumentNumber");
    // This list holds masks, so the exact mode of the other lists is left out: "02*" takes 02011
    // and "*99" takes codes that end in 99.
    const bool undated = ListMatch(code, kUndatedDocs, TCharSet(","));
    CheckRequiredBoxes(rt, !undated, {"PrDocumentDate"}, 1, 0, nullptr);
    if (date.empty()) {
      // The mask "02*" frees these codes from the ordinary demand for a date, so an empty date
      // gives them 813 instead of code 1.
      if (ListMatch(code, "02011,02013,02015,02017", BlankCommaSemicolon(), TMatchItems::Any, TMatchMasks::Exact))
        AddError(rt, "PrDocumentDate", 813);
    } else {
      CheckPresentedDocDate(check, code, date);
    }
    if (!check.StepAndGoOn()) return false;
  }
  return true;
}

void CheckReleaseGoodsItems(TReleaseCheck& check) {
  TRuntime& rt = check.rt;
  TDocument& doc = check.doc;
  struct TEnd {
    TReleaseCheck& check;
    // Works on every return, including a stop in the middle of an item. The steps after this one
    // read from the root block and would otherwise look for their paths inside an item or
    // document.
    ~TEnd() {
      SetCheckLabel3(check.rt, "Основные сведения"_w);
      check.doc.SetCurrentBlock(check.root);
    }
  } end{check};

  doc.SetCurrentBlock(check.root);
  const int count = doc.GetBlockCount("GoodsItemDetails");
  // Without items the finding goes to the quantity box of the application, since there is no item
  // block to bear it.
  if (count == 0) {
    AddError(rt, "GoodsQuantity", 17);
    return;
  }
  for (int goodsNo = 1; goodsNo <= count; ++goodsNo) {
    doc.SelectBlock(check.root, "GoodsItemDetails", goodsNo);
    SetCheckLabel3(rt, "Товар №"_w + IntToStr(goodsNo));
    rt.CheckState.GoodsNo = goodsNo;
    // The record enters the holder's list before the checks, because they take it as an argument
    // and add their answers to it. The list owns it; the reference below is to the record, not to
    // the list's slot. After a stop the unfinished record stays in the list.
    check.info.Goods.push_back(BuildItemRecord(check, goodsNo));
    TGtdTovar& item = *check.info.Goods.back();

    rt.CheckState.BoxLabel = "Номер товара"_w;
    // Items must be numbered by their position: a third item numbered 4 gives 211 with 3 as the
    // expected text. A number that is missing or not whole stops at its own finding.
    if (check.Required("GoodsNumeric") &&
        CheckNumericBoxes(rt, true, {"GoodsNumeric"}, TNumericMode::IntegerOnly, 8) &&
        TextToFloat(check.Value("GoodsNumeric")) != goodsNo)
      AddError(rt, "GoodsNumeric", 211, IntToStr(goodsNo));
    if (!check.StepAndGoOn()) return;

    rt.CheckState.BoxLabel = "Код Тнвэд"_w;
    CheckTnvedCode(rt, BoxKey("GoodsTNVEDCode"), check.DocDate(), &item, 10, true, TMergeFinding::Allowed);
    if (PollAbort(rt)) return;
    // The tariff measures of the goods code, with the answers of its marking and
    // traceability lists.
    const TReleaseItemAnswers answers = ReleaseItemAnswers(check, item);
    if (PollAbort(rt)) return;

    // The sections need the answers gathered just above, so the tariff lookups cannot be moved
    // behind them.
    if (!CheckItemSections(check, item, answers)) return;
    if (!CheckReleasePrecedingDocs(check)) return;
    if (!CheckReleasePresentedDocs(check)) return;
  }
}

}  // namespace ferian
