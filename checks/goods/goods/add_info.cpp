// The additional information rows of box 31 (DBRDINFO.DBF) of a goods item:
// texts of the description, processing information, descriptions of goods
// groups and the country rows of temporary declarations. The rows of
// identification codes ("13") belong to the identification-code check.
#include <string>

#include "checklib/declaration/holders.h"
#include "checks/goods/goods/box31.h"
#include "checks/goods/goods/goodsboxes.h"
#include "core/dbf/dbf.h"
#include "core/findings/adderror.h"
#include "core/findings/boxchecks.h"
#include "core/refs/refdb.h"
#include "core/refs/reflookup.h"
#include "core/startup/runtime.h"
#include "core/text/text.h"
#include "core/text/w1251.h"

namespace ferian {

namespace {

class TAddInfoRow {
 public:
  TAddInfoRow(TRuntime& rt, TGtdUnit& unit, TGtdTovar& goods, const TRoisMarks* registerList, int goodsNo,
              TDBFFile& table)
      : rt_(rt), unit_(unit), info_(*unit.Info), goods_(goods), register_(registerList), goodsNo_(goodsNo),
        table_(table) {}

  TGoodsRowOutcome Run() {
    const std::string kind = Field("TYP_NGR");
    if (kind == "13") return TGoodsRowOutcome::Passed;
    // A table without the box number (the format before it) holds the rows
    // of box 31 alone: each of them is checked.
    if (table_.HasField("NGR") && Field("NGR") != "31") {
      AddError(rt_, "NGR", 101, "31");
      return TGoodsRowOutcome::Examined;
    }
    if (!IsOneOfGTD(kind, {"01", "02", "G1", "14"})) {
      Report("TYP_NGR", 101, "01");
    } else if (kind == "G1") {
      GroupRow();
    } else if (kind == "02") {
      ProcessingRow();
    } else if (kind == "14") {
      CountryRow();
    } else {
      CheckRequiredBoxes(rt_, true, {"TEXT1"}, 1, 0, nullptr);
      CheckEmptyBoxes(rt_, true, {"IND_TEXT", "KOLVO", "CODE_EDI", "NAME_EDI"}, 2, 0, nullptr, {});
    }
    return TGoodsRowOutcome::Examined;
  }

 private:
  // A box of the row as its box value, in capitals; empty for a field the
  // table lacks.
  std::string Field(std::string_view name) const { return Trim(GetRowFieldValue(table_, name, "")); }
  // A finding on a field of the row.
  void Report(std::string_view field, int code, const std::string& extra = {}) {
    AddError(rt_, field, code, extra);
  }

  // A description of a goods group: its text, the register, its group
  // number and the group's description rows.
  void GroupRow() {
    const std::string text = Field("TEXT1");
    if (text.empty()) {
      Report("TEXT1", 534, ":");
    } else {
      CheckGroupInRegister();
    }
    if (!CheckRequiredBoxes(rt_, true, {"G32G"}, 1, 0, nullptr)) return;
    if (!CheckNumericBoxes(rt_, true, {"G32G"}, TNumericMode::IntegerOnly, 8)) return;
    TDBFFile* rows = unit_.Table(TGtdTable::TovG);
    const long long group = StrToIntDef(Field("G32G"), 0);
    bool found = false;
    if (rows) {
      const int saved = rows->RecNo();
      for (int recNo : unit_.GoodsRowsOf(TGtdTable::TovG, goodsNo_)) {
        if (rows->GoToRecord(recNo) && StrToIntDef(Trim(rows->GetFieldText("G32G")), -1) == group) {
          found = true;
          break;
        }
      }
      if (saved >= 1) rows->GoToRecord(saved);
    }
    if (!found) Report("G32G", 535);
  }

  // Rule 4: a group description naming a mark of the register.
  void CheckGroupInRegister() {
    if (!register_ || !rt_.settings.CheckROISTovG) return;
    if (goods_.MarkLetter == 'L' || goods_.MarkLetter == 'W' || goods_.MarkLetter == "И"_w[0]) return;
    if (goods_.TradeMarkBits > 3) return;
    IDeclDatabase& database = DeclDatabaseOf(rt_);
    const int found = database.FindRoisMark(rt_, Field("TEXT1") + " " + Field("TEXT2"), *register_);
    if (found < 0 || static_cast<std::size_t>(found) >= register_->Entries.size()) return;
    rt_.CheckState.ObjectText = "описании группы №"_w + Field("G32G") + "|" + register_->Entries[found].Texts[0];
    AddError(rt_, "TEXT1", 786);
  }

  void ProcessingRow() {
    CheckRequiredBoxes(rt_, true, {"TEXT1"}, 1, 0, nullptr);
    const std::string indicator = Field("IND_TEXT");
    if (indicator.empty()) {
      Report("IND_TEXT", 1);
    } else if (!IsOneOfGTD(indicator, {"201", "202", "203"})) {
      Report("IND_TEXT", 101);
    }
    const std::string text2 = Field("TEXT2");
    if (indicator == "201" && text2 != "ПРИНЯТО"_w) Report("TEXT2", 101, "ПРИНЯТО"_w);
    if (indicator == "202" && text2 != "ОТДАНО"_w) Report("TEXT2", 101, "ОТДАНО"_w);
    if (CheckRequiredBoxes(rt_, true, {"KOLVO"}, 1, 0, nullptr))
      CheckNumericBoxes(rt_, true, {"KOLVO"}, TNumericMode::AnyNumber, 8);
    if (Field("TYP_IZM") != "5") Report("TYP_IZM", 101, "5");
    if (Field("CODE_EDI") != "246") {
      Report("CODE_EDI", 101, "246");
    } else {
      CheckRefValues(rt_, "Units.dbf", {"Code", "NAME10"}, {BoxKey("CODE_EDI"), BoxKey("NAME_EDI")}, info_.DeclDate, {});
    }
  }

  // A country row of a temporary or periodic declaration.
  void CountryRow() {
    if (info_.DeclType != "ВТД"_w && info_.DeclType != "ДВД"_w) {
      AddError(rt_, "TYP_NGR", 122);
      return;
    }
    TDBFFile* header = unit_.Table(TGtdTable::Header);
    const std::string g17a = header ? Trim(GetRowFieldValue(*header, "G17A", "")) : std::string();
    if (g17a != "99") {
      AddError(rt_, "TYP_NGR", 122);
      return;
    }
    // The country is looked up without a validity date.
    CheckRefValues(rt_, "Countrs.dbf", {"Alfa2", "KRNAME"}, {BoxKey("TEXT2"), BoxKey("TEXT1")}, {}, {});
  }

  TRuntime& rt_;
  TGtdUnit& unit_;
  TGtdInfo& info_;
  TGtdTovar& goods_;
  const TRoisMarks* register_;
  int goodsNo_;
  TDBFFile& table_;
};

}  // namespace

void CheckAddInfoTableGTD(TRuntime& rt, TGtdUnit& unit, TGtdTovar& goods, const TRoisMarks* registerList,
                          int goodsNo) {
  if (!unit.Info) return;
  WalkGoodsTableGTD(rt, unit, TGtdTable::DInfo, goodsNo, " Дополнительная информация (гр.31)"_w,
                    [&](TDBFFile& table, int) {
                      return TAddInfoRow(rt, unit, goods, registerList, goodsNo, table).Run();
                    });
}

}  // namespace ferian
