// The rows one goods item of a transit declaration has in the packaging and
// container tables: one walk frame (caption, log line, the item's rows
// through the goods-number index, user criteria, gauge and stop poll per
// row, the goods table current again at the end) and each table's rules.
#include <cmath>
#include <functional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>
#include <algorithm>

#include "checklib/criteria/usercriteria.h"
#include "checklib/goods/goodstexts.h"
#include "checklib/numbers/chartests.h"
#include "checklib/goods/transportdocs.h"
#include "checks/transit_value/frame/frame.h"
#include "checks/transit_value/transit/tdunit.h"
#include "core/dbf/dbf.h"
#include "core/files/fileio.h"
#include "core/findings/adderror.h"
#include "core/findings/boxchecks.h"
#include "core/refs/reflookup.h"
#include "core/run/progress.h"
#include "core/startup/runtime.h"
#include "core/startup/settings.h"
#include "core/text/numdates.h"
#include "core/text/text.h"
#include "core/text/textutil.h"
#include "core/text/w1251.h"

namespace ferian {

namespace {

// Reference table shared by the packaging kinds (PKVid) and the container types (CONTTYPE).
constexpr std::string_view kCargoCodes = "CargNKTC.dbf";

// Walks the item's rows of a sub-table: rules for each row, then the row's
// user criteria, a gauge step and a stop poll. Whatever happens, the goods
// table is current again at the end with the item's caption.
// A row for which rules answer false is passed over without these steps.
void WalkItemRowsIf(TRuntime& rt, TTdUnit& unit, TDBFFile* table, int goodsNo, std::string_view suffix,
                  const std::function<bool()>& rules, bool clearGoodsLabel = false) {
  TCheckState& state = rt.CheckState;
  const std::string item = "Товар №"_w + IntToStr(goodsNo);
  // With a null table the rules never run, so the callers' rules may use the table pointer
  // unchecked. Only the return to the goods table below takes place.
  if (table) {
    state.CurrentTable = table;
    SetCheckLabel3(rt, item + std::string(suffix));
    rt.WriteLog("Анализ таблицы "_w + ExtractFileName(table->FileName()) + "(" + item + std::string(suffix) +
                "), записей "_w + IntToStr(table->RecordCount()));
    for (int recNo : unit.Frame.RowsOfGoods(*table, goodsNo)) {
      // A row that cannot be reached is left out entirely, with no rules, user criteria or gauge
      // step.
      if (!table->GoToRecord(recNo)) continue;
      state.CurrentTable = table;
      if (!rules()) continue;
      // The rules may have moved this table or made another one current, so the row is set up
      // again before the user criteria read it.
      table->GoToRecord(recNo);
      state.CurrentTable = table;
      CheckUserErrors(rt);
      // Cleared only after the user criteria, so that their findings for this row still carry the
      // label the rules set.
      if (clearGoodsLabel) state.GoodsLabel.clear();
      StepCheckProgress(rt, 1);
      // Leaves the loop rather than the function, so a stop still reaches the lines that make the
      // goods table current again.
      if (PollAbort(rt)) break;
    }
  }
  state.CurrentTable = unit.Tovar;
  // The goods number serves as the record number here, so item 3 is expected at record 3 of the
  // goods table.
  if (unit.Tovar) unit.Tovar->GoToRecord(goodsNo);
  SetCheckLabel3(rt, item);
}

void WalkItemRows(TRuntime& rt, TTdUnit& unit, TDBFFile* table, int goodsNo, std::string_view suffix,
                  const std::function<void()>& rules, bool clearGoodsLabel = false) {
  // Wraps rules without an answer into ones that answer true. An early return inside such rules
  // therefore skips only the rest of them, and the row still gets its user criteria, gauge step
  // and stop poll.
  WalkItemRowsIf(rt, unit, table, goodsNo, suffix, std::function<bool()>([&rules] {
                 rules();
                 return true;
               }),
               clearGoodsLabel);
}

bool Required(TRuntime& rt, std::string_view field, int code = 1) {
  return CheckRequiredBoxes(rt, true, {field}, code, 0, nullptr);
}

bool Numeric(TRuntime& rt, std::string_view field) {
  return CheckNumericBoxes(rt, true, {field}, TNumericMode::AnyNumber, 8);
}

// Required and a number, both with report: an empty box is no number either.
// True when both hold.
bool FilledNumber(TRuntime& rt, std::string_view field, TNumericMode mode = TNumericMode::AnyNumber,
                  int code = 1) {
  return CheckRequiredNumberBox(rt, field, code, mode);
}

// The lookup can leave another table current, so callers set CurrentTable again before they report
// on their own row.
bool CargoCodeKnown(TRuntime& rt, std::string_view field) {
  return CheckRefValues(rt, kCargoCodes, {"Code"}, {BoxKey(field)}, {}, TRefCheckOptions{});
}

}  // namespace

// Returns bits gathered over the item's rows: 8 for sign 3, 2 for the VR to VS kinds when G31_20
// is not "1", 1 for rows counted as places, 4 for other rows without a count. Sign 1 rows add no
// bit. placeCounts receives the non-zero counts, separated by commas.
int CheckPackagesTableTD(TRuntime& rt, TTdUnit& unit, int goodsNo, std::string& placeCounts) {
  placeCounts.clear();
  int flags = 0;
  TDBFFile* table = unit.Pk;
  // Read before the walk, so the goods table must already stand on this item when the method is
  // called.
  const std::string places = FieldTD(unit.Tovar, "G31_20");
  // The packaging kinds met so far among the item's rows, by sign and kind.
  std::unordered_set<std::string> kinds;
  WalkItemRows(rt, unit, table, goodsNo, " Информация об упаковках"_w, [&] {
    TCheckState& state = rt.CheckState;
    const std::string sign = FieldTD(table, "PKSIGN");
    if (Required(rt, "PKSIGN") && !InListTD(sign, "0,1,2,3")) AddError(rt, "PKSIGN", 101);
    const std::string kind = FieldTD(table, "PKVid");
    // The \x01 between the parts keeps different pairs apart, since "1" with "2A" and "12" with
    // "A" would otherwise join to the same text. The same kind under signs 0 and 1 is no repeat.
    // The pair is recorded even if the kind then proves unknown, but a repeat is reported only for
    // a known kind other than NA.
    const bool repeated = !kinds.insert(sign + '\x01' + kind).second;
    if (CargoCodeKnown(rt, "PKVid")) {
      state.CurrentTable = table;
      if (kind == "NA")
        AddError(rt, "PKVid", 499);
      else if (repeated)
        AddErrorTD(rt, "PKVid", 126, "кода видов упаковки"_w);
    }
    state.CurrentTable = table;
    const bool countFilled = FilledTD(rt, "PKKolvo");
    const std::uint8_t otherLevel = places == "1" ? 2 : 0;
    if (sign == "1") {
      // Either setting makes the count of individual packaging mandatory. With both off the rule
      // turns round, and a filled count is itself reported.
      if (rt.GTDSetup.CBCalcDvaOdin || rt.settings.FillUPK) {
        FilledNumber(rt, "PKKolvo", TNumericMode::AnyNumber, 739);
      } else if (countFilled) {
        AddErrorTD(rt, "PKKolvo", 566, "индивидуальной упаковки"_w);
      }
    } else if (sign == "3") {
      // Stays 0 when the count is missing or not a number, which switches off the weight test
      // below and keeps it from dividing by zero.
      double pallets = 0;
      if (FilledNumber(rt, "PKKolvo"))
        pallets = std::round(TextToFloat(FieldTD(table, "PKKolvo")));
      double kilograms = 0;
      if (Required(rt, "PKINF", 564)) kilograms = KilogramsFromText(FieldTD(table, "PKINF"));
      // Compares the unrounded weight of one pallet; only the reported text is rounded to two
      // places. With 100 kg on 8 pallets the value is 12.5, which is reported if the minimum is 15
      // and accepted if it is 12.5.
      if (rt.settings.CheckPWeigth && kilograms > 0 && pallets > 0 && rt.settings.MinPWeigth > kilograms / pallets) {
        std::string perPallet = FloatToText(kilograms / pallets);
        RoundValueText(perPallet, TRoundMode::HalfUp, 2);
        AddErrorTD(rt, "PKINF", 764, perPallet);
      }
      flags |= 8;
    } else if (InListTD(kind, "VR,VO,VY,VG,VQ,VL,VS")) {
      // A single place changes both the level passed with the finding and the bit set: 1 instead
      // of 2.
      const bool oneItem = places == "1";
      if (countFilled)
        AddErrorTD(rt, "PKKolvo", 566, "оборудованной емкости"_w, {}, nullptr, oneItem ? 2 : 0);
      flags |= oneItem ? 1 : 2;
    } else if (!InListTD(kind, "NA,NE,NG,NF,LG") && sign == "0") {
      // Reached for sign 0 with an ordinary kind. The bit is set even when the count is missing
      // and has just been reported.
      Required(rt, "PKKolvo");
      flags |= 1;
    } else if (countFilled) {
      // Catches the remaining rows with a count: NA, NE, NG, NF and LG under sign 0, and any sign
      // other than 0, 1 and 3 whose kind is not in the VR to VS list. The row is reported yet
      // still sets bit 1.
      AddErrorTD(rt, "PKKolvo", 566, "кодов груза"_w, {}, nullptr, otherLevel);
      state.ObjectText.clear();
      flags |= 1;
    } else {
      flags |= 4;
    }
    if (sign != "1") {
      // An empty or non-integer count becomes 0 and is left out. Counts of 10, empty and 5 give
      // "10,5," here, and the last comma is dropped after the walk.
      const long long count = StrToIntDef(FieldTD(table, "PKKolvo"), 0);
      if (count != 0) placeCounts += IntToStr(count) + ",";
    }
  });
  if (!placeCounts.empty()) placeCounts.pop_back();
  return flags;
}

// Passes true for clearGoodsLabel, so the container number named in one row's label does not carry
// over to the next row.
void CheckContainersTableTD(TRuntime& rt, TTdUnit& unit, int goodsNo) {
  TDBFFile* table = unit.Cont;
  WalkItemRows(rt, unit, table, goodsNo, " Информация о контейнерах"_w, [&] {
    TCheckState& state = rt.CheckState;
    if (Required(rt, "CONTAINER")) {
      // Set before the number is checked, so that findings on this row name the container.
      state.GoodsLabel = "Контейнер № "_w + FieldTD(table, "CONTAINER");
      CheckContainerNumber(rt, true, "CONTAINER");
      state.CurrentTable = table;
    }
    if (Required(rt, "CONTTYPE")) {
      CargoCodeKnown(rt, "CONTTYPE");
      state.CurrentTable = table;
    }
    if (!InListTD(FieldTD(table, "CONTSTAT"), "1,2")) AddError(rt, "CONTSTAT", 101);
  }, true);
}

void CheckPrevDocsTableTD(TRuntime& rt, TTdUnit& unit, int goodsNo) {
  TDBFFile* table = unit.PredD;
  const TTDInfo& info = *unit.Info;
  // On export both the document number and its type are required; otherwise the type is required
  // only once a number is given.
  const bool onExport = info.MovementKind == "ЭК"_w;
  WalkItemRows(rt, unit, table, goodsNo, " Предшествующие док-ты (гр. 40)"_w, [&] {
    TCheckState& state = rt.CheckState;
    const bool numberGiven = CheckRequiredBoxes(rt, onExport, {"G40_3"}, 1, 0, nullptr);
    if (FilledTD(rt, "G40_1")) {
      CheckRefValues(rt, "Tam.Dbf", {"Code"}, {BoxKey("G40_1")}, {}, TRefCheckOptions{});
      state.CurrentTable = table;
    }
    const std::string date = FieldTD(table, "G40_2");
    // An empty date is accepted, and so is one equal to the declaration date; only a later one is
    // reported.
    if (FilledTD(rt, "G40_2") && !CompareDateTexts(date, info.DeclDate, TDateOrder::LessOrEqual))
      AddError(rt, "G40_2", 157, info.DeclDate);
    const std::string kind = FieldTD(table, "G40_DocTyp");
    if (CheckRequiredBoxes(rt, onExport || numberGiven, {"G40_DocTyp"}, 1, 0, nullptr)) {
      if (kind == "00000") {
        AddError(rt, "G40_DocTyp", 422, "09999");
      } else {
        const bool known = CheckRefValues(rt, "Doc_44.Dbf", {"Cod5"}, {BoxKey("G40_DocTyp")}, {}, TRefCheckOptions{});
        state.CurrentTable = table;
        // Tested only when the type is found in the reference, so an unknown type does not get
        // this second finding.
        if (known && FieldTD(table, "G40_0") == "20" && kind != "08999")
          AddError(rt, "G40_DocTyp", 1, "08999", nullptr, 2);
      }
    } else {
      AddError(rt, "G40_DocTyp", 1, "09999", nullptr, 2);
    }
  });
}

void CheckAddInfoTableTD(TRuntime& rt, TTdUnit& unit, int goodsNo) {
  TDBFFile* table = unit.DInfo;
  // The description groups of the item, read once.
  std::unordered_set<long long> groups;
  // Collected before the walk because the G1 rows below are matched against it. Numbers are
  // rounded to integers on both sides, so "3" and "3.0" are the same group. Without the table the
  // set stays empty, and every G1 row with a valid group number is reported.
  if (unit.TovG)
    for (int recNo : unit.Frame.RowsOfGoods(*unit.TovG, goodsNo))
      if (unit.TovG->GoToRecord(recNo)) groups.insert(std::llround(TextToFloat(FieldTD(unit.TovG, "G32G"))));
  WalkItemRows(rt, unit, table, goodsNo, " Дополнительная информация (гр.31)"_w, [&] {
    TCheckState& state = rt.CheckState;
    if (FieldTD(table, "NGR") != "31") {
      AddError(rt, "NGR", 101, "31");
      // A wrong box number ends the rules for this row, as the others depend on it, but the user
      // criteria still run.
      return;
    }
    const std::string kind = FieldTD(table, "TYP_NGR");
    // An unlisted kind is reported here and then matches none of the branches below.
    if (!InListTD(kind, "01,02,G1")) AddError(rt, "TYP_NGR", 101, "01");
    if (kind == "G1") {
      if (CheckEmptyBoxes(rt, false, {"Text1"}, 2, 0, nullptr, {})) AddError(rt, "Text1", 534, ":");
      if (FilledNumber(rt, "G32G", TNumericMode::IntegerOnly) &&
          !groups.contains(std::llround(TextToFloat(FieldTD(table, "G32G")))))
        AddError(rt, "G32G", 535);
    }
    if (kind == "01" || kind == "02") Required(rt, "Text1");
    if (kind == "02") {
      if (Required(rt, "IND_TEXT") && !InListTD(FieldTD(table, "IND_TEXT"), "201,202,203"))
        AddError(rt, "IND_TEXT", 101);
      const std::string indicator = FieldTD(table, "IND_TEXT");
      const std::string note = FieldTD(table, "TEXT2");
      // Indicators 201 and 202 each demand their own exact word; 203 has no rule for the note.
      if (indicator == "201" && note != "ПРИНЯТО"_w)
        AddError(rt, "TEXT2", 101, "ПРИНЯТО"_w);
      else if (indicator == "202" && note != "ОТДАНО"_w)
        AddError(rt, "TEXT2", 101, "ОТДАНО"_w);
      FilledNumber(rt, "KOLVO");
      if (FieldTD(table, "Typ_izm") != "5") AddError(rt, "Typ_izm", 101, "5");
      // The reference lookup of code and name together, by declaration date, is made only once the
      // code is the expected one.
      if (FieldTD(table, "CODE_EDI") != "246") {
        AddError(rt, "CODE_EDI", 101, "246");
      } else {
        CheckRefValues(rt, "Units.dbf", {"Code", "NAME10"}, {BoxKey("CODE_EDI"), BoxKey("NAME_EDI")}, unit.Info->DeclDate,
                       TRefCheckOptions{});
        state.CurrentTable = table;
      }
    }
    if (kind == "01" || kind == "G1")
      CheckEmptyBoxes(rt, true, {"IND_TEXT", "KOLVO", "CODE_EDI", "NAME_EDI"}, 2, 0, nullptr, {});
    // Kind 01 may carry a second text; only G1 must leave it empty.
    if (kind == "G1") CheckEmptyBoxes(rt, true, {"Text2"}, 2, 0, nullptr, {});
  });
}

namespace {

constexpr std::string_view kDescriptionRowFields =
    "G32G+G31_10+G31_11+G31_12+G31_14+G31_15_MOD+G31_15+G31_16+G31_17+G31_18+G31_19+G31_20+KOLVO+CODE_EDI+NAME_EDI";

// The row's bytes from field G31_10 to the end of NAME_EDI hold nothing but
// blanks. A table lacking either field, or with NAME_EDI before G31_10,
// counts every row as filled.
bool DescriptionRowBlank(const TDBFFile& table) {
  const TFieldRec* first = table.FindFieldRec("G31_10");
  const TFieldRec* last = table.FindFieldRec("NAME_EDI");
  if (!first || !last || last->Offset + last->Length <= first->Offset) return false;
  const std::string_view bytes = table.CurrentRecordBytes();
  // Cut to the record's real length, so a field reaching past its end is not read. With G31_10 at
  // offset 10 and NAME_EDI at 200 with length 13, bytes 10 to 212 are looked at.
  const std::size_t end = std::min<std::size_t>(bytes.size(), last->Offset + last->Length);
  // Needed before substr, which throws for a start beyond the end; it also keeps the length
  // subtraction from wrapping round.
  if (first->Offset >= end) return false;
  return Trim(bytes.substr(first->Offset, end - first->Offset)).empty();
}

// CheckRefValues for description rows that also makes the row's table current again, so callers
// can report on the row straight afterwards.
bool Reference(TRuntime& rt, TDBFFile* table, std::string_view reference, std::vector<std::string> keys,
               TRefKeys fields, std::string_view date) {
  const bool found = CheckRefValues(rt, reference, std::move(keys), std::move(fields), std::string(date),
                                    TRefCheckOptions{});
  rt.CheckState.CurrentTable = table;
  return found;
}

}  // namespace

// Returns how many different filled rows the item has. addUnitQuantity becomes the sum of the
// quantities in the item's unit, -1 once a row uses another unit, or 0 if the item has no unit
// code.
int CheckGoodsDescriptionTD(TRuntime& rt, TTdUnit& unit, TGtdTovar& goods, double& addUnitQuantity) {
  addUnitQuantity = 0;
  TDBFFile* table = unit.TovG;
  TCheckState& state = rt.CheckState;
  const int goodsNo = goods.GoodsNo;
  const std::string& date = unit.Info->DeclDate;
  // TnvedUnits holds two pairs of code and name. The second pair is used only when the code of the
  // first is empty.
  const bool firstSet = !goods.TnvedUnits[0].empty();
  const std::string unitCode = firstSet ? goods.TnvedUnits[0] : goods.TnvedUnits[2];
  const std::string unitName = firstSet ? goods.TnvedUnits[1] : goods.TnvedUnits[3];
  std::string rowKeyFields, distinctKeyFields;
  if (table) {
    // rowKeyFields finds repeated rows to report, while distinctKeyFields feeds the number
    // returned.
    rowKeyFields = PresentKeyFields(*table, kDescriptionRowFields);
    distinctKeyFields = PresentKeyFields(*table, kDescriptionRowFields, "KOLVO");
  }
  // The group descriptions of the item (rows "31"/"G1" of DBRDINFO.DBF) by
  // group number, the first row of a group answering; read once.
  std::unordered_map<long long, std::string> groups;
  if (unit.DInfo)
    for (int recNo : unit.Frame.RowsOfGoods(*unit.DInfo, goodsNo)) {
      if (!unit.DInfo->GoToRecord(recNo)) continue;
      if (FieldTD(unit.DInfo, "NGR") != "31" || FieldTD(unit.DInfo, "TYP_NGR") != "G1") continue;
      long long group = 0;
      if (TryStrToInt(FieldTD(unit.DInfo, "G32G"), group)) groups.emplace(group, TypedFieldTD(unit.DInfo, "Text1"));
    }
  const bool serials = RecordCountTD(unit.TovS) > 0;
  const bool fillAny = rt.settings.FillArt || rt.settings.FillModel || rt.settings.FillMark;
  std::unordered_set<std::string> seen, distinct;
  WalkItemRowsIf(rt, unit, table, goodsNo, " Описание и характеристика товаров"_w, [&] {
    // A blank row is passed over before anything is recorded, so it gets no findings, user
    // criteria or gauge step and is not counted.
    if (DescriptionRowBlank(*table)) return false;
    // Kept because the serial number check below is handed this table and the row must be current
    // again afterwards.
    const int recNo = table->RecNo();
    const auto field = [&](std::string_view name) { return FieldTD(table, name); };
    state.GoodsLabel = "Таблица TovG, группа товаров №"_w + field("G32G");
    std::string groupText;
    // The particulars as box values, in capitals: the findings quote them so.
    const std::string article = field("G31_15"), model = field("G31_15_MOD"), brand = field("G31_14"),
                      maker = field("G31_11");
    if (!seen.insert(table->GetJoinedFields(true, rowKeyFields, '|')).second)
      AddErrorTD(rt, "G32G", 709, BuildGoodsDetailsText(article, model, brand, maker));
    if (FilledNumber(rt, "G32G", TNumericMode::IntegerOnly)) {
      const auto group = groups.find(StrToIntDef(field("G32G"), 0));
      // An empty group description is replaced by a fixed text so that it still counts as a detail
      // below. An unknown group leaves groupText empty.
      if (group != groups.end())
        groupText = group->second.empty() ? "Описание группы товаров"_w : group->second;
      else
        AddErrorTD(rt, "G32G", 536, field("G32G"));
    }
    Required(rt, "G31_11", 0);
    Required(rt, "G31_12", 0);
    // Decides whether the row describes actual goods. A group text of ":" alone does not count.
    // Any of the three fill settings is enough, because the boxes they demand are checked only
    // inside this branch.
    const bool details = FilledTD(rt, "G31_14") || FilledTD(rt, "G31_15_MOD") || FilledTD(rt, "G31_15") ||
                         FilledTD(rt, "G31_16") || (!groupText.empty() && groupText != ":") || fillAny;
    const std::string quantityText = field("KOLVO"), editCode = field("CODE_EDI"), editName = field("NAME_EDI");
    if (details) {
      if (goods.Military) {
        if (FilledTD(rt, "G31_10"))
          Reference(rt, table, "KategWar.dbf", {"Kateg"}, {BoxKey("G31_10")}, {});
        else
          AddError(rt, "G31_10", 259);
      } else {
        CheckEmptyBoxes(rt, true, {"G31_10"}, 2, 0, nullptr, {});
      }
      if (rt.settings.FillMark) Required(rt, "G31_14");
      if (rt.settings.FillModel) Required(rt, "G31_15_MOD");
      if (rt.settings.FillArt) Required(rt, "G31_15");
      // The rfind from position 0 is a prefix test: a code starting with 4407 may fill these two
      // boxes, while for one starting with 8471 they must be empty.
      if (goods.TnvedCode.rfind("44", 0) != 0) CheckEmptyBoxes(rt, true, {"G31_18", "G31_19"}, 517, 0, nullptr, {});
      const bool unitGiven = FilledTD(rt, "CODE_EDI") || FilledTD(rt, "NAME_EDI");
      const auto unitReference = [&] {
        if (Reference(rt, table, "Units.dbf", {"Code", "Name10"}, {BoxKey("CODE_EDI"), BoxKey("NAME_EDI")}, date) &&
            editCode == "008")
          AddError(rt, "CODE_EDI", 452);
      };
      if (FilledTD(rt, "KOLVO")) {
        if (Numeric(rt, "KOLVO") && InListTD(editCode, "796,715")) {
          const double quantity = TextToFloat(quantityText);
          if (quantity != std::trunc(quantity)) {
            // The value passed with the finding is the nearest whole number but at least 1: 2.5
            // gives 3, and 0.3 gives 1 rather than 0.
            const long long whole = std::llround(quantity);
            AddError(rt, "KOLVO", 171, IntToStr(whole < 1 ? 1 : whole));
          }
        }
        if (unitGiven) {
          unitReference();
        } else {
          // A quantity without any unit is reported on both unit boxes, with the item's own unit
          // passed along.
          AddError(rt, "CODE_EDI", 1, unitCode);
          AddError(rt, "NAME_EDI", 1, unitName);
        }
      } else if (unitGiven) {
        AddError(rt, "KOLVO", 1);
        unitReference();
      } else if (!unitCode.empty()) {
        // Neither quantity nor unit is given, which matters only when the item has a unit. These
        // findings use code 0 where the half-filled cases above use 1.
        AddError(rt, "KOLVO", 0);
        AddError(rt, "CODE_EDI", 0, unitCode);
        AddError(rt, "NAME_EDI", 0, unitName);
      }
    }
    if (!unitCode.empty() && addUnitQuantity != -1) {
      // A row counts as using another unit only if its code is filled and both code and name
      // differ. Rows of 5 and 7.5 add up to 12.5; a third in another unit makes it -1, and the
      // outer test then keeps later rows from adding to that.
      if (!editCode.empty() && editCode != unitCode && editName != unitName)
        addUnitQuantity = -1;
      else
        addUnitQuantity += TextToFloat(quantityText);
    }
    if (serials) {
      const int numbers = CheckSerialNumbers(
          rt, *unit.TovS, table, goodsNo, static_cast<int>(std::llround(TextToFloat(field("G32G")))),
          static_cast<int>(std::llround(TextToFloat(field("NUMREC")))), article, model, brand, maker);
      table->GoToRecord(recNo);
      state.CurrentTable = table;
      // Compared only when serial numbers were counted for the row. A quantity of 4 with 3 numbers
      // is reported with 3, while 3.2 rounds to 3 and passes.
      if (numbers > 0 && std::llround(TextToFloat(quantityText)) != numbers)
        AddErrorTD(rt, "KOLVO", 738, BuildGoodsDetailsText(article, model, brand, maker), IntToStr(numbers));
    }
    // Needs the row to be current again, as the key is read from the table and not from the copies
    // above.
    distinct.insert(table->GetJoinedFields(true, distinctKeyFields, '|'));
    return true;
  });
  // The walk was not asked to clear the label, so the last row's texts are removed here before
  // they can attach to later findings.
  state.GoodsLabel.clear();
  state.ObjectText.clear();
  return static_cast<int>(distinct.size());
}

}  // namespace ferian
