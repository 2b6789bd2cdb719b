// The previous documents of box 40 (DBRPREDD.DBF) of a goods item: number,
// customs office, date and item number of each document, the kind of an
// obligation, its presence among the declaration program's documents and
// the document type code.
#include <string>

#include "checklib/declaration/holders.h"
#include "checks/goods/goods/box31.h"
#include "checks/goods/goods/goodsboxes.h"
#include "checks/other/ed2check.h"
#include "core/dbf/dbf.h"
#include "core/findings/adderror.h"
#include "core/findings/boxchecks.h"
#include "core/refs/reflookup.h"
#include "core/startup/runtime.h"
#include "core/text/numdates.h"
#include "core/text/text.h"
#include "core/text/w1251.h"

namespace ferian {

namespace {

// The kind of obligation a date of the previous document requires.
std::string ObligationKind(std::string_view date) {
  const std::string ymd = DateTextToYmd(date);
  if (ymd < "20180101") return "ОБ"_w;
  if (ymd < "20191001") return "ЗВ"_w;
  return "В"_w;
}

class TPrevDocsRow {
 public:
  TPrevDocsRow(TRuntime& rt, TGtdUnit& unit, std::string_view kind, TDBFFile& table)
      : rt_(rt), info_(*unit.Info), kind_(kind), table_(table) {}

  void Run() {
    CheckRequiredBoxes(rt_, true, {"G40_3"}, 1, 0, nullptr);
    const std::string office = Field("G40_1");
    if (office.empty()) {
      if (IsOneOfGTD(kind_, {"01", "02", "10", "11", "20"})) AddError(rt_, "G40_1", 1);
    } else {
      CheckRefValues(rt_, "Tam.Dbf", {"Code"}, {BoxKey("G40_1")}, {}, {});
    }
    const std::string date = Field("G40_2");
    if (date.empty())
      AddError(rt_, "G40_2", 1);
    else if (!CompareDateTexts(date, info_.DeclDate, TDateOrder::LessOrEqual))
      AddError(rt_, "G40_2", 157, info_.DeclDate);
    if (kind_ != "11") {
      if (Field("G40_4").empty())
        AddError(rt_, "G40_4", 1);
      else
        CheckNumericBoxes(rt_, true, {"G40_4"}, TNumericMode::IntegerOnly, 8);
    }
    if (kind_ == "20") ObligationKindRule(date);
    if (rt_.GTDSetup.SqlMode) DeclaredDocument();
    DocumentType();
  }

 private:
  // A box of the row as its box value, in capitals; empty for a field the
  // table lacks.
  std::string Field(std::string_view name) const { return Trim(GetRowFieldValue(table_, name, "")); }

  // Rule 8: the obligation's kind by its date, in G40_21 and as the prefix of the number.
  void ObligationKindRule(const std::string& date) {
    const std::string required = ObligationKind(date);
    if (Field("G40_21") == required) return;
    rt_.CheckState.ObjectText = required;
    const std::string number = Field("G40_3");
    bool differs = number.size() < 3;
    if (!differs) {
      std::string prefix = number.substr(0, 2);
      if (IsDigitChar(prefix[1])) prefix.resize(1);
      differs = AnsiUpperCase(prefix) != required;
    }
    if (differs) AddError(rt_, "G40_3", 553, required + "000000");
    rt_.CheckState.ObjectText.clear();
  }

  // Rule 9: the document among the declaration program's documents.
  void DeclaredDocument() {
    std::string key, type;
    if (kind_ != "20") {
      key = table_.GetKeyValue("G40_1+G40_2+G40_3");
      type = "GTD";
    } else {
      key = table_.GetKeyValue("G40_1+G40_2") + "/" + Field("G40_21") + Field("G40_3");
      type = "AppReleaseGoodsBeforeDT";
    }
    if (Trim(key).empty() || Ed2DocExistsByNumber(rt_, key, type)) return;
    rt_.CheckState.ObjectText = key;
    AddError(rt_, "G40_3", 822, {}, nullptr, 0, {}, true);
  }

  // Rule 10: the document type code.
  void DocumentType() {
    const std::string required = kind_ == "20" ? "09037" : "09035";
    const std::string type = Field("G40_DOCTYP");
    if (type.empty()) {
      AddError(rt_, "G40_DOCTYP", 1, required);
    } else if (type == "00000") {
      AddError(rt_, "G40_DOCTYP", 422, required);
    } else if (CheckRefValues(rt_, "Doc_44.Dbf", {"Cod5"}, {BoxKey("G40_DOCTYP")}, {}, {}) && type != required) {
      AddError(rt_, "G40_DOCTYP", 101, required, nullptr, 2);
    }
  }

  TRuntime& rt_;
  TGtdInfo& info_;
  std::string kind_;
  TDBFFile& table_;
};

}  // namespace

void CheckPrevDocsTableGTD(TRuntime& rt, TGtdUnit& unit, std::string_view kind, int goodsNo) {
  if (!unit.Info) return;
  int rowNo = 0;
  WalkGoodsTableGTD(rt, unit, TGtdTable::PredD, goodsNo, " Предшествующие док-ты (гр. 40)"_w,
                    [&](TDBFFile& table, int) {
                      ++rowNo;
                      if (kind != "20" || rowNo == 1) {
                        TPrevDocsRow(rt, unit, kind, table).Run();
                        return TGoodsRowOutcome::Examined;
                      }
                      // Several obligations in one declaration: noted once in
                      // the machine-readable protocol, on every row otherwise.
                      if (!rt.GtProtocolMode || rowNo == 2)
                        AddError(rt, "G40_3", 790, {},
                                 std::make_unique<TOrder>(TOrder{
                                     "16p41445", "",
                                     "Письмо 04-52/41445 от 17.08.16 (о заявлении сведний в ДТ по нескольким обязательствам)"_w}));
                      return TGoodsRowOutcome::Counted;
                    });
}

}  // namespace ferian
