/*
 * Decides box by box whether a check runs, and reports data found in boxes that the chosen
 * procedure leaves empty. A box's data sits in one of three places: prefixed fields of the current
 * table, a transport row carrying the box number, or goods rows of a sub-table; the label selects
 * which. BeginBoxGTD tests the user's selection first, and only a selected box goes on to the fill
 * list and, failing that, to ReportFilledBoxGTD. The functions share rt.CheckState, and several
 * lookups move a table's current record, so a caller that needs its position must keep it.
 */
#include "checks/goods/frame/gate.h"

#include <set>
#include <string>
#include <vector>

#include "checks/goods/frame/gtdunit.h"
#include "core/dbf/dbf.h"
#include "core/findings/adderror.h"
#include "core/startup/runtime.h"
#include "core/startup/settings.h"
#include "core/text/listmatch.h"
#include "core/text/text.h"
#include "core/text/w1251.h"

namespace ferian {

namespace {

// Boxes held as rows of DBRTRANS.DBF (NGR = box).
bool IsTransportBox(std::string_view label) {
  static const TWordList boxes("18, 21, 25, 26, 27, 29", BlankCommaSemicolon());
  return boxes.HasMatch(label);
}

// The table of box 40, 44 or 47 (rows with G32 = goods number); none for other boxes.
TDBFFile* GoodsRowsTable(const TGtdUnit& unit, std::string_view label) {
  // The result is also null when the declaration lacks the table, so callers test it before
  // touching rows.
  if (label == "40") return unit.Table(TGtdTable::PredD);
  if (label == "44") return unit.Table(TGtdTable::TechD);
  if (label == "47") return unit.Table(TGtdTable::PlatR);
  return nullptr;
}

// Must name the same labels as GoodsRowsTable: IsBoxEmptyGTD reads a null table as an empty box,
// so a label added only here would look empty in every declaration.
bool IsGoodsRowsBox(std::string_view label) { return label == "40" || label == "44" || label == "47"; }

// The field prefix of a header box: "G0" + a one-character label, else "G" + label.
std::string BoxFieldPrefix(std::string_view label) {
  // Label "2" gives "G02" and "15a" gives "G15A"; capitals are needed because field names are
  // compared in capitals.
  return AnsiUpperCase((label.size() == 1 ? "G0" : "G") + std::string(label));
}

// Fields G02SM14, G08SM14, G09SM14 only flag that box 14 stands for the box.
bool IsBox14Flag(std::string_view prefix, std::string_view field) {
  // The length test comes before substr(3, 4), so a short name is turned away before its
  // characters are read.
  return (prefix == "G02" || prefix == "G08" || prefix == "G09") && field.size() >= 7 &&
         AnsiUpperCase(field.substr(3, 4)) == "SM14";
}

// The fields of the current table that stand for a header box and hold
// data; stops at the first one when firstOnly.
std::vector<std::string> FilledHeaderFields(TRuntime& rt, std::string_view label, bool firstOnly) {
  std::vector<std::string> filled;
  TDBFFile* table = rt.CheckState.CurrentTable;
  if (!table || !table->HasCurrentRecord()) return filled;
  // Matching is by prefix alone, so label "22" gives "G22" and takes in both G221 and G222.
  const std::string prefix = BoxFieldPrefix(label);
  std::string room;
  for (const TFieldRec& rec : table->Fields()) {
    const std::string name = AnsiUpperCase(rec.Name);
    if (name.compare(0, prefix.size(), prefix) != 0) continue;
    if (IsBox14Flag(prefix, name)) {
      // A flag counts only at "1"; the general test would take a text "0" for data.
      if (Trim(GetRowFieldValueView(*table, &rec, room)) != "1") continue;
    } else if (!FieldHoldsDataGTD(*table, rec.Name)) {
      continue;
    }
    filled.push_back(rec.Name);
    if (firstOnly) break;
  }
  return filled;
}

// The transport table's row of a box, made current; false when none.
bool LocateTransportRow(TGtdUnit& unit, std::string_view label) {
  TDBFFile* trans = unit.Table(TGtdTable::Trans);
  return trans && trans->RecordCount() > 0 && trans->LocateValue("NGR", label, false);
}

}  // namespace

bool FieldHoldsDataGTD(TDBFFile& table, std::string_view field) {
  if (!table.HasCurrentRecord()) return false;
  const std::string value = Trim(table.GetFieldText(field));
  if (value.empty()) return false;
  if (table.GetFieldType(field) != 'N') return true;
  double number = 0;
  // Only a value that parses to zero is empty; numeric text that cannot be parsed still counts as
  // data.
  return !(TryStrToFloat(value, number) && number == 0);
}

bool IsSubTableBoxGTD(std::string_view label) {
  return IsTransportBox(label) || IsGoodsRowsBox(label) || label == "B";
}

bool BeginBoxGTD(TRuntime& rt, TGtdUnit& unit, std::string_view label, bool logStart) {
  TCheckState& state = rt.CheckState;
  // The time text of the log lines is made only for a log that is written.
  const bool logOn = rt.log.IsOn();
  if (logOn && !state.BoxLabel.empty()) rt.WriteLog(LogNowText(rt) + " Графа "_w + state.BoxLabel + " Ok");
  state.BoxLabel = std::string(label);
  // An unselected box stops here, so data in it is not reported even when the procedure does not
  // fill it.
  const bool result = unit.CheckedBoxes.HasMatch(label) && IsBoxFillableGTD(rt, unit, label);
  if (logOn && result && logStart)
    rt.WriteLog(LogNowText(rt) + " Графа "_w + std::string(label) + " Начали проверять..."_w);
  // Cleared after the gate test, because a report made there still uses an object text the caller
  // had set.
  state.ObjectText.clear();
  state.GoodsLabel.clear();
  return result;
}

bool IsBoxFillableGTD(TRuntime& rt, TGtdUnit& unit, std::string_view label) {
  if (label == "7") return true;
  if (unit.FillBoxList.HasMatch(label)) return true;
  // Records nothing when the box is empty, so a false result does not imply a finding.
  ReportFilledBoxGTD(rt, unit, label, 14, nullptr, {});
  return false;
}

void ReportFilledBoxGTD(TRuntime& rt, TGtdUnit& unit, std::string_view label, int code, const TOrder* link,
                        std::string_view text) {
  TCheckState& state = rt.CheckState;
  if (state.ObjectText.empty()) state.ObjectText = "данном таможенном режиме"_w;
  // Copied because the loop below sets the text afresh before each AddError, giving every field
  // the same wording.
  const std::string objectText = state.ObjectText;

  if (IsSubTableBoxGTD(label)) {
    // Only the default code is translated; another code from the caller is used as it is.
    if (code == 14) code = 27;
    if (IsTransportBox(label)) {
      if (LocateTransportRow(unit, label)) {
        // The transport table is current only for this one finding. Without the restore, later
        // header tests would read their fields from it.
        TDBFFile* saved = state.CurrentTable;
        state.CurrentTable = unit.Table(TGtdTable::Trans);
        AddError(rt, "NGR", code, {}, CopyOrder(link));
        state.CurrentTable = saved;
      }
    } else if (label == "B") {
      if (unit.RecordCount(TGtdTable::PlatV) > 0) AddError(rt, "B", code, {}, CopyOrder(link));
    } else {
      const TDBFFile* rows = GoodsRowsTable(unit, label);
      // One finding stands for the whole box, however many rows it has.
      if (rows && rows->RecordCount() > 0) AddError(rt, label, code, {}, CopyOrder(link));
    }
    state.ObjectText.clear();
    return;
  }

  for (const std::string& field : FilledHeaderFields(rt, label, false)) {
    state.ObjectText = objectText;
    AddError(rt, field, code, text, CopyOrder(link));
  }
  state.ObjectText.clear();
}

bool IsBoxEmptyGTD(TRuntime& rt, TGtdUnit& unit, std::string_view label, int goodsNo) {
  if (label == "B") return unit.RecordCount(TGtdTable::PlatV) == 0;
  if (IsTransportBox(label)) return !LocateTransportRow(unit, label);
  if (IsGoodsRowsBox(label)) {
    TDBFFile* rows = GoodsRowsTable(unit, label);
    if (!rows || rows->RecordCount() == 0) return true;
    // With goods number 0 and rows present the rows of goods "0" are sought.
    return !rows->LocateValue("G32", IntToStr(goodsNo), false);
  }
  // goodsNo plays no part here: the fields come from the current record of CurrentTable, which the
  // caller must have placed.
  return FilledHeaderFields(rt, label, true).empty();
}

bool IsNeutralPrevProcedure(std::string_view declProcedure, std::string_view code) {
  if (code.size() != 2 || code == "00" || code == "80") return true;
  return (declProcedure == "40" && code == "10") || (declProcedure == "10" && code == "40");
}

int CountTransportDocsGTD(TRuntime& rt, TGtdUnit& unit) {
  (void)rt;
  TDBFFile* rows = unit.Table(TGtdTable::TechD);
  if (!rows || rows->RecordCount() == 0) return 0;
  const std::vector<std::string> fields = {"G441"};
  const std::vector<std::string> codes = {"02011,02013,02015,02017,02020"};
  // The set drops repeats, so one document entered under several goods items counts once.
  std::set<std::string> keys;
  // The walk moves the current record of the box 44 table and does not put it back.
  for (bool found = rows->Locate(fields, codes, false, 0); found;
       found = rows->LocateNext(fields, codes, 0, false)) {
    const std::string docCode = rows->GetFieldText("G441", true);
    std::string key = docCode + "|" + rows->GetFieldText("G442", true);
    // Two rows of 02011 with the same number are one document, whatever their G443; two rows of
    // 02015 with the same number but different G443 are two.
    if (docCode != "02011") key += "|" + rows->GetFieldText("G443", true);
    keys.insert(std::move(key));
  }
  return static_cast<int>(keys.size());
}

}  // namespace ferian
